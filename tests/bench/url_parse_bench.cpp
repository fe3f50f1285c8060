// Parsing speed of the URL parser on a fixed set of URLs of the kind the
// navigation policy sees: the service's own pages and callbacks, the payment
// and challenge hosts, links that leave for other sites, and international
// hosts (which take the slow way through IDNA). Prints figures; it is not a
// test.
//
//   build/tests/bench/url_parse_bench [--benchmark_repetitions=10 ...]
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/url/url.h"

namespace {

using murravine::url::Url;

// Hosts that are plain ASCII names, IP addresses or none at all.
const std::vector<std::string_view> kAsciiUrls = {
    "https://www.murravine.app/",
    "https://www.murravine.app/journal",
    "https://www.murravine.app/journal/2024-05-14?view=week#entry-3",
    "https://www.murravine.app/auth/callback?code=4f9a1c0e-2b7d-4e11-9c55-8a0d3e6f7b21&state=kX9pQ2",
    "https://www.murravine.app/checkout/return?session_id=cs_live_a1B2c3D4e5F6g7H8i9J0",
    "https://www.murravine.app/desktop/latest.json",
    "murravine://auth-callback?code=abc-123_X&next=%2Fjournal",
    "https://js.payvela.io/v3/elements.js?locale=en-GB",
    "https://hooks.payvela.io/checkout/sessions/cs_live_a1B2c3D4e5F6g7H8i9J0/confirm",
    "https://m.payvelacdn.net/fonts/inter-var.woff2",
    "https://challenges.humancheck.dev/widget/v1/frame?sitekey=0x4AAAAAAAB&theme=dark",
    "https://accounts.google.com/o/oauth2/v2/auth?client_id=1234567890-abc.apps.googleusercontent.com&redirect_uri=https%3A%2F%2Fwww.murravine.app%2Fauth%2Fcallback&response_type=code&scope=openid%20email%20profile",
    "https://en.wikipedia.org/wiki/Uniform_Resource_Locator#Syntax",
    "https://github.com/whatwg/url/issues?q=is%3Aissue+is%3Aopen+label%3Aidna",
    "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42s",
    "https://duckduckgo.com/?q=journal+app+desktop&ia=web",
    "http://localhost:8080/api/v1/items?page=2&per_page=50",
    "http://192.168.1.1/admin/",
    "http://[2001:db8::1]:8443/status",
    "mailto:help@murravine.app?subject=Desktop%20app",
    "about:blank",
    "data:text/html;charset=utf-8,%3Ch1%3EHello%3C%2Fh1%3E",
    "file:///home/user/Documents/notes.txt",
    "https://cdn.example.com/assets/app.3f9a1c.js",
    "https://user:secret@ftp.example.org:2121/pub/../files/./archive.tar.gz",
};

// Hosts that go through IDNA: non-ASCII names and "xn--" labels.
const std::vector<std::string_view> kInternationalUrls = {
    "https://münchen.de/stadtverwaltung",
    "https://www.bücher.de/suche?q=roman",
    "https://xn--mnchen-3ya.de/",
    "https://faß.de/",
    "https://例え.テスト/パス?クエリ",
    "https://日本語.jp/",
    "https://москва.рф/новости",
    "https://xn--80adxhks.xn--p1ai/",
    "https://παράδειγμα.δοκιμή/",
    "https://مثال.إختبار/",
    "https://www.Ελλάδα.gr/",
};

std::vector<std::string_view> all_urls() {
  std::vector<std::string_view> all = kAsciiUrls;
  all.insert(all.end(), kInternationalUrls.begin(), kInternationalUrls.end());
  return all;
}

void parse_all(benchmark::State& state,
               const std::vector<std::string_view>& urls) {
  // Every input must parse: a benchmark of failures would measure nothing
  // the user meets.
  for (std::string_view u : urls) {
    if (!Url::parse(u)) {
      state.SkipWithError("an input does not parse");
      return;
    }
  }
  std::size_t bytes = 0;
  for (std::string_view u : urls) bytes += u.size();
  for (auto _ : state) {
    for (std::string_view u : urls) {
      auto url = Url::parse(u);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() *
                                                    urls.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() *
                                                    bytes));
}

void BM_ParseAll(benchmark::State& state) { parse_all(state, all_urls()); }
void BM_ParseAscii(benchmark::State& state) { parse_all(state, kAsciiUrls); }
void BM_ParseInternational(benchmark::State& state) {
  parse_all(state, kInternationalUrls);
}

// Links inside a page are mostly relative to the page's URL.
void BM_ParseRelative(benchmark::State& state) {
  static const std::vector<std::string_view> kRelative = {
      "/journal/2024-05-14", "../settings#privacy", "?view=month",
      "#entry-7", "//m.payvelacdn.net/img/logo.svg", "entry/3/edit",
  };
  auto base = Url::parse("https://www.murravine.app/journal/today?d=1#top");
  if (!base) {
    state.SkipWithError("the base does not parse");
    return;
  }
  for (auto _ : state) {
    for (std::string_view u : kRelative) {
      auto url = Url::parse(u, &*base);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() *
                                                    kRelative.size()));
}

BENCHMARK(BM_ParseAll);
BENCHMARK(BM_ParseAscii);
BENCHMARK(BM_ParseInternational);
BENCHMARK(BM_ParseRelative);

}  // namespace

BENCHMARK_MAIN();
