/*
 * Checks the record that build_app_context derives from the built-in assets. The fixture builds a
 * fresh AppContext for each test, and each test compares its identity, package, plugin, grant and
 * packaging fields against fixed values. Any intended change to the record's contents must
 * therefore be repeated here. A separate test pins the lengths and suffix relations of the
 * deployment constants, and the updater endpoint check below depends on those lengths.
 */
#include "context/record.h"

#include <gtest/gtest.h>

#include <string>

#include "context/deployment.h"

namespace murravine::context {
namespace {

// The record's types are the platform's.
using namespace platform;

class Record : public ::testing::Test {
 protected:
  // gtest constructs the fixture anew for each TEST_F, so no test sees the record as another test
  // left it.
  AppContext record = build_app_context(built_in_assets());
};

TEST_F(Record, IdentityAndPackage) {
  const auto& c = record.configuration;
  EXPECT_EQ(c.product_name, "Murravine");
  EXPECT_EQ(c.version, "0.1.2");
  EXPECT_EQ(c.identifier, "app.murravine.desktop");
  EXPECT_EQ(c.identifier.size(), 21u);
  EXPECT_EQ(c.frontend_dir, "../dist");
  EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.icns",
                                                      "icons/icon.png"}));
  const auto& p = record.package;
  EXPECT_EQ(p.name, c.product_name);
  EXPECT_EQ(p.version.to_string(), "0.1.2");
  // Both the printed form and the structured value are compared, so the two trailing empty values
  // must match as well, not just the three numbers.
  EXPECT_EQ(p.version, (semver::Version{0, 1, 2, {}, {}}));
  EXPECT_EQ(p.authors, "Murravine");
  EXPECT_EQ(p.description, "Murravine for macOS");
  EXPECT_EQ(p.package_name, "murravine-desktop");
}

TEST_F(Record, PluginSettingsHoldExactlyTheLinkReceiverAndTheUpdater) {
  const auto& settings = record.configuration.plugin_settings;
  // This size check is fatal, and with the two zero counts it pins exactly which plugins are
  // present before at() is used below.
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings.count("opener"), 0u);
  EXPECT_EQ(settings.count("dialog"), 0u);
  EXPECT_EQ(settings.at("deep-link").dump(), R"({"desktop":{"schemes":["murravine"]}})");

  const auto& updater = settings.at("updater");
  std::vector<std::string> keys;
  // nlohmann::json's default object type keeps keys sorted, so this checks the set of keys in
  // alphabetical order, not the order in which they were written.
  for (auto& [key, value] : updater.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey", "requireSignedVersion"}));
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
  std::string endpoint = updater.at("endpoints")[0];
  EXPECT_EQ(endpoint, std::string(SITE_ORIGIN) + "/desktop/latest.json");
  // The length follows from SITE_ORIGIN's 25 characters, pinned in the Deployment test, plus the
  // 20 characters of "/desktop/latest.json": 25 + 20 = 45.
  EXPECT_EQ(endpoint.size(), 45u);
  EXPECT_EQ(updater.at("requireSignedVersion"), true);
  std::string pubkey = updater.at("pubkey");
  // 152 symbols with no padding is the Base64 form of a 114-byte key: 114 / 3 = 38 groups, each
  // written as 4 symbols.
  EXPECT_EQ(pubkey.size(), 152u);
  EXPECT_EQ(pubkey.find('='), std::string::npos);
}

TEST_F(Record, NothingIsGrantedAndNothingOptionalIsSet) {
  const auto& c = record.configuration;
  EXPECT_TRUE(c.windows.empty());
  EXPECT_TRUE(c.capabilities.empty());
  EXPECT_FALSE(c.content_security_policy.has_value());
  EXPECT_FALSE(c.dev_content_security_policy.has_value());
  EXPECT_TRUE(c.response_headers.empty());
  EXPECT_FALSE(c.tray_icon.has_value());
  EXPECT_FALSE(c.dev_url.has_value());
  EXPECT_TRUE(record.grants.empty());
  // With an empty grant set, even the updater's own check command is refused.
  EXPECT_FALSE(record.grants.allows("plugin:updater|check"));
  EXPECT_FALSE(record.application_icon.has_value());
  EXPECT_FALSE(record.global_scripts.has_value());
}

TEST_F(Record, PackagingValues) {
  const auto& p = record.configuration.packaging;
  EXPECT_EQ(p.macos_minimum_system_version, "10.13");
  EXPECT_EQ(p.dmg_window_width, 660u);
  EXPECT_EQ(p.dmg_window_height, 400u);
  EXPECT_EQ(p.dmg_app_x, 180);
  EXPECT_EQ(p.dmg_app_y, 170);
  EXPECT_EQ(p.dmg_applications_link_x, 480);
  EXPECT_EQ(p.dmg_applications_link_y, 170);
  EXPECT_EQ(p.linux_package_release, "1");
  EXPECT_EQ(p.ios_minimum_system_version, "15.0");
}

TEST(Deployment, ValuesHaveTheirFixedLengths) {
  EXPECT_EQ(SITE_ORIGIN.size(), 25u);
  EXPECT_EQ(SERVICE_DOMAIN.size(), 13u);
  EXPECT_EQ(PAYMENT_DOMAIN.size(), 10u);
  ASSERT_EQ(ALLOWED_EXTERNAL_HOSTS.size(), 4u);
  EXPECT_EQ(ALLOWED_EXTERNAL_HOSTS[0].size(), 25u);
  EXPECT_EQ(ALLOWED_EXTERNAL_HOSTS[1].size(), 13u);
  EXPECT_EQ(ALLOWED_EXTERNAL_HOSTS[2].size(), 16u);
  EXPECT_EQ(ALLOWED_EXTERNAL_HOSTS[3].size(), 16u);
  // Entries 1 and 2 must be subdomains of PAYMENT_DOMAIN, since the leading dot is part of the
  // test, while entry 3 must not end with it at all.
  EXPECT_TRUE(ALLOWED_EXTERNAL_HOSTS[1].ends_with("." + std::string(PAYMENT_DOMAIN)));
  EXPECT_TRUE(ALLOWED_EXTERNAL_HOSTS[2].ends_with("." + std::string(PAYMENT_DOMAIN)));
  EXPECT_FALSE(ALLOWED_EXTERNAL_HOSTS[3].ends_with(std::string(PAYMENT_DOMAIN)));
  EXPECT_EQ(LINK_SCHEME, "murravine");
}

}  // namespace
}  // namespace murravine::context
