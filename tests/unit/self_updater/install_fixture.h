// A bundle on disk, a signed package for it on the test server, and an
// updater pointed at both.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minisign_tool.h"
#include "package_builder.h"
#include "platform/self_updater/updater.h"
#include "server_world.h"
#include "temp_dir.h"
#include "tree_snapshot.h"

namespace murravine::self_updater {

class InstallFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // The files of the installed (old) and offered (new) bundle.
  static std::vector<test::TarEntry> old_files();
  static std::vector<test::TarEntry> new_files();
  // The tree the new package must produce.
  static test::Tree new_tree();

  // Serves `bytes` at /<name> and returns its URL.
  std::string publish(const std::string& name, const std::string& bytes,
                      const std::string& mode = "normal");
  // Base64 of a minisign signature of `bytes` made by the real tool.
  std::string sign(const std::string& bytes, const std::string& trusted_comment,
                   const test::KeyPair& key, bool legacy = false);
  std::string sign(const std::string& bytes) {
    return sign(bytes, "timestamp:1700000000\tfile:Murravine.tar.gz\tversion:1.0.0", *signer_);
  }
  // The key as the application's settings decode it.
  static minisign::PublicKey pubkey(const test::KeyPair& key);

  // An offer for version 1.0.0 of the package at `url`.
  UpdateOffer offer(const std::string& url, const std::string& signature) const;
  UpdaterConfig config() const;
  Updater updater() const { return Updater(config()); }

  // The bundle is as it was and no temporary directory is left.
  void expect_untouched() const;
  std::vector<std::string> temp_root_entries() const;

  static test::KeyPair* signer_;
  static test::KeyPair* other_;
  static test::TempDir* keys_dir_;

  test::TempDir root_{"updater-install"};
  std::filesystem::path apps_ = root_ / "Applications";
  std::filesystem::path bundle_ = apps_ / "Murravine.app";
  std::filesystem::path temp_root_ = root_ / "tmp";
  test::Tree old_tree_;
  std::vector<std::string> stages_;
};

}  // namespace murravine::self_updater
