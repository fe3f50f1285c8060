#include <gtest/gtest.h>

#include <cerrno>

#include "install_fixture.h"
#include "platform/self_updater/fs_ops.h"
#include "platform/self_updater/privileged_runner.h"

namespace murravine::self_updater {
namespace {

namespace fs = std::filesystem;

std::error_code err(int e) { return {e, std::generic_category()}; }

class SwapTest : public InstallFixture {
 protected:
  // Installs the standard new package with `tweak` applied to the config.
  std::expected<void, std::string> install_with(const std::function<void(UpdaterConfig&)>& tweak) {
    const std::string package = test::make_tar(test::bundle_entries(new_files()));
    UpdaterConfig c = config();
    tweak(c);
    return Updater::create(c)->install(offer(publish("p.tar.gz", package), sign(package)));
  }
  // The single "murravine-previous-XXXXXX" directory in the temporary root.
  fs::path previous_dir() const {
    for (const auto& e : fs::directory_iterator(temp_root_)) {
      if (e.path().filename().string().starts_with("murravine-previous-")) return e.path();
    }
    return {};
  }
};

TEST_F(SwapTest, WithoutExchangeTheBundleIsMovedAsideAndReplaced) {
  int exchanges = 0;
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = [&](const fs::path&, const fs::path&) {
      ++exchanges;
      return err(EINVAL);  // a file system without RENAME_EXCHANGE
    };
  });
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(exchanges, 1);
  EXPECT_EQ(test::snapshot(bundle_), new_tree());
  EXPECT_TRUE(temp_root_entries().empty());
}

TEST_F(SwapTest, FailedMoveInPutsTheOldBundleBack) {
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = [](const fs::path&, const fs::path&) { return err(EXDEV); };
    c.install.move = [this](const fs::path& from, const fs::path& to) {
      if (to == bundle_ && from.filename() != "Murravine.app") return err(EIO);  // the move in
      return move_path(from, to);
    };
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().rfind("cannot move " + temp_root_.string() + "/murravine-update-", 0), 0u)
      << r.error();
  EXPECT_NE(r.error().find(" to " + bundle_.string() + ": Input/output error"), std::string::npos);
  expect_untouched();
}

TEST_F(SwapTest, FailedRestoreNamesWhereTheOldBundleWasLeft) {
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = [](const fs::path&, const fs::path&) { return err(EXDEV); };
    c.install.move = [this](const fs::path& from, const fs::path& to) {
      if (to == bundle_) return err(EIO);  // neither the move in nor the move back
      return move_path(from, to);
    };
  });
  ASSERT_FALSE(r.has_value());
  const fs::path left_at = previous_dir() / "Murravine.app";
  EXPECT_EQ(r.error(),
            "failed to install the update and to restore the previous app, which was left at " +
                left_at.string());
  // The old bundle is kept, whole, where the text says.
  EXPECT_FALSE(fs::exists(bundle_));
  EXPECT_EQ(test::snapshot(left_at), old_tree_);
}

TEST_F(SwapTest, FailedMoveAsideChangesNothing) {
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = [](const fs::path&, const fs::path&) { return err(EXDEV); };
    c.install.move = [](const fs::path&, const fs::path&) { return err(EBUSY); };
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().rfind("cannot move " + bundle_.string() + " to ", 0), 0u) << r.error();
  EXPECT_NE(r.error().find(": Device or resource busy"), std::string::npos);
  expect_untouched();
}

// Without permission the administrator helper does the replacement. Here it
// runs as the test user instead of through pkexec, which is the same script
// with the same arguments.
TEST_F(SwapTest, PermissionFailureRunsTheAdministratorHelper) {
  std::vector<std::string> seen;
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = [](const fs::path&, const fs::path&) { return err(EACCES); };
    c.install.admin_helper = MURRAVINE_INSTALL_HELPER_PROGRAM;
    c.install.run_privileged = [&](const std::vector<std::string>& argv) {
      seen = argv;
      return run_directly(argv).status;
    };
  });
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], MURRAVINE_INSTALL_HELPER_PROGRAM);
  EXPECT_TRUE(seen[1].starts_with(temp_root_.string() + "/murravine-update-")) << seen[1];
  EXPECT_EQ(seen[2], bundle_.string());
  EXPECT_EQ(test::snapshot(bundle_), new_tree());
  EXPECT_TRUE(temp_root_entries().empty());
}

TEST_F(SwapTest, PermissionFailureOfTheFirstMoveRunsTheHelperToo) {
  int runs = 0;
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = [](const fs::path&, const fs::path&) { return err(EXDEV); };
    c.install.move = [](const fs::path&, const fs::path&) { return err(EPERM); };
    c.install.admin_helper = MURRAVINE_INSTALL_HELPER_PROGRAM;
    c.install.run_privileged = [&](const std::vector<std::string>& argv) {
      ++runs;
      return run_directly(argv).status;
    };
  });
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(test::snapshot(bundle_), new_tree());
}

TEST_F(SwapTest, DismissedPasswordPromptLeavesTheOldBundle) {
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = [](const fs::path&, const fs::path&) { return err(EPERM); };
    c.install.run_privileged = [](const std::vector<std::string>&) { return 126; };
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Failed to move the new app into place");
  expect_untouched();
}

TEST_F(SwapTest, HelperThatCouldNotRestoreNamesWhereTheOldBundleIs) {
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = [](const fs::path&, const fs::path&) { return err(EPERM); };
    c.install.run_privileged = [this](const std::vector<std::string>& argv) {
      // As the helper's fallback would leave it: old bundle aside, nothing in place.
      move_path(argv[2], previous_dir() / "Murravine.app");
      return 2;
    };
  });
  ASSERT_FALSE(r.has_value());
  const fs::path left_at = previous_dir() / "Murravine.app";
  EXPECT_EQ(r.error(),
            "failed to install the update and to restore the previous app, which was left at " +
                left_at.string());
  EXPECT_EQ(test::snapshot(left_at), old_tree_);
}

}  // namespace
}  // namespace murravine::self_updater
