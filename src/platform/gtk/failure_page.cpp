#include "platform/gtk/failure_page.h"

#include <cstdio>

namespace murravine::platform::gtk {
namespace {

struct Words {
  const char* title;
  const char* text;
};

Words words(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::offline:
      return {"You seem to be offline",
              "Murravine could not reach the server. Check that this computer is connected to "
              "the internet."};
    case LoadFailure::refused:
      return {"The server is not answering",
              "The server refused the connection. It may be down for a moment."};
    case LoadFailure::timed_out:
      return {"The server took too long to answer",
              "The connection was made, but no answer came in time."};
    case LoadFailure::insecure:
      return {"The connection is not secure",
              "The server's identity could not be verified, so the page was not loaded. Your "
              "network may be intercepting secure connections."};
    case LoadFailure::other:
      break;
  }
  return {"The page could not be loaded", "Something went wrong while loading this page."};
}

std::string css_hex(Color c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

}  // namespace

std::optional<LoadFailure> load_failure(LoadError error) {
  switch (error) {
    case LoadError::cancelled:
    case LoadError::interrupted_by_policy:
    case LoadError::handled_by_plugin:
      return std::nullopt;
    case LoadError::name_not_resolved:
    case LoadError::network_unreachable:
    case LoadError::host_unreachable:
    case LoadError::host_not_found:
      return LoadFailure::offline;
    case LoadError::connection_refused:
      return LoadFailure::refused;
    case LoadError::timed_out:
      return LoadFailure::timed_out;
    case LoadError::tls:
      return LoadFailure::insecure;
    case LoadError::none:
    case LoadError::other:
      break;
  }
  return LoadFailure::other;
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string failure_page_html(LoadFailure failure, std::string_view address,
                              std::string_view detail, Color background) {
  Words w = words(failure);
  std::string escaped = html_escape(address);
  std::string page;
  page +=
      "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      // Nothing but the inline style may load or run.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n"
      "<title>";
  page += w.title;
  page += "</title>\n<style>\n";
  page += "html,body{margin:0;min-height:100%;background:" + css_hex(background) + ";}\n";
  // Light text on the dark window: zinc 50, 300 and 400, each above 7:1 on #09090b.
  page +=
      "body{color:#fafafa;font:16px/1.5 system-ui,sans-serif;display:flex;"
      "align-items:center;justify-content:center;min-height:100vh}\n"
      "main{max-width:36em;padding:32px}\n"
      "h1{font-size:28px;font-weight:600;margin:0 0 12px}\n"
      "p{color:#d4d4d8;margin:0 0 12px}\n"
      ".address{font-family:ui-monospace,monospace;color:#fafafa;word-break:break-all}\n"
      ".detail{color:#a1a1aa;font-size:14px}\n"
      ".retry{display:inline-block;margin-top:16px;padding:10px 22px;border-radius:6px;"
      "background:#e4e4e7;color:#09090b;font-weight:600;text-decoration:none}\n"
      ".retry:focus{outline:2px solid #fafafa;outline-offset:3px}\n"
      "</style></head><body><main>\n<h1>";
  page += w.title;
  page += "</h1>\n<p>";
  page += w.text;
  page += "</p>\n<p>Address: <span class=\"address\">" + escaped + "</span></p>\n";
  if (failure == LoadFailure::other && !detail.empty())
    page += "<p class=\"detail\">" + html_escape(detail) + "</p>\n";
  page += "<a class=\"retry\" id=\"retry\" href=\"" + escaped + "\">Try again</a>\n";
  page += "</main></body></html>\n";
  return page;
}

}  // namespace murravine::platform::gtk
