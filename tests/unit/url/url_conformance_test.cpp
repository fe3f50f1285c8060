// Runs the shared URL conformance data (web-platform-tests) against the
// parser. Cases this parser is known to get differently are listed, with
// their reason, in data/known_differences.txt; a listed case that starts to
// pass is reported so that the list never goes stale.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "platform/url/host.h"
#include "platform/url/url.h"

namespace {

using murravine::url::Url;
using nlohmann::json;

std::string data_path(const std::string& name) {
  return std::string(URL_TEST_DATA_DIR) + "/" + name;
}

// The shared data is written for JavaScript strings and holds a few lone
// surrogates. A URL parser that gets such a string sees U+FFFD in its
// place, so the loader makes that replacement before reading the JSON.
std::string replace_lone_surrogates(const std::string& text) {
  auto surrogate_at = [&text](std::size_t i) -> unsigned {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return 0;
    const unsigned v = std::stoul(text.substr(i + 2, 4), nullptr, 16);
    return (v >= 0xD800 && v <= 0xDFFF) ? v : 0;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    const unsigned v = surrogate_at(i);
    if (v == 0) {  // any other escape: copy it whole
      out.append(text, i, 2);
      ++i;
      continue;
    }
    const unsigned next = surrogate_at(i + 6);
    if (v <= 0xDBFF && next >= 0xDC00) {  // a proper pair
      out.append(text, i, 12);
      i += 11;
    } else {
      out += "\\ufffd";
      i += 5;
    }
  }
  return out;
}

json load(const std::string& name) {
  std::ifstream in(data_path(name));
  EXPECT_TRUE(in) << "cannot open " << name;
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(replace_lone_surrogates(text.str()));
}

// Lines "<file> <JSON-encoded input>  # reason". The key is "<file> <input>".
std::map<std::string, std::string> load_known_differences() {
  std::map<std::string, std::string> known;
  std::ifstream in(data_path("known_differences.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    const std::size_t hash = line.rfind("  # ");
    if (space == std::string::npos || hash == std::string::npos) {
      ADD_FAILURE() << "malformed known difference: " << line;
      continue;
    }
    const std::string file = line.substr(0, space);
    const std::string input =
        json::parse(line.substr(space + 1, hash - space - 1)).get<std::string>();
    known[file + " " + input] = line.substr(hash + 4);
  }
  return known;
}

// Compares the API parts of `url` with the expected object; returns the
// first mismatch as text, or "" when all agree.
std::string compare_parts(const Url& url, const json& expected) {
  const std::pair<const char*, std::string> parts[] = {
      {"href", url.href()},
      {"protocol", url.protocol()},
      {"username", std::string(url.username())},
      {"password", std::string(url.password())},
      {"host", url.api_host()},
      {"hostname", url.api_hostname()},
      {"port", url.api_port()},
      {"pathname", url.api_pathname()},
      {"search", url.api_search()},
      {"hash", url.api_hash()},
  };
  for (const auto& [name, actual] : parts) {
    if (!expected.contains(name)) continue;
    const std::string want = expected[name].get<std::string>();
    if (want != actual) {
      return std::string(name) + ": got " + json(actual).dump() +
             ", want " + json(want).dump();
    }
  }
  return {};
}

class Conformance : public ::testing::Test {
 protected:
  // Records the outcome of one case against the known differences.
  void check(const std::string& file, const std::string& input,
             const std::string& mismatch) {
    ++cases_;
    const auto it = known_.find(file + " " + input);
    if (it == known_.end()) {
      if (!mismatch.empty()) {
        ADD_FAILURE() << file << " " << json(input).dump() << ": " << mismatch;
      }
      return;
    }
    seen_known_.insert(it->first);
    ++skipped_;
    EXPECT_NE(mismatch, "")
        << file << " " << json(input).dump()
        << " now passes; remove it from known_differences.txt";
  }

  // Prints the figures and checks that every listed difference of `file`
  // belongs to a case that exists.
  void report(const std::string& file) {
    std::cout << "[conformance] " << file << ": " << cases_ << " cases, "
              << skipped_ << " known differences\n";
    for (const auto& [key, reason] : known_) {
      if (key.starts_with(file + " ") && !seen_known_.contains(key)) {
        ADD_FAILURE() << "known difference without a case: " << key;
      }
    }
  }

  // The host of "https://<input>/x", or failure.
  void run_host_cases(const json& data, const std::string& file) {
    for (const json& t : data) {
      if (!t.is_object()) continue;
      const std::string input = t["input"].get<std::string>();
      // An empty host cannot be written into an https URL.
      if (input.empty()) continue;
      auto url = Url::parse("https://" + input + "/x");
      std::string mismatch;
      if (t["output"].is_null()) {
        if (url) mismatch = "host " + url->api_host() + ", want failure";
      } else if (!url) {
        mismatch = "failure: " + url.error().message;
      } else if (url->api_host() != t["output"].get<std::string>()) {
        mismatch = "host " + json(url->api_host()).dump();
      }
      check(file, input, mismatch);
    }
    report(file);
  }

  std::map<std::string, std::string> known_ = load_known_differences();
  std::set<std::string> seen_known_;
  int cases_ = 0;
  int skipped_ = 0;
};

TEST_F(Conformance, UrlTestData) {
  const json data = load("urltestdata.json");
  for (const json& t : data) {
    if (!t.is_object()) continue;
    const std::string input = t["input"].get<std::string>();
    std::optional<Url> base;
    if (!t["base"].is_null()) {
      auto parsed_base = Url::parse(t["base"].get<std::string>());
      ASSERT_TRUE(parsed_base.has_value()) << t["base"];
      base = *parsed_base;
    }
    auto url = Url::parse(input, base ? &*base : nullptr);
    std::string mismatch;
    if (t.value("failure", false)) {
      if (url) mismatch = "parsed as " + url->href() + ", want failure";
    } else if (!url) {
      mismatch = "failure: " + url.error().message;
    } else {
      mismatch = compare_parts(*url, t);
      // A serialised URL must parse back to itself.
      auto again = Url::parse(url->href());
      if (mismatch.empty() && (!again || again->href() != url->href())) {
        mismatch = "href is not a fixed point";
      }
    }
    check("urltestdata.json", input, mismatch);
  }
  report("urltestdata.json");
}

TEST_F(Conformance, ToAscii) {
  run_host_cases(load("toascii.json"), "toascii.json");
}

TEST_F(Conformance, IdnaTestV2) {
  run_host_cases(load("IdnaTestV2.json"), "IdnaTestV2.json");
}

// The international cases in known_differences.txt are the code points
// whose IDNA status changed after Unicode 15.0, the version of ICU's tables
// they were listed against. Another ICU changes which cases differ: the
// list must then be made again, not patched case by case.
TEST(ConformanceTables, KnownDifferencesAreForTheseIdnaTables) {
  EXPECT_EQ(murravine::url::detail::idna_unicode_version(), "15.0")
      << "known_differences.txt lists the host cases of ICU with Unicode 15.0 "
         "tables";
}

// The path setter, on the cases of the shared setter data for "pathname".
TEST_F(Conformance, PathnameSetter) {
  const json data = load("setters_tests.json");
  for (const json& t : data["pathname"]) {
    auto url = Url::parse(t["href"].get<std::string>());
    ASSERT_TRUE(url.has_value()) << t["href"];
    url->set_path(t["new_value"].get<std::string>());
    const std::string key =
        t["href"].get<std::string>() + " <- " + t["new_value"].get<std::string>();
    check("setters_tests.json", key, compare_parts(*url, t["expected"]));
  }
  report("setters_tests.json");
}

// UTF-8 percent-encoding of queries.
TEST_F(Conformance, PercentEncoding) {
  const json data = load("percent-encoding.json");
  for (const json& t : data) {
    if (!t.is_object()) continue;
    const std::string input = t["input"].get<std::string>();
    auto url = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    ASSERT_TRUE(url.has_value());
    const std::string want = t["output"]["utf-8"].get<std::string>();
    std::string mismatch;
    if (url->api_search() != "?" + want) mismatch = "search " + url->api_search();
    check("percent-encoding.json", input, mismatch);
  }
  report("percent-encoding.json");
}

}  // namespace
