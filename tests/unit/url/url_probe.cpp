// Reads one JSON value a line from standard input, either an input string
// or an array [input, base], and writes one JSON line for each: the parts of
// the parsed URL as the URL API gives them, or {"failure":true}. The
// differential test feeds the same inputs to another URL implementation.
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/url/url.h"

namespace {

using murravine::url::Url;
using nlohmann::ordered_json;

ordered_json describe(const std::string& input,
                      const std::optional<std::string>& base_text) {
  // "reason" is ours alone: it helps to sort disagreements, and the
  // comparison ignores it.
  auto failure = [](const murravine::url::ParseError& e) {
    return ordered_json{{"failure", true}, {"reason", e.message}};
  };
  std::optional<Url> base;
  if (base_text) {
    auto parsed = Url::parse(*base_text);
    if (!parsed) return failure(parsed.error());
    base = std::move(*parsed);
  }
  auto url = Url::parse(input, base ? &*base : nullptr);
  if (!url) return failure(url.error());
  return {
      {"href", url->href()},
      {"protocol", url->protocol()},
      {"username", std::string(url->username())},
      {"password", std::string(url->password())},
      {"host", url->api_host()},
      {"hostname", url->api_hostname()},
      {"port", url->api_port()},
      {"pathname", url->api_pathname()},
      {"search", url->api_search()},
      {"hash", url->api_hash()},
  };
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  int status = 0;
  while (std::getline(std::cin, line)) {
    ordered_json out;
    try {
      const auto value = ordered_json::parse(line);
      if (value.is_string()) {
        out = describe(value.get<std::string>(), std::nullopt);
      } else if (value.is_array() && value.size() == 2 && value[0].is_string() &&
                 (value[1].is_string() || value[1].is_null())) {
        std::optional<std::string> base;
        if (value[1].is_string()) base = value[1].get<std::string>();
        out = describe(value[0].get<std::string>(), base);
      } else {
        out = {{"error", "expected a string or [input, base]"}};
        status = 1;
      }
    } catch (const nlohmann::json::exception& e) {
      out = {{"error", e.what()}};
      status = 1;
    }
    // The parts are ASCII, but replace rather than throw on anything else.
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
              << '\n';
  }
  std::cout.flush();
  return status;
}
