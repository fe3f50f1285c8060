/*
 * Implements the install test fixture: a bundle of old files written fresh for each test, keys
 * made once per suite, and helpers that serve, sign and offer packages to an Updater. config()
 * ties these together. It points the updater at the fixture's bundle and temp root, trusts the
 * test CA, fails any privileged run and records reported stages into stages_. expect_untouched
 * then checks what a failed install must leave as it was: the bundle's tree, an empty temp root
 * and nothing beside the bundle.
 */
#include "install_fixture.h"

#include <chrono>

#include "platform/base64/base64.h"
#include "test_key.h"

namespace murravine::self_updater {

using namespace std::chrono_literals;

// Shared by all tests of the suite; SetUpTestSuite allocates them and TearDownTestSuite frees
// them.
test::KeyPair* InstallFixture::signer_ = nullptr;
test::KeyPair* InstallFixture::other_ = nullptr;
test::TempDir* InstallFixture::keys_dir_ = nullptr;

void InstallFixture::SetUpTestSuite() {
  // Returns early when the keys already exist, so a second call does not create new ones and leak
  // the old.
  if (keys_dir_) return;
  keys_dir_ = new test::TempDir("updater-keys");
  // The build's test key, which the test-key administrator helper trusts.
  signer_ = new test::KeyPair(test::build_test_key());
  // A second pair, made in keys_dir_, which config() does not trust.
  other_ = new test::KeyPair(test::make_key_pair(keys_dir_->path(), "other"));
}

void InstallFixture::TearDownTestSuite() {
  delete signer_;
  delete other_;
  delete keys_dir_;
  // Reset to null so that a later SetUpTestSuite builds them again instead of skipping on freed
  // pointers.
  signer_ = other_ = nullptr;
  keys_dir_ = nullptr;
}

std::vector<test::TarEntry> InstallFixture::old_files() {
  return {test::file("Contents/MacOS/murravine", "old binary", 0755),
          test::file("Contents/Info.plist", test::info_plist("0.9.0")),
          test::file("Contents/Resources/old-only.txt", "gone after the update")};
}

std::vector<test::TarEntry> InstallFixture::new_files() {
  return {test::file("Contents/MacOS/murravine", "new binary", 0755),
          // Set-id bits from a package are never kept.
          test::file("Contents/MacOS/helper", "helper", 04755),
          test::file("Contents/Info.plist", "new plist"),
          test::file("Contents/Resources/icon.png", std::string("\x89PNG\r\n\x1a\n", 8)),
          test::symlink("Contents/Frameworks/Current", "../Resources"),
          test::hardlink("Contents/Resources/icon-copy.png", "Contents/Resources/icon.png")};
}

// The tree new_files must produce. The helper's 04755 comes out as 0755, Info.plist, given no
// mode, is 0644, and the hard link appears as a second regular file with the same content.
test::Tree InstallFixture::new_tree() {
  const std::string png("\x89PNG\r\n\x1a\n", 8);
  return {{"Contents", "dir 755"},
          {"Contents/MacOS", "dir 755"},
          {"Contents/MacOS/murravine", test::describe_file(0755, "new binary")},
          {"Contents/MacOS/helper", test::describe_file(0755, "helper")},
          {"Contents/Info.plist", test::describe_file(0644, "new plist")},
          {"Contents/Resources", "dir 755"},
          {"Contents/Resources/icon.png", test::describe_file(0644, png)},
          {"Contents/Resources/icon-copy.png", test::describe_file(0644, png)},
          {"Contents/Frameworks", "dir 755"},
          {"Contents/Frameworks/Current", "link ../Resources"}};
}

void InstallFixture::SetUp() {
  std::filesystem::create_directories(temp_root_);
  std::filesystem::create_directories(bundle_);
  // Each mode is set explicitly after writing, so the snapshot does not depend on the umask.
  for (const auto& f : old_files()) {
    test::write_file(bundle_ / f.path, f.content);
    std::filesystem::permissions(bundle_ / f.path, static_cast<std::filesystem::perms>(f.mode));
  }
  // The reference that expect_untouched compares the bundle with.
  old_tree_ = test::snapshot(bundle_);
  test::server_world().server.clear_requests();
}

std::string InstallFixture::publish(const std::string& name, const std::string& bytes,
                                    const std::string& mode) {
  const auto file = root_ / ("served-" + name);
  test::write_file(file, bytes);
  auto& server = test::server_world().server;
  server.set_routes({{"/" + name, {{"body_file", file.string()}, {"mode", mode}}}});
  return server.url("/" + name);
}

std::string InstallFixture::sign(const std::string& bytes, const std::string& trusted_comment,
                                 const test::KeyPair& key, bool legacy) {
  // Every call writes the same file, so it holds only the latest signed bytes. The result is
  // Base64 of the tool's signature, the form an offer carries.
  const auto file = root_ / "to-sign.tar.gz";
  test::write_file(file, bytes);
  return base64::encode(test::sign_file(key, file, trusted_comment, legacy));
}

minisign::PublicKey InstallFixture::pubkey(const test::KeyPair& key) {
  // Goes through Base64 and decode_public_key, as the settings do; value() throws if the key does
  // not decode.
  return decode_public_key(base64::encode(key.public_key_text)).value();
}

UpdateOffer InstallFixture::offer(const std::string& url, const std::string& signature) const {
  UpdateOffer o;
  // Newer than the 0.1.2 that config() gives as the current version.
  o.version = "1.0.0";
  o.download_url = url;
  o.signature = signature;
  return o;
}

UpdaterConfig InstallFixture::config() const {
  UpdaterConfig c;
  c.pubkey = pubkey(*signer_);
  c.require_signed_version = true;
  c.current_version = semver::Version::parse("0.1.2").value();
  c.os = "linux";
  c.arch = "x86_64";
  c.http.ca_file = test::server_world().ca.ca_cert;
  c.http.connect_timeout = 5000ms;
  c.http.stall_timeout = 5000ms;
  c.install.bundle = bundle_;
  c.install.temp_root = temp_root_;
  c.install.executable_name = "murravine";
  // The fixture's bundle stands for the system-wide one.
  c.install.admin_bundle = bundle_;
  // No test may reach pkexec.
  c.install.run_privileged = [](const std::vector<std::string>&) {
    ADD_FAILURE() << "the administrator helper was run";
    return PrivilegedRun{1, ""};
  };
  // config() is const, yet the stage callback must append to stages_. The pointer is captured, so
  // the fixture must outlive every Updater built from this config.
  auto* stages = const_cast<std::vector<std::string>*>(&stages_);
  c.install.on_stage = [stages](std::string_view s) {
    // Stages reported as "entry" are left out of stages_.
    if (s != "entry") stages->emplace_back(s);
  };
  return c;
}

std::vector<std::string> InstallFixture::temp_root_entries() const {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(temp_root_)) {
    out.push_back(e.path().filename().string());
  }
  return out;
}

void InstallFixture::expect_untouched() const {
  EXPECT_EQ(test::snapshot(bundle_), old_tree_);
  // A failed install must leave no temporary directory behind, and Applications must hold the
  // bundle alone, with nothing renamed beside it.
  EXPECT_TRUE(temp_root_entries().empty());
  std::vector<std::string> apps;
  for (const auto& e : std::filesystem::directory_iterator(apps_)) {
    apps.push_back(e.path().filename().string());
  }
  EXPECT_EQ(apps, std::vector<std::string>{"Murravine.app"});
}

}  // namespace murravine::self_updater
