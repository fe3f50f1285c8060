/*
 * Checks the permission catalogue compiled into the record. The tests cover its fourteen manifests
 * and their order, the permission and default-set counts and member order, and the naming rule
 * that ties most identifiers to exactly one command. They also cover the five entries that break
 * that rule, the single entry with a scope, and equality with the manifest files loaded from disk
 * at run time. The fixture builds a fresh record per test and provides lookups of a manifest by
 * key and of its identifiers in stored order. by_rule states the naming rule independently, and
 * several tests apply it.
 */
#include "platform/record/permission_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "context/record.h"
#include "permission_manifests.h"
#include "platform/components/link_receiver.h"

namespace murravine::context {
namespace {

// The record's types are the platform's.
using namespace platform;

using Names = std::vector<std::string>;

class Catalogue : public ::testing::Test {
 protected:
  AppContext record = build_app_context(built_in_assets());
  // This references the record member above; it is valid only because record is declared first and
  // members initialise in declaration order.
  const PermissionCatalogue& catalogue = record.catalogue;

  // at() throws for an unknown key, and gtest reports the exception as a failure of that test.
  const PermissionManifest& manifest(const std::string& key) const { return catalogue.at(key); }
  Names identifiers(const std::string& key) const {
    Names out;
    // Identifiers come out in the manifest's own iteration order, which StoredOrderIsByteWise
    // relies on.
    for (const auto& [id, entry] : manifest(key).permissions) out.push_back(id);
    return out;
  }
};

// Written out here on their own, apart from the generator, so that a fault in
// either shows.
std::string underscores(std::string name) {
  // Turns an identifier tail such as set-dock-visibility into the command name
  // set_dock_visibility.
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// Holds only when the identifier starts with allow- or deny-, the remainder with dashes replaced
// is the single command on the matching side, the other side is empty, and summary, scopes,
// platforms and revision are all absent. For example, deny-emit-to must give deny_commands
// {emit_to} and empty allow_commands.
bool by_rule(const PermissionEntry& e) {
  const bool allow = e.identifier.starts_with("allow-");
  const bool deny = e.identifier.starts_with("deny-");
  if (!allow && !deny) return false;
  // 6 and 5 are the lengths of the prefixes allow- and deny-.
  const Names command{underscores(e.identifier.substr(allow ? 6 : 5))};
  return e.allow_commands == (allow ? command : Names{}) && e.deny_commands == (deny ? command : Names{}) &&
         !e.summary && !e.scope_allow && !e.scope_deny && !e.platforms && !e.revision;
}

TEST_F(Catalogue, FourteenManifestsInByteWiseKeyOrder) {
  Names keys;
  // Byte-wise order puts core before core:app because a prefix sorts first, and every core key
  // before deep-link because 'c' sorts before 'd'.
  for (const auto& [key, m] : catalogue) keys.push_back(key);
  EXPECT_EQ(keys, (Names{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                         "core:resources", "core:tray", "core:webview", "core:window", "deep-link", "dialog",
                         "opener", "updater"}));
  // The link receiver's manifest sits under the name it registers itself by.
  EXPECT_TRUE(catalogue.contains(std::string(LinkReceiver{}.name())));
}

TEST_F(Catalogue, PermissionAndDefaultSetCountsPerManifest) {
  struct Row {
    const char* key;
    std::size_t permissions;
    std::size_t default_members;
  };
  // The permission column sums to 363, the total checked below. core has no permissions of its
  // own, only a default set naming the others.
  const Row rows[] = {
      {"core", 0, 9},         {"core:app", 32, 8},      {"core:event", 8, 4},   {"core:image", 10, 5},
      {"core:menu", 44, 22},  {"core:path", 16, 8},     {"core:resources", 2, 1}, {"core:tray", 24, 12},
      {"core:webview", 36, 4}, {"core:window", 158, 28}, {"deep-link", 8, 1},    {"dialog", 10, 3},
      {"opener", 7, 3},       {"updater", 8, 4},
  };
  std::size_t total = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    const auto& m = manifest(row.key);
    EXPECT_EQ(m.permissions.size(), row.permissions);
    // Every manifest, core included, must carry a default set; the dereferences in later tests
    // depend on this.
    ASSERT_TRUE(m.default_set.has_value());
    EXPECT_EQ(m.default_set->members.size(), row.default_members);
    total += m.permissions.size();
  }
  EXPECT_EQ(total, 363u);
}

TEST_F(Catalogue, DefaultSetsKeepTheirListedOrder) {
  // Members are compared as whole vectors, so the order written here is the order the catalogue
  // must keep.
  const std::pair<const char*, Names> sets[] = {
      {"core", {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                "core:tray:default"}},
      {"core:app", {"allow-version", "allow-name", "allow-quarn-version", "allow-identifier", "allow-bundle-type",
                    "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
      {"core:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:path", {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname",
                     "allow-extname", "allow-basename", "allow-is-absolute"}},
      {"core:resources", {"allow-close"}},
      {"core:tray", {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
                     "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
                     "allow-set-icon-as-template", "allow-set-icon-with-as-template",
                     "allow-set-show-menu-on-left-click"}},
      {"core:webview", {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                        "allow-internal-toggle-devtools"}},
      {"deep-link", {"allow-get-current"}},
      {"dialog", {"allow-message", "allow-save", "allow-open"}},
      {"opener", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
      {"updater", {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
  };
  for (const auto& [key, members] : sets) {
    SCOPED_TRACE(key);
    const auto& set = *manifest(key).default_set;
    EXPECT_EQ(set.identifier, "default");
    EXPECT_EQ(set.summary, "");
    EXPECT_EQ(set.members, members);
  }
  // The window and menu sets are too long to write out, so only their counts and sampled positions
  // are pinned.
  const auto& window = manifest("core:window").default_set->members;
  ASSERT_EQ(window.size(), 28u);
  EXPECT_EQ(window[0], "allow-get-all-windows");
  EXPECT_EQ(window[1], "allow-scale-factor");
  EXPECT_EQ(window[17], "allow-title");
  EXPECT_EQ(window[27], "allow-internal-toggle-maximize");
  const auto& menu = manifest("core:menu").default_set->members;
  ASSERT_EQ(menu.size(), 22u);
  EXPECT_EQ(menu.front(), "allow-new");
  EXPECT_EQ(menu[17], "allow-set-as-windows-menu-for-nsapp");
  EXPECT_EQ(menu.back(), "allow-set-icon");
}

TEST_F(Catalogue, DefaultSetMembersNameAllowPermissionsOfTheirOwnManifest) {
  for (const auto& [key, m] : catalogue) {
    // core is skipped because its members name other manifests' default sets, not permissions of
    // its own.
    if (key == "core") continue;
    for (const auto& member : m.default_set->members) {
      EXPECT_TRUE(member.starts_with("allow-")) << key << " " << member;
      EXPECT_TRUE(m.permissions.contains(member)) << key << " " << member;
    }
  }
  // "core" names the default set of each of the nine other core manifests.
  Names referred;
  for (const auto& member : manifest("core").default_set->members) {
    ASSERT_TRUE(member.ends_with(":default")) << member;
    // Removing the 8-character suffix :default turns core:path:default into the key core:path.
    referred.push_back(member.substr(0, member.size() - 8));
  }
  // Sorting makes this a set comparison; core_keys comes out of the catalogue already in byte-wise
  // order.
  std::sort(referred.begin(), referred.end());
  Names core_keys;
  for (const auto& [key, m] : catalogue)
    if (key.starts_with("core:")) core_keys.push_back(key);
  EXPECT_EQ(referred, core_keys);
}

TEST_F(Catalogue, StoredOrderIsByteWise) {
  // Pairs (earlier, later) within one manifest: a prefix comes first and "-"
  // sorts before every letter.
  const std::tuple<const char*, const char*, const char*> pairs[] = {
      {"core:menu", "allow-remove", "allow-remove-at"},
      {"core:menu", "allow-set-text", "allow-text"},
      {"core:path", "allow-resolve", "allow-resolve-directory"},
      {"core:tray", "allow-set-icon", "allow-set-icon-as-template"},
      {"core:tray", "allow-set-icon-as-template", "allow-set-icon-with-as-template"},
      {"core:webview", "allow-create-webview", "allow-create-webview-window"},
      {"core:window", "allow-set-max-size", "allow-set-maximizable"},
      {"core:window", "allow-set-min-size", "allow-set-minimizable"},
      {"core:window", "allow-set-focus", "allow-set-focusable"},
      {"core:window", "allow-set-fullscreen", "allow-set-fullscreen-on-monitor"},
      {"core:window", "allow-set-size", "allow-set-size-constraints"},
      {"core:window", "allow-set-title", "allow-set-title-bar-style"},
      {"updater", "allow-download", "allow-download-and-install"},
      {"updater", "allow-download-and-install", "allow-install"},
      {"opener", "allow-open-path", "allow-open-url"},
  };
  // A distance of exactly one means no identifier sits between the pair. For example,
  // allow-set-max-size directly precedes allow-set-maximizable because '-' sorts before 'i'.
  for (const auto& [key, earlier, later] : pairs) {
    Names ids = identifiers(key);
    auto a = std::find(ids.begin(), ids.end(), earlier);
    auto b = std::find(ids.begin(), ids.end(), later);
    ASSERT_NE(a, ids.end()) << earlier;
    ASSERT_NE(b, ids.end()) << later;
    EXPECT_EQ(b - a, 1) << key << ": " << earlier << " directly before " << later;
  }
  // The byte-wise first identifier in core:app is allow-app-hide.
  EXPECT_EQ(identifiers("core:app").front(), "allow-app-hide");
  EXPECT_EQ(identifiers("core:resources"), (Names{"allow-close", "deny-close"}));
  EXPECT_EQ(identifiers("deep-link"), (Names{"allow-get-current", "allow-is-registered", "allow-register",
                                             "allow-unregister", "deny-get-current", "deny-is-registered",
                                             "deny-register", "deny-unregister"}));
  EXPECT_EQ(identifiers("dialog"), (Names{"allow-ask", "allow-confirm", "allow-message", "allow-open", "allow-save",
                                          "deny-ask", "deny-confirm", "deny-message", "deny-open", "deny-save"}));
  EXPECT_EQ(identifiers("opener"), (Names{"allow-default-urls", "allow-open-path", "allow-open-url",
                                          "allow-reveal-item-in-dir", "deny-open-path", "deny-open-url",
                                          "deny-reveal-item-in-dir"}));
}

TEST_F(Catalogue, CoreManifestsPairEveryAllowWithADenyInTheSameOrder) {
  for (const auto& [key, m] : catalogue) {
    // This takes core and every core: manifest; core has no permissions, so for it the loop checks
    // nothing.
    if (!key.starts_with("core")) continue;
    Names allowed, denied;
    bool deny_seen = false;
    for (const auto& [id, e] : m.permissions) {
      // A fatal stop at the first entry that breaks the rule, because the [0] lookups below assume
      // exactly one command.
      ASSERT_TRUE(by_rule(e)) << id;
      if (id.starts_with("allow-")) {
        // Once a deny entry has been seen, no allow may follow, so all allows precede all denies.
        EXPECT_FALSE(deny_seen) << key << ": " << id << " after a deny permission";
        allowed.push_back(e.allow_commands[0]);
      } else {
        deny_seen = true;
        denied.push_back(e.deny_commands[0]);
      }
    }
    // Equal lists mean each allowed command has a deny entry for the same command at the same
    // position.
    EXPECT_EQ(allowed, denied) << key;
  }
  // The 158 window permissions split evenly into 79 allow and deny pairs.
  EXPECT_EQ(manifest("core:window").permissions.size() / 2, 79u);
}

TEST_F(Catalogue, TheNamingRuleHoldsForAllButFive) {
  Names exceptions;
  std::size_t following = 0;
  for (const auto& [key, m] : catalogue) {
    for (const auto& [id, e] : m.permissions) {
      // Each entry's own identifier must equal the key it is stored under.
      EXPECT_EQ(e.identifier, id);
      if (by_rule(e))
        ++following;
      else
        exceptions.push_back(key + "/" + id);
    }
  }
  // 358 plus the five exceptions gives the 363 permissions counted per manifest above.
  EXPECT_EQ(following, 358u);
  EXPECT_EQ(exceptions, (Names{"dialog/allow-ask", "dialog/allow-confirm", "dialog/deny-ask", "dialog/deny-confirm",
                               "opener/allow-default-urls"}));

  // Examples where the rule must replace every "-", and a one-word name.
  const std::tuple<const char*, const char*, const char*> samples[] = {
      {"core:app", "allow-fetch-data-store-identifiers", "fetch_data_store_identifiers"},
      {"core:app", "allow-set-dock-visibility", "set_dock_visibility"},
      {"core:event", "deny-emit-to", "emit_to"},
      {"core:menu", "deny-set-as-windows-menu-for-nsapp", "set_as_windows_menu_for_nsapp"},
      {"core:tray", "deny-set-show-menu-on-left-click", "set_show_menu_on_left_click"},
      {"core:path", "allow-is-absolute", "is_absolute"},
      {"core:image", "allow-new", "new"},
      {"core:window", "allow-set-visible-on-all-workspaces", "set_visible_on_all_workspaces"},
      {"core:window", "deny-set-ignore-cursor-events", "set_ignore_cursor_events"},
      {"core:window", "allow-internal-toggle-maximize", "internal_toggle_maximize"},
      {"core:window", "allow-toggle-maximize", "toggle_maximize"},
      {"core:window", "allow-show", "show"},
      {"opener", "allow-reveal-item-in-dir", "reveal_item_in_dir"},
      {"updater", "deny-download-and-install", "download_and_install"},
      {"deep-link", "allow-is-registered", "is_registered"},
      {"deep-link", "deny-get-current", "get_current"},
  };
  // Each sample is checked against the stored command lists directly, not through by_rule, so a
  // fault shared by underscores and the generator would still show.
  for (const auto& [key, id, command] : samples) {
    const auto& e = manifest(key).permissions.at(id);
    const bool allow = std::string_view(id).starts_with("allow-");
    EXPECT_EQ(allow ? e.allow_commands : e.deny_commands, Names{command}) << id;
    EXPECT_TRUE((allow ? e.deny_commands : e.allow_commands).empty()) << id;
  }
}

TEST_F(Catalogue, TheFiveExceptionsHaveExactlyTheirListedFields) {
  const auto& dialog = manifest("dialog").permissions;
  const std::tuple<const char*, Names, Names> message_aliases[] = {
      {"allow-ask", {"message"}, {}},
      {"allow-confirm", {"message"}, {}},
      {"deny-ask", {}, {"message"}},
      {"deny-confirm", {}, {"message"}},
  };
  for (const auto& [id, allow, deny] : message_aliases) {
    const auto& e = dialog.at(id);
    // The whole entry is compared, so every field other than the identifier and the two command
    // lists must be empty.
    EXPECT_EQ(e, (PermissionEntry{id, std::nullopt, allow, deny, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt}))
        << id;
  }
  // Nothing in "dialog" names a command "ask" or "confirm": six permissions
  // govern "message".
  int on_message = 0;
  for (const auto& [id, e] : dialog) {
    for (const auto* list : {&e.allow_commands, &e.deny_commands}) {
      for (const auto& c : *list) {
        EXPECT_NE(c, "ask");
        EXPECT_NE(c, "confirm");
        // The comparison adds 1 to the count for each command named message.
        on_message += c == "message";
      }
    }
  }
  // The six are allow-message and deny-message, which follow the rule, plus the four aliases
  // above.
  EXPECT_EQ(on_message, 6);

  const auto& urls = manifest("opener").permissions.at("allow-default-urls");
  EXPECT_EQ(urls.identifier, "allow-default-urls");
  EXPECT_FALSE(urls.summary.has_value());
  EXPECT_TRUE(urls.allow_commands.empty());
  EXPECT_TRUE(urls.deny_commands.empty());
  ASSERT_TRUE(urls.scope_allow.has_value());
  // Each expected scope is a JSON object with a single url key holding one pattern.
  std::vector<nlohmann::json> expected;
  for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"})
    expected.push_back(nlohmann::json{{"url", pattern}});
  EXPECT_EQ(*urls.scope_allow, expected);
  for (const auto& scope : *urls.scope_allow) {
    EXPECT_EQ(scope.size(), 1u);
    EXPECT_TRUE(scope.at("url").is_string());
  }
  EXPECT_FALSE(urls.scope_deny.has_value());
  EXPECT_FALSE(urls.platforms.has_value());
  EXPECT_FALSE(urls.revision.has_value());
  // Having no deny counterpart is why opener holds an odd count of 7 permissions.
  EXPECT_FALSE(manifest("opener").permissions.contains("deny-default-urls"));
}

TEST_F(Catalogue, OnlyOneEntryCarriesScopesAndNoManifestHasGroupsOrSchema) {
  int with_scope = 0;
  for (const auto& [key, m] : catalogue) {
    EXPECT_TRUE(m.groups.empty()) << key;
    EXPECT_FALSE(m.scope_schema.has_value()) << key;
    for (const auto& [id, e] : m.permissions) {
      with_scope += e.scope_allow.has_value();
      EXPECT_FALSE(e.summary.has_value()) << id;
      EXPECT_FALSE(e.scope_deny.has_value()) << id;
      EXPECT_FALSE(e.platforms.has_value()) << id;
      EXPECT_FALSE(e.revision.has_value()) << id;
    }
  }
  // The single entry with a scope is opener's allow-default-urls, checked in detail above.
  EXPECT_EQ(with_scope, 1);
  EXPECT_TRUE(record.grants.empty());
}

TEST_F(Catalogue, CompiledCatalogueEqualsTheManifestFiles) {
  // The manifest files are read from the config directory at run time, so the compiled-in
  // catalogue and the files on disk are checked against each other.
  auto loaded = tools::load_permission_manifests(MURRAVINE_CONFIG_DIR "/permissions");
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  // operator== compares the whole structures; with EXPECT_TRUE a mismatch reports only false, not
  // which manifest differs.
  EXPECT_TRUE(*loaded == catalogue);
}

}  // namespace
}  // namespace murravine::context
