/*
 * Turns links opened from outside into sign-in steps for window "main". handle_incoming_links
 * checks the whole JSON payload first, then passes each parsed URL to handle_deep_link.
 * handle_deep_link acts only on the application's scheme with the callback host and reads "code",
 * "error" or "error_description" through query_param.
 */
#include "shell/deep_link.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/diagnostics.h"
#include "platform/core/fatal.h"
#include "shell/constants.h"
#include "shell/main_window.h"
#include "shell/start_url.h"

namespace murravine::shell {
namespace {

// Names are compared after decoding and the first match wins; for example, "code=x%2Dy&code=z"
// gives "x-y".
std::optional<std::string> find_pair(std::string_view text, std::string_view name) {
  for (auto& [key, value] : url::form_urlencoded_parse(text))
    if (key == name) return std::move(value);
  return std::nullopt;
}

}  // namespace

void handle_incoming_links(const platform::ShellHandle& app, const platform::OpenedLinksEvent& event) {
  // Every element must hold before any link is handled.
  nlohmann::json payload = nlohmann::json::parse(event.payload, nullptr, /*allow_exceptions=*/false);
  if (!payload.is_array()) return;
  std::vector<url::Url> links;
  links.reserve(payload.size());
  for (const auto& element : payload) {
    // One non-string or unparseable element drops the whole batch, including the links before it.
    if (!element.is_string()) return;
    auto link = url::Url::parse(element.get_ref<const std::string&>());
    if (!link) return;
    links.push_back(std::move(*link));
  }
  for (const auto& link : links) handle_deep_link(app, link);
}

bool is_valid_auth_code(std::string_view code) {
  if (code.empty() || code.size() > MAX_AUTH_CODE_LEN) return false;
  // Each char is compared as a byte, so any non-ASCII byte fails; for example, "ab_9-" passes and
  // "a.b" fails.
  for (char c : code) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> query_param(const url::Url& link, std::string_view name) {
  // The query wins over the fragment: "?code=a#code=b" gives "a".
  if (auto found = find_pair(link.query().value_or(""), name)) return found;
  if (auto fragment = link.fragment()) return find_pair(*fragment, name);
  return std::nullopt;
}

void handle_deep_link(const platform::ShellHandle& app, const url::Url& link) {
  if (link.scheme() != LINK_SCHEME) return;
  // The window is brought forward before the host check, so any link of this scheme focuses it.
  auto window = focus_main_window(app);
  if (!window) return;
  auto host = link.host();
  if (!host || *host != AUTH_CALLBACK_HOST) return;

  std::optional<url::Url> target;
  if (auto code = query_param(link, "code")) {
    if (!is_valid_auth_code(*code)) {
      platform::diagnostic_line("ignoring malformed auth code");
      return;
    }
    url::Url callback = static_origin();
    // For code "abc", the path and query end up as "/auth/callback?code=abc&next=%2Fjournal",
    // since the form serializer escapes "/".
    callback.set_path(AUTH_CALLBACK_PATH);
    callback.append_query_pair("code", *code);
    callback.append_query_pair("next", START_PATH);
    target = std::move(callback);
  } else if (query_param(link, "error") || query_param(link, "error_description")) {
    target = static_url(LOGIN_ERROR_PATH);
  } else {
    return;
  }
  if (auto loaded = window->load_url(*target); !loaded)
    platform::diagnostic_line("failed to load auth callback: " + loaded.error());
}

}  // namespace murravine::shell
