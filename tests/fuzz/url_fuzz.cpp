// libFuzzer target for the URL parser: any byte string must parse to a URL
// or fail, without a crash or undefined behaviour, and a URL's href must be
// a fixed point (parsing it again gives the same href). The sanitizers
// catch the rest.
//
// The first byte picks a base URL (or none); the rest is the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/url/url.h"

namespace {

using murravine::url::Url;

[[noreturn]] void fail(const char* what, std::string_view a, std::string_view b) {
  std::fprintf(stderr, "%s\n  first:  %.*s\n  second: %.*s\n", what,
               static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()),
               b.data());
  std::abort();
}

void check_fixed_point(const Url& url) {
  auto again = Url::parse(url.href());
  if (!again) fail("href does not parse", url.href(), again.error().message);
  if (again->href() != url.href()) fail("href is not a fixed point", url.href(), again->href());
  // Every part must read back unchanged too.
  if (again->host() != url.host() || again->path() != url.path() ||
      again->query() != url.query() || again->fragment() != url.fragment() ||
      again->port() != url.port() || again->username() != url.username() ||
      again->password() != url.password()) {
    fail("parts differ after a round trip", url.href(), again->href());
  }
}

const char* const kBases[] = {
    "https://www.murravine.app/journal/today?d=1#top",
    "file:///C:/dir/file",
    "murravine://auth-callback/x?code=1",
    "sc://h/p/q",
    "about:blank",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const unsigned selector = data[0];

  auto url = Url::parse(input);
  if (url) {
    check_fixed_point(*url);
    // The setters must keep the URL serialisable.
    Url changed = *url;
    changed.set_path(input.substr(0, input.size() / 2));
    check_fixed_point(changed);
    changed.append_query_pair(input.substr(input.size() / 2), input.substr(0, 8));
    check_fixed_point(changed);
  }

  constexpr std::size_t kBaseCount = sizeof(kBases) / sizeof(kBases[0]);
  if (selector % (kBaseCount + 1) != kBaseCount) {
    auto base = Url::parse(kBases[selector % (kBaseCount + 1)]);
    if (!base) fail("base does not parse", kBases[selector % (kBaseCount + 1)], "");
    auto relative = Url::parse(input, &*base);
    if (relative) check_fixed_point(*relative);
  }

  // Form data: what the serializer writes, the parser reads back.
  const auto pairs = murravine::url::form_urlencoded_parse(input);
  const std::string written = murravine::url::form_urlencoded_serialize(pairs);
  if (murravine::url::form_urlencoded_parse(written) != pairs) {
    fail("form pairs change after a round trip", input, written);
  }
  return 0;
}
