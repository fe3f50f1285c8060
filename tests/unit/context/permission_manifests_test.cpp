/*
 * Tests load_permission_manifests, which reads the manifest files in a directory into a catalogue
 * keyed by each file's "manifest" name, along with the naming helpers command_for_name and
 * entry_by_rule. Each fixture test gets a fresh temporary directory, made in SetUp and removed in
 * TearDown, so files from one test never reach another. Names listed under allow_and_deny_by_rule
 * become allow- and deny- permissions beside those in other_permissions. The rejection cases each
 * change one thing in a valid manifest and look for a fragment of the error text.
 */
#include "permission_manifests.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace murravine::tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A manifest that uses every field the files can hold.
json full_manifest() {
  // The "other:default" member of the extra group refers to the default set of the manifest named
  // "other", so loading succeeds only when other.json sits beside this file. The two rule names
  // yield four permissions, and allow-special makes five.
  return json::parse(R"({
    "manifest": "sample",
    "default_set": {"identifier": "default", "summary": "", "members": ["allow-go", "allow-special"]},
    "groups": {"extra": {"identifier": "extra", "summary": "more", "members": ["deny-go", "other:default"]}},
    "scope_schema": {"type": "object"},
    "allow_and_deny_by_rule": ["go", "go-far"],
    "other_permissions": {
      "allow-special": {
        "identifier": "allow-special", "summary": "a note", "allow_commands": ["go", "stop"],
        "deny_commands": [], "scope_allow": [{"path": "*"}], "scope_deny": [],
        "platforms": ["linux"], "revision": 3
      }
    }
  })");
}

// The smallest manifest that loads: every top-level key is present, even when empty or null,
// because a missing key is rejected.
json other_manifest() {
  return json::parse(R"({"manifest": "other", "default_set": {"identifier": "default", "summary": "",
    "members": []}, "groups": {}, "scope_schema": null, "allow_and_deny_by_rule": [], "other_permissions": {}})");
}

class ManifestFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer; data() on a
    // non-const string gives one.
    std::string pattern = (fs::temp_directory_path() / "manifests-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  // Deletes the directory together with every file the test wrote into it.
  void TearDown() override { fs::remove_all(dir); }
  // Replaces any file of the same name, which lets each round of RejectsInconsistentData reuse
  // sample.json and other.json.
  void write(const std::string& name, const json& value) { std::ofstream(dir / name) << value.dump(2); }

  fs::path dir;
};

TEST_F(ManifestFiles, ReadsEveryField) {
  write("sample.json", full_manifest());
  write("other.json", other_manifest());
  // This file is not JSON. The count of two below shows that it is skipped rather than making the
  // load fail.
  std::ofstream(dir / "notes.txt") << "not a manifest";
  auto catalogue = load_permission_manifests(dir);
  ASSERT_TRUE(catalogue.has_value()) << catalogue.error();
  ASSERT_EQ(catalogue->size(), 2u);
  const auto& m = catalogue->at("sample");
  EXPECT_EQ(m.default_set->members, (std::vector<std::string>{"allow-go", "allow-special"}));
  EXPECT_EQ(m.groups.at("extra").summary, "more");
  EXPECT_EQ(*m.scope_schema, json::parse(R"({"type": "object"})"));
  // Five permissions: go and go-far each yield an allow- and a deny- entry, and allow-special is
  // the fifth.
  ASSERT_EQ(m.permissions.size(), 5u);
  // The rule turns hyphens into underscores, so deny-go-far denies the command go_far.
  EXPECT_EQ(m.permissions.at("deny-go-far").deny_commands, std::vector<std::string>{"go_far"});
  const auto& special = m.permissions.at("allow-special");
  EXPECT_EQ(special.summary, "a note");
  EXPECT_EQ(special.allow_commands, (std::vector<std::string>{"go", "stop"}));
  EXPECT_EQ(special.scope_allow, (std::vector<json>{json{{"path", "*"}}}));
  EXPECT_EQ(special.scope_deny, std::vector<json>{});
  EXPECT_EQ(special.platforms, std::vector<std::string>{"linux"});
  EXPECT_EQ(special.revision, 3u);
}

TEST_F(ManifestFiles, RejectsInconsistentData) {
  struct Case {
    const char* what;
    void (*change)(json&);
    const char* message;
  };
  // Each case names what it breaks, the change made to a fresh full manifest, and a fragment the
  // error text must contain.
  const Case cases[] = {
      {"names out of order", [](json& m) { m["allow_and_deny_by_rule"] = {"go-far", "go"}; }, "byte-wise order"},
      {"repeated name", [](json& m) { m["allow_and_deny_by_rule"] = {"go", "go"}; }, "byte-wise order"},
      {"unknown key", [](json& m) { m["comment"] = "x"; }, "unknown key \"comment\""},
      {"missing key", [](json& m) { m.erase("groups"); }, "lacks \"groups\""},
      {"member of nothing", [](json& m) { m["default_set"]["members"].push_back("allow-fly"); },
       "unknown \"allow-fly\""},
      {"member twice", [](json& m) { m["default_set"]["members"].push_back("allow-go"); }, "twice"},
      {"default of an unknown manifest", [](json& m) { m["groups"]["extra"]["members"].push_back("nowhere:default"); },
       "unknown \"nowhere:default\""},
      {"identifier differs from its key",
       [](json& m) { m["other_permissions"]["allow-special"]["identifier"] = "allow-other"; }, "has identifier"},
      {"field left out", [](json& m) { m["other_permissions"]["allow-special"].erase("platforms"); },
       "lacks \"platforms\""},
      {"zero revision", [](json& m) { m["other_permissions"]["allow-special"]["revision"] = 0; }, "revision"},
      {"given twice",
       [](json& m) {
         // Copies allow-special under the name allow-go, which the rule for "go" already produces,
         // so the same name is given twice.
         json e = m["other_permissions"]["allow-special"];
         e["identifier"] = "allow-go";
         m["other_permissions"]["allow-go"] = e;
       },
       "also given by the rule"},
      {"neither allow nor deny",
       [](json& m) {
         // grant-all starts with neither allow- nor deny-, so the entry has no rule-shaped name.
         json e = m["other_permissions"]["allow-special"];
         e["identifier"] = "grant-all";
         m["other_permissions"]["grant-all"] = e;
       },
       "neither"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json m = full_manifest();
    c.change(m);
    // Both files are rewritten every round, so only this case's change is present and
    // other:default still resolves.
    write("sample.json", m);
    write("other.json", other_manifest());
    auto catalogue = load_permission_manifests(dir);
    ASSERT_FALSE(catalogue.has_value());
    // Only a fragment is matched, so the rest of the message can change without breaking the test.
    EXPECT_NE(catalogue.error().find(c.message), std::string::npos) << catalogue.error();
  }
}

// Both files declare "other", so the manifest name, not the file name, is what must be unique.
TEST_F(ManifestFiles, RejectsAManifestKeyUsedTwice) {
  write("a.json", other_manifest());
  write("b.json", other_manifest());
  auto catalogue = load_permission_manifests(dir);
  ASSERT_FALSE(catalogue.has_value());
  EXPECT_NE(catalogue.error().find("defined twice"), std::string::npos) << catalogue.error();
}

// entry_by_rule strips the allow- or deny- prefix, turns the rest into a command with
// command_for_name, and fills only the matching list.
TEST(NamingRule, TurnsEveryHyphenIntoAnUnderscore) {
  EXPECT_EQ(command_for_name("set-show-menu-on-left-click"), "set_show_menu_on_left_click");
  EXPECT_EQ(command_for_name("new"), "new");
  auto allow = entry_by_rule("allow-is-absolute");
  ASSERT_TRUE(allow.has_value());
  EXPECT_EQ(allow->allow_commands, std::vector<std::string>{"is_absolute"});
  EXPECT_TRUE(allow->deny_commands.empty());
  auto deny = entry_by_rule("deny-emit-to");
  ASSERT_TRUE(deny.has_value());
  EXPECT_EQ(deny->deny_commands, std::vector<std::string>{"emit_to"});
  EXPECT_TRUE(deny->allow_commands.empty());
  // "allow-" and "deny-" have nothing after the prefix, "grant-x" has an unknown prefix, and
  // "allowx" lacks the hyphen, so none of them yields an entry.
  for (const char* bad : {"allow-", "deny-", "grant-x", "allowx"}) EXPECT_FALSE(entry_by_rule(bad).has_value()) << bad;
}

}  // namespace
}  // namespace murravine::tools
