/*
 * Builds the self-contained HTML page shown when a load fails, and maps the engine's load errors
 * onto the few kinds of failure that page explains. failure_page_html takes the failure's title
 * and text from words and chooses light or dark text by contrast against the window background. It
 * writes every colour into inline CSS as hex. The address, the engine's detail and the product
 * name come from outside the program, so each goes through html_escape before it is written.
 */
#include "platform/gtk/failure_page.h"

#include <cmath>
#include <cstdio>

namespace murravine::platform::gtk {
namespace {

struct Words {
  std::string title;
  std::string text;
};

// Title and paragraph for one failure kind. Only the offline text names the product: it is
// escaped, since it is written into the page as HTML, and "The application" stands in when no name
// is given. LoadFailure::other and any value outside the enum reach the closing return.
Words words(LoadFailure failure, std::string_view product_name) {
  switch (failure) {
    case LoadFailure::offline:
      return {"You seem to be offline",
              (product_name.empty() ? std::string("The application") : html_escape(product_name)) +
                  " could not reach the server. Check that this computer is connected to the "
                  "internet."};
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

// The text colours of the page, each at 7:1 or more on a background near
// the end of the scale they are meant for. The button's label is written in
// the background's colour.
struct Palette {
  Color heading;  // the title, the address and the focus ring
  Color body;
  Color detail;   // the engine's own words
  Color button;
};

// Grey text for a dark background, and for a light one.
constexpr Palette kLightText{{250, 250, 250}, {212, 212, 216}, {161, 161, 170}, {228, 228, 231}};
constexpr Palette kDarkText{{24, 24, 27}, {63, 63, 70}, {82, 82, 91}, {39, 39, 42}};

// Relative luminance as the web's contrast rules define it.
double luminance(Color c) {
  // Undoes the sRGB transfer curve: 255 gives 1.0, and 10 takes the linear branch, 10/255/12.92,
  // about 0.003.
  auto channel = [](std::uint8_t value) {
    double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double contrast(Color a, Color b) {
  double la = luminance(a), lb = luminance(b);
  // Lighter over darker, each plus 0.05, so the ratio runs from 1 for equal colours to 21 for
  // white on black (1.05 / 0.05).
  return la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05);
}

const Palette& palette_for(Color background) {
  // Compared by heading colour only. On a white background the light heading scores near 1 and the
  // dark one far higher, so kDarkText wins. A tie goes to kLightText.
  return contrast(kLightText.heading, background) >= contrast(kDarkText.heading, background)
             ? kLightText
             : kDarkText;
}

std::string css_hex(Color c) {
  // Room for '#', six hex digits and the terminating null; {24, 24, 27} becomes #18181b.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

}  // namespace

// Loads stopped on purpose give no failure page. none, other and any value outside the enum fall
// to LoadFailure::other.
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

// Each character is copied or replaced on its own, so a<b becomes a&lt;b. The reserve is only the
// final size when nothing is replaced.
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
                              std::string_view detail, const FailurePageLook& look) {
  Words w = words(failure, look.product_name);
  const Palette& colours = palette_for(look.background);
  std::string background = css_hex(look.background);
  std::string heading = css_hex(colours.heading);
  // Escaped once and used twice: as the shown address and as the retry link's target, so Try again
  // loads the same address.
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
  page += "html,body{margin:0;min-height:100%;background:" + background + ";}\n";
  page += "body{color:" + heading +
          ";font:16px/1.5 system-ui,sans-serif;display:flex;"
          "align-items:center;justify-content:center;min-height:100vh}\n"
          "main{max-width:36em;padding:32px}\n"
          "h1{font-size:28px;font-weight:600;margin:0 0 12px}\n"
          "p{color:" + css_hex(colours.body) + ";margin:0 0 12px}\n"
          ".address{font-family:ui-monospace,monospace;color:" + heading + ";word-break:break-all}\n"
          ".detail{color:" + css_hex(colours.detail) + ";font-size:14px}\n"
          ".retry{display:inline-block;margin-top:16px;padding:10px 22px;border-radius:6px;"
          "background:" + css_hex(colours.button) + ";color:" + background +
          ";font-weight:600;text-decoration:none}\n"
          ".retry:focus{outline:2px solid " + heading + ";outline-offset:3px}\n"
          "</style></head><body><main>\n<h1>";
  page += w.title;
  page += "</h1>\n<p>";
  page += w.text;
  page += "</p>\n<p>Address: <span class=\"address\">" + escaped + "</span></p>\n";
  // The engine's message is added only for failures with no plain-words explanation, and only when
  // it has text.
  if (failure == LoadFailure::other && !detail.empty())
    page += "<p class=\"detail\">" + html_escape(detail) + "</p>\n";
  page += "<a class=\"retry\" id=\"retry\" href=\"" + escaped + "\">Try again</a>\n";
  page += "</main></body></html>\n";
  return page;
}

}  // namespace murravine::platform::gtk
