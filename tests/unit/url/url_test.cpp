// The URL forms the application decides on: the service's hosts, the local
// content scheme, the sign-in link scheme, hosts that try to look like the
// service's, and the URLs without a host that stay inside the window.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/url/url.h"

namespace {

using murravine::url::HostKind;
using murravine::url::Url;
using namespace std::string_view_literals;

constexpr const char* kNone = nullptr;  // the part is absent
constexpr int kNoPort = -1;

struct Case {
  const char* name;
  std::string_view input;
  const char* base = nullptr;
  // Expected parts; href == nullptr means the input must fail to parse.
  const char* href = nullptr;
  const char* scheme = "";
  const char* host = kNone;
  HostKind host_kind = HostKind::none;
  int port = kNoPort;
  const char* path = "";
  const char* query = kNone;
  const char* fragment = kNone;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class UrlTable : public ::testing::TestWithParam<Case> {};

std::optional<std::string> opt(std::optional<std::string_view> v) {
  return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
}
std::optional<std::string> opt(const char* v) {
  return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST_P(UrlTable, Parts) {
  const Case& c = GetParam();
  std::optional<Url> base;
  if (c.base != nullptr) {
    auto parsed = Url::parse(c.base);
    ASSERT_TRUE(parsed.has_value()) << c.base;
    base = *parsed;
  }
  auto url = Url::parse(c.input, base ? &*base : nullptr);
  if (c.href == nullptr) {
    if (url) {
      ADD_FAILURE() << "parsed as " << url->href();
    } else {
      EXPECT_FALSE(url.error().message.empty());
    }
    return;
  }
  ASSERT_TRUE(url.has_value()) << url.error().message;
  EXPECT_EQ(url->href(), c.href);
  EXPECT_EQ(url->scheme(), c.scheme);
  EXPECT_EQ(opt(url->host()), opt(c.host));
  EXPECT_EQ(url->host_kind(), c.host_kind);
  EXPECT_EQ(url->port() ? int{*url->port()} : kNoPort, c.port);
  EXPECT_EQ(url->path(), c.path);
  EXPECT_EQ(opt(url->query()), opt(c.query));
  EXPECT_EQ(opt(url->fragment()), opt(c.fragment));
  // What a URL serialises to must read back as the same URL.
  auto again = Url::parse(url->href());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *url);
}

const Case kCases[] = {
    // The service's own pages.
    {.name = "service_page", .input = "https://www.murravine.app/journal",
     .href = "https://www.murravine.app/journal", .scheme = "https",
     .host = "www.murravine.app", .host_kind = HostKind::domain,
     .path = "/journal"},
    {.name = "https_host_and_scheme_lower_cased",
     .input = "HTTPS://WWW.Murravine.APP/Journal",
     .href = "https://www.murravine.app/Journal", .scheme = "https",
     .host = "www.murravine.app", .host_kind = HostKind::domain,
     .path = "/Journal"},
    {.name = "explicit_port_kept", .input = "https://murravine.app:8443/a?b#c",
     .href = "https://murravine.app:8443/a?b#c", .scheme = "https",
     .host = "murravine.app", .host_kind = HostKind::domain, .port = 8443,
     .path = "/a", .query = "b", .fragment = "c"},
    {.name = "default_port_dropped", .input = "https://murravine.app:0443",
     .href = "https://murravine.app/", .scheme = "https",
     .host = "murravine.app", .host_kind = HostKind::domain, .path = "/"},
    {.name = "http_default_port_dropped", .input = "http://murravine.app:80/",
     .href = "http://murravine.app/", .scheme = "http",
     .host = "murravine.app", .host_kind = HostKind::domain, .path = "/"},
    {.name = "port_too_big", .input = "https://murravine.app:65536/"},
    {.name = "port_not_a_number", .input = "https://murravine.app:84a3/"},
    {.name = "trailing_dot_kept", .input = "https://murravine.app./",
     .href = "https://murravine.app./", .scheme = "https",
     .host = "murravine.app.", .host_kind = HostKind::domain, .path = "/"},
    {.name = "idn_host_to_ascii", .input = "https://www.MURRAV\xC3\x8DNE.app/",
     .href = "https://www.xn--murravne-h2a.app/", .scheme = "https",
     .host = "www.xn--murravne-h2a.app", .host_kind = HostKind::domain,
     .path = "/"},
    {.name = "fullwidth_dot_separates_labels",
     .input = "https://www\xEF\xBC\x8Emurravine.app/",
     .href = "https://www.murravine.app/", .scheme = "https",
     .host = "www.murravine.app", .host_kind = HostKind::domain,
     .path = "/"},
    {.name = "percent_encoded_host_decoded",
     .input = "https://www%2Emurravine%2eapp/",
     .href = "https://www.murravine.app/", .scheme = "https",
     .host = "www.murravine.app", .host_kind = HostKind::domain,
     .path = "/"},

    // Hosts that only look like the service's.
    {.name = "userinfo_is_not_the_host",
     .input = "https://www.murravine.app@evil.example/",
     .href = "https://www.murravine.app@evil.example/", .scheme = "https",
     .host = "evil.example", .host_kind = HostKind::domain, .path = "/"},
    {.name = "backslash_ends_special_host",
     .input = "https://evil.example\\@www.murravine.app/",
     .href = "https://evil.example/@www.murravine.app/", .scheme = "https",
     .host = "evil.example", .host_kind = HostKind::domain,
     .path = "/@www.murravine.app/"},
    {.name = "fragment_ends_host", .input = "https://evil.example#@murravine.app",
     .href = "https://evil.example/#@murravine.app", .scheme = "https",
     .host = "evil.example", .host_kind = HostKind::domain, .path = "/",
     .fragment = "@murravine.app"},
    {.name = "query_ends_host", .input = "https://evil.example?.murravine.app",
     .href = "https://evil.example/?.murravine.app", .scheme = "https",
     .host = "evil.example", .host_kind = HostKind::domain, .path = "/",
     .query = ".murravine.app"},
    {.name = "credentials_with_password",
     .input = "https://user:pa ss@murravine.app/",
     .href = "https://user:pa%20ss@murravine.app/", .scheme = "https",
     .host = "murravine.app", .host_kind = HostKind::domain, .path = "/"},
    {.name = "space_in_host", .input = "https://murravine .app/"},
    {.name = "nul_in_host", .input = "https://murravine%00.app/"},
    {.name = "angle_bracket_in_host", .input = "https://a<b.murravine.app/"},
    {.name = "extra_slashes_skipped", .input = "https:///journal",
     .href = "https://journal/", .scheme = "https", .host = "journal",
     .host_kind = HostKind::domain, .path = "/"},
    {.name = "empty_host_after_credentials", .input = "https://user@/x"},
    {.name = "no_slashes_after_special_scheme",
     .input = "https:murravine.app/x", .href = "https://murravine.app/x",
     .scheme = "https", .host = "murravine.app",
     .host_kind = HostKind::domain, .path = "/x"},
    {.name = "leading_and_trailing_controls_trimmed",
     .input = " \t\x01https://murravine.app/\n\x1f ",
     .href = "https://murravine.app/", .scheme = "https",
     .host = "murravine.app", .host_kind = HostKind::domain, .path = "/"},
    {.name = "tabs_and_newlines_removed_inside",
     .input = "https://murra\tvi\nne.app/jo\rurnal",
     .href = "https://murravine.app/journal", .scheme = "https",
     .host = "murravine.app", .host_kind = HostKind::domain,
     .path = "/journal"},

    // Addresses.
    {.name = "ipv4_hex_and_short_forms", .input = "https://0x7f.1/",
     .href = "https://127.0.0.1/", .scheme = "https", .host = "127.0.0.1",
     .host_kind = HostKind::ipv4, .path = "/"},
    {.name = "ipv4_octal", .input = "http://0300.0250.010.01/",
     .href = "http://192.168.8.1/", .scheme = "http", .host = "192.168.8.1",
     .host_kind = HostKind::ipv4, .path = "/"},
    {.name = "ipv4_single_number", .input = "http://3232235521/",
     .href = "http://192.168.0.1/", .scheme = "http", .host = "192.168.0.1",
     .host_kind = HostKind::ipv4, .path = "/"},
    {.name = "ipv4_too_many_parts", .input = "https://1.2.3.4.5/"},
    {.name = "ipv4_part_too_big", .input = "https://1.256.3.4/"},
    {.name = "domain_ending_in_a_number_is_ipv4",
     .input = "https://murravine.app.0x/"},
    {.name = "ipv6_compressed", .input = "https://[0:0:0:0:0:FFFF:7f00:1]:8443/",
     .href = "https://[::ffff:7f00:1]:8443/", .scheme = "https",
     .host = "[::ffff:7f00:1]", .host_kind = HostKind::ipv6, .port = 8443,
     .path = "/"},
    {.name = "ipv6_embedded_ipv4", .input = "http://[::127.0.0.1]/",
     .href = "http://[::7f00:1]/", .scheme = "http", .host = "[::7f00:1]",
     .host_kind = HostKind::ipv6, .path = "/"},
    {.name = "ipv6_first_longest_zero_run",
     .input = "http://[1:0:0:2:0:0:0:3]/", .href = "http://[1:0:0:2::3]/",
     .scheme = "http", .host = "[1:0:0:2::3]", .host_kind = HostKind::ipv6,
     .path = "/"},
    {.name = "ipv6_unclosed", .input = "http://[::1/"},
    {.name = "ipv6_two_compressions", .input = "http://[1::2::3]/"},

    // The local content scheme keeps the host's case.
    {.name = "local_content", .input = "quarn://localhost/index.html",
     .href = "quarn://localhost/index.html", .scheme = "quarn",
     .host = "localhost", .host_kind = HostKind::opaque,
     .path = "/index.html"},
    {.name = "local_content_upper_case_host_kept",
     .input = "QUARN://LOCALHOST/index.html",
     .href = "quarn://LOCALHOST/index.html", .scheme = "quarn",
     .host = "LOCALHOST", .host_kind = HostKind::opaque,
     .path = "/index.html"},
    {.name = "local_content_forbidden_host_character",
     .input = "quarn://local host/"},

    // Sign-in links.
    {.name = "link_host_case_kept",
     .input = "murravine://Auth-Callback?code=abc-123_X",
     .href = "murravine://Auth-Callback?code=abc-123_X",
     .scheme = "murravine", .host = "Auth-Callback",
     .host_kind = HostKind::opaque, .query = "code=abc-123_X"},
    {.name = "link_query_and_fragment",
     .input = "MURRAVINE://auth-callback/?code=a+b#code=c",
     .href = "murravine://auth-callback/?code=a+b#code=c",
     .scheme = "murravine", .host = "auth-callback",
     .host_kind = HostKind::opaque, .path = "/", .query = "code=a+b",
     .fragment = "code=c"},
    {.name = "link_fragment_before_question_mark",
     .input = "murravine://auth-callback#code=a?code=b",
     .href = "murravine://auth-callback#code=a?code=b",
     .scheme = "murravine", .host = "auth-callback",
     .host_kind = HostKind::opaque, .fragment = "code=a?code=b"},
    {.name = "link_empty_query_present", .input = "murravine://auth-callback?",
     .href = "murravine://auth-callback?", .scheme = "murravine",
     .host = "auth-callback", .host_kind = HostKind::opaque, .query = ""},
    {.name = "link_without_host", .input = "murravine:auth-callback?code=1",
     .href = "murravine:auth-callback?code=1", .scheme = "murravine",
     .path = "auth-callback", .query = "code=1"},
    {.name = "link_empty_host", .input = "murravine:///auth?code=1",
     .href = "murravine:///auth?code=1", .scheme = "murravine", .host = "",
     .host_kind = HostKind::empty, .path = "/auth", .query = "code=1"},
    {.name = "link_port_out_of_range",
     .input = "murravine://auth-callback:99999/"},

    // URLs without a host.
    {.name = "about_blank", .input = "about:blank", .href = "about:blank",
     .scheme = "about", .path = "blank"},
    {.name = "about_blank_with_fragment", .input = "ABOUT:blank#top",
     .href = "about:blank#top", .scheme = "about", .path = "blank",
     .fragment = "top"},
    {.name = "data_url", .input = "data:text/html,<p>Hi there</p>",
     .href = "data:text/html,<p>Hi there</p>", .scheme = "data",
     .path = "text/html,<p>Hi there</p>"},
    {.name = "data_url_space_before_query",
     .input = "data:text/plain,a ?b", .href = "data:text/plain,a%20?b",
     .scheme = "data", .path = "text/plain,a%20", .query = "b"},
    {.name = "blob_url_nests_an_origin",
     .input = "blob:https://www.murravine.app/550e8400-e29b",
     .href = "blob:https://www.murravine.app/550e8400-e29b",
     .scheme = "blob", .path = "https://www.murravine.app/550e8400-e29b"},
    {.name = "mailto", .input = "mailto:help@murravine.app",
     .href = "mailto:help@murravine.app", .scheme = "mailto",
     .path = "help@murravine.app"},

    // Query versus fragment, paths.
    {.name = "question_mark_inside_fragment", .input = "https://h/p#a?b",
     .href = "https://h/p#a?b", .scheme = "https", .host = "h",
     .host_kind = HostKind::domain, .path = "/p", .fragment = "a?b"},
    {.name = "hash_ends_query", .input = "https://h/p?a#b?c",
     .href = "https://h/p?a#b?c", .scheme = "https", .host = "h",
     .host_kind = HostKind::domain, .path = "/p", .query = "a",
     .fragment = "b?c"},
    {.name = "special_query_encodes_apostrophe", .input = "https://h/?a'b c",
     .href = "https://h/?a%27b%20c", .scheme = "https", .host = "h",
     .host_kind = HostKind::domain, .path = "/", .query = "a%27b%20c"},
    {.name = "dot_segments_including_encoded",
     .input = "https://h/a/../b/./c/%2e%2E/d/.%2E",
     .href = "https://h/b/", .scheme = "https", .host = "h",
     .host_kind = HostKind::domain, .path = "/b/"},
    {.name = "dot_segments_cannot_climb_above_root",
     .input = "https://h/../../x", .href = "https://h/x", .scheme = "https",
     .host = "h", .host_kind = HostKind::domain, .path = "/x"},
    {.name = "path_percent_encoding", .input = "https://h/a b\"<>`{}^|",
     .href = "https://h/a%20b%22%3C%3E%60%7B%7D%5E|", .scheme = "https",
     .host = "h", .host_kind = HostKind::domain,
     .path = "/a%20b%22%3C%3E%60%7B%7D%5E|"},

    // Relative references against a page of the service.
    {.name = "relative_path", .input = "../login?error=x",
     .base = "https://www.murravine.app/journal/today?d=1#f",
     .href = "https://www.murravine.app/login?error=x", .scheme = "https",
     .host = "www.murravine.app", .host_kind = HostKind::domain,
     .path = "/login", .query = "error=x"},
    {.name = "relative_fragment_keeps_query", .input = "#top",
     .base = "https://www.murravine.app/journal?d=1#f",
     .href = "https://www.murravine.app/journal?d=1#top", .scheme = "https",
     .host = "www.murravine.app", .host_kind = HostKind::domain,
     .path = "/journal", .query = "d=1", .fragment = "top"},
    {.name = "scheme_relative_to_other_host", .input = "//evil.example/x",
     .base = "https://www.murravine.app/journal",
     .href = "https://evil.example/x", .scheme = "https",
     .host = "evil.example", .host_kind = HostKind::domain, .path = "/x"},
    {.name = "backslashes_are_slashes_in_special",
     .input = "\\\\evil.example\\x", .base = "https://www.murravine.app/",
     .href = "https://evil.example/x", .scheme = "https",
     .host = "evil.example", .host_kind = HostKind::domain, .path = "/x"},
    {.name = "relative_without_base", .input = "/journal"},
    {.name = "relative_against_opaque_base", .input = "x",
     .base = "about:blank"},

    // file URLs and Windows drive letters.
    {.name = "file_drive_letter", .input = "file:///C|/x/../..",
     .href = "file:///C:/", .scheme = "file", .host = "",
     .host_kind = HostKind::empty, .path = "/C:/"},
    {.name = "file_localhost_is_empty_host",
     .input = "file://LOCALHOST/etc", .href = "file:///etc",
     .scheme = "file", .host = "", .host_kind = HostKind::empty,
     .path = "/etc"},

    // Input that is not valid UTF-8 reads as U+FFFD.
    {.name = "invalid_utf8_in_path", .input = "https://h/a\xFF\xC3",
     .href = "https://h/a%EF%BF%BD%EF%BF%BD", .scheme = "https",
     .host = "h", .host_kind = HostKind::domain,
     .path = "/a%EF%BF%BD%EF%BF%BD"},
    {.name = "truncated_sequence_is_one_replacement",
     .input = "https://h/?\xE2\x82", .href = "https://h/?%EF%BF%BD",
     .scheme = "https", .host = "h", .host_kind = HostKind::domain,
     .path = "/", .query = "%EF%BF%BD"},
    {.name = "encoded_surrogate_is_invalid", .input = "https://h/#\xED\xA0\x80",
     .href = "https://h/#%EF%BF%BD%EF%BF%BD%EF%BF%BD", .scheme = "https",
     .host = "h", .host_kind = HostKind::domain, .path = "/",
     .fragment = "%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    {.name = "invalid_utf8_in_domain", .input = "https://murravine\xFF.app/"},
    {.name = "invalid_utf8_in_opaque_host", .input = "quarn://h\xE9/",
     .href = "quarn://h%EF%BF%BD/", .scheme = "quarn",
     .host = "h%EF%BF%BD", .host_kind = HostKind::opaque, .path = "/"},
    {.name = "nul_in_path", .input = "https://h/a\0b"sv,
     .href = "https://h/a%00b", .scheme = "https", .host = "h",
     .host_kind = HostKind::domain, .path = "/a%00b"},
    {.name = "empty_input"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UrlTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UrlApi, GettersOfTheUrlApi) {
  auto url = Url::parse("https://u:p@murravine.app:8443/a?#");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->protocol(), "https:");
  EXPECT_EQ(url->api_host(), "murravine.app:8443");
  EXPECT_EQ(url->api_hostname(), "murravine.app");
  EXPECT_EQ(url->api_port(), "8443");
  EXPECT_EQ(url->api_pathname(), "/a");
  EXPECT_EQ(url->api_search(), "");  // empty query reads as ""
  EXPECT_EQ(url->api_hash(), "");
  EXPECT_EQ(url->query(), ""sv);    // but it is present
  EXPECT_EQ(url->fragment(), ""sv);
  EXPECT_EQ(url->username(), "u");
  EXPECT_EQ(url->password(), "p");
  EXPECT_TRUE(url->host().has_value());
  auto blank = Url::parse("about:blank");
  ASSERT_TRUE(blank.has_value());
  EXPECT_EQ(blank->api_host(), "");
  EXPECT_FALSE(blank->host().has_value());
  EXPECT_TRUE(blank->has_opaque_path());
}

TEST(UrlApi, NonSpecialPathStartingWithEmptySegmentKeepsItsMeaning) {
  // Without a host, "//x" as a path would read back as a host: "/." guards it.
  auto url = Url::parse("web+demo:/.//not-a-host/");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "web+demo:/.//not-a-host/");
  EXPECT_EQ(url->path(), "//not-a-host/");
  EXPECT_FALSE(url->host().has_value());
}

TEST(UrlSetters, CallbackUrlFromTheSiteOrigin) {
  auto url = Url::parse("https://www.murravine.app");
  ASSERT_TRUE(url.has_value());
  url->set_path("/auth/callback");
  url->append_query_pair("code", "abc-123_X");
  url->append_query_pair("next", "/journal");
  EXPECT_EQ(url->href(),
            "https://www.murravine.app/auth/callback?code=abc-123_X&next=%2Fjournal");
  EXPECT_EQ(url->query(), "code=abc-123_X&next=%2Fjournal"sv);
}

TEST(UrlSetters, SetPathReplacesOnlyThePath) {
  auto url = Url::parse("https://u@h:8443/old/path?q=1#f");
  ASSERT_TRUE(url.has_value());
  url->set_path("new/../x y?#");
  EXPECT_EQ(url->href(), "https://u@h:8443/x%20y%3F%23?q=1#f");
  url->set_path("");
  EXPECT_EQ(url->path(), "/");
  url->set_path("\\a\\b");
  EXPECT_EQ(url->path(), "/a/b");  // backslashes are slashes in https
}

TEST(UrlSetters, SetPathOnNonSpecialUrlAndOpaquePath) {
  auto link = Url::parse("murravine://auth-callback?code=1");
  ASSERT_TRUE(link.has_value());
  link->set_path("done");
  EXPECT_EQ(link->href(), "murravine://auth-callback/done?code=1");
  auto blank = Url::parse("about:blank");
  ASSERT_TRUE(blank.has_value());
  blank->set_path("/other");
  EXPECT_EQ(blank->href(), "about:blank");  // an opaque path stays
}

TEST(UrlSetters, AppendQueryPairJoinsWithAmpersandAndKeepsFragment) {
  auto url = Url::parse("https://h/p?a=1#frag");
  ASSERT_TRUE(url.has_value());
  url->append_query_pair("b c", "d&e=f");
  EXPECT_EQ(url->href(), "https://h/p?a=1&b+c=d%26e%3Df#frag");
  auto empty_query = Url::parse("https://h/p?");
  ASSERT_TRUE(empty_query.has_value());
  empty_query->append_query_pair("k", "\xC3\xA9");
  EXPECT_EQ(empty_query->href(), "https://h/p?k=%C3%A9");
  // The result is what parsing its own href gives.
  auto again = Url::parse(url->href());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *url);
}

TEST(UrlBadInput, LongInputsParse) {
  // Many dot segments, many labels and a long run of leading port zeros:
  // the shapes that would cost more than linear time if handled naively.
  std::string path = "https://h";
  for (int i = 0; i < 20000; ++i) path += "/a/..";
  auto url = Url::parse(path);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->path(), "/");

  std::string host = "https://";
  for (int i = 0; i < 20000; ++i) host += "a.";
  host += "0x";
  EXPECT_FALSE(Url::parse(host).has_value());  // ends in a number, not IPv4

  auto port = Url::parse("https://h:" + std::string(100000, '0') + "8443/");
  ASSERT_TRUE(port.has_value());
  EXPECT_EQ(port->port(), 8443);
}

// Hosts with non-ASCII characters go through UTS #46 as the web engine does
// it. What matters to the navigation policy: a name written with look-alike
// characters ends up as the host the engine will load, and characters that
// only appear after the mapping are still refused.
struct HostCase {
  const char* name;
  std::string input;
  // The serialised host; nullptr when the URL must fail, with `error`
  // naming the reason.
  const char* host = nullptr;
  const char* error = nullptr;
};

std::ostream& operator<<(std::ostream& os, const HostCase& c) { return os << c.name; }

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const HostCase kHostCases[] = {
    // Full-width letters and full stops are the service's host for the engine.
    {.name = "fullwidth_service_host",
     .input = "https://\xEF\xBD\x97\xEF\xBD\x97\xEF\xBD\x97\xEF\xBC\x8E"
              "murravine\xE3\x80\x82\xEF\xBD\x81pp/",
     .host = "www.murravine.app"},
    {.name = "soft_hyphen_is_ignored",
     .input = "https://murra\xC2\xADvine.app/", .host = "murravine.app"},
    // U+FF05 maps to "%" and U+2100 to "a/c": forbidden in a domain, and only
    // visible after the mapping.
    {.name = "fullwidth_percent_after_mapping",
     .input = "https://a\xEF\xBC\x85" "41.murravine.app/",
     .error = "invalid domain character"},
    {.name = "account_of_maps_to_slash",
     .input = "https://\xE2\x84\x80.murravine.app/",
     .error = "invalid domain character"},
    // The hyphen and DNS length rules are off for URLs.
    {.name = "hyphens_around_non_ascii",
     .input = "https://-\xC3\xBC-.de/", .host = "xn-----xka.de"},
    // U+337F expands to four ideographs: the Punycode form (182 bytes) is
    // longer than the input, and one label far beyond 63 bytes is accepted.
    {.name = "expanding_label_longer_than_dns_allows",
     .input = "https://" + repeat("\xE3\x8D\xBF", 40) + "/",
     .host = "xn--6oqaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa9558nbabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb6489pcacccccccccccccccccccccccccccccccccccccc11004cdadddddddddddddddddddddddddddddddddddddd"},
    {.name = "joiner_rule",
     .input = "https://a\xE2\x80\x8D.com/",
     .error = "invalid international domain name (joiner rule)"},
    {.name = "bidi_rule",
     .input = "https://\xD8\xA7" "a.com/",
     .error = "invalid international domain name (bidi rule)"},
    {.name = "disallowed_code_point",
     .input = "https://a\xEF\xBF\xBD.com/",
     .error = "invalid international domain name (disallowed code point)"},
    {.name = "bad_punycode_next_to_non_ascii",
     .input = "https://xn--a.\xC3\x9F/",
     .error = "invalid international domain name (invalid xn-- label)"},
};

class HostTable : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostTable, ToAscii) {
  const HostCase& c = GetParam();
  auto url = Url::parse(c.input);
  if (c.host == nullptr) {
    ASSERT_FALSE(url.has_value()) << "parsed as " << url->href();
    EXPECT_EQ(url.error().message, c.error);
  } else {
    ASSERT_TRUE(url.has_value()) << url.error().message;
    EXPECT_EQ(url->host_kind(), HostKind::domain);
    EXPECT_EQ(opt(url->host()), opt(c.host));
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostTable, ::testing::ValuesIn(kHostCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The IDNA converter is shared by the whole process; the web engine's
// callbacks and the updater parse URLs on their own threads.
TEST(HostThreads, ConcurrentConversionsAgree) {
  const std::string inputs[] = {
      "https://b\xC3\xBC" "cher.de/",
      "https://\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88/",
      "https://fa\xC3\x9F.de/",
      "https://a\xE2\x80\x8D.com/",
  };
  std::vector<std::string> want;
  for (const std::string& in : inputs) {
    auto url = Url::parse(in);
    want.push_back(url ? url->href() : "failure: " + url.error().message);
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        for (std::size_t k = 0; k < std::size(inputs); ++k) {
          auto url = Url::parse(inputs[k]);
          const std::string got = url ? url->href() : "failure: " + url.error().message;
          if (got != want[k]) ++mismatches;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(want[0], "https://xn--bcher-kva.de/");
  EXPECT_EQ(want[3], "failure: invalid international domain name (joiner rule)");
}

}  // namespace
