#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>

#include "install_fixture.h"
#include "platform/self_updater/package_verify.h"
#include "private_mounts.h"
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

// Without permission the administrator helper does the replacement. It gets
// the unpacked tree and the bundle, each as its own argument. Here the real
// helper runs without pkexec, which only works for root.
TEST_F(SwapTest, PermissionFailureRunsTheAdministratorHelper) {
  if (geteuid() != 0) GTEST_SKIP() << "the administrator helper runs only as root";
  std::vector<std::string> seen;
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = [](const fs::path&, const fs::path&) { return err(EACCES); };
    c.install.admin_helper = MURRAVINE_INSTALL_HELPER_PROGRAM;
    c.install.run_privileged = [&](const std::vector<std::string>& argv) {
      seen = argv;
      return run_directly(argv);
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
  if (geteuid() != 0) GTEST_SKIP() << "the administrator helper runs only as root";
  int runs = 0;
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = [](const fs::path&, const fs::path&) { return err(EXDEV); };
    c.install.move = [](const fs::path&, const fs::path&) { return err(EPERM); };
    c.install.admin_helper = MURRAVINE_INSTALL_HELPER_PROGRAM;
    c.install.run_privileged = [&](const std::vector<std::string>& argv) {
      ++runs;
      return run_directly(argv);
    };
  });
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(test::snapshot(bundle_), new_tree());
}

TEST_F(SwapTest, DismissedPasswordPromptLeavesTheOldBundle) {
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = [](const fs::path&, const fs::path&) { return err(EPERM); };
    c.install.run_privileged = [](const std::vector<std::string>&) {
      return PrivilegedRun{126, ""};
    };
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Failed to move the new app into place");
  expect_untouched();
}

TEST_F(SwapTest, HelperThatCouldNotRestoreNamesWhereTheOldBundleIs) {
  const fs::path left_at = apps_ / "murravine-previous-AbC123" / "Murravine.app";
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = [](const fs::path&, const fs::path&) { return err(EPERM); };
    c.install.run_privileged = [&](const std::vector<std::string>& argv) {
      // As the helper's fallback would leave it: old bundle aside, nothing
      // in place, and where it lies on the helper's output.
      fs::create_directories(left_at.parent_path());
      move_path(argv[2], left_at);
      return PrivilegedRun{2, left_at.string() + "\n"};
    };
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(),
            "failed to install the update and to restore the previous app, which was left at " +
                left_at.string());
  EXPECT_EQ(test::snapshot(left_at), old_tree_);
}

// A system-wide install: the bundle's directory is not the user's to write,
// and the temporary directory lies on another file system (a tmpfs /tmp).
// The package is unpacked where the user may write, and then the
// administrator is asked; nothing is tried beside the bundle first.
TEST_F(SwapTest, UnwritableBundleDirectoryUnpacksInTempAndAsksTheAdministrator) {
  const std::string package = test::make_tar(test::bundle_entries(new_files()));
  auto verified = verify_package(DownloadedPackage{package},
                                 offer("https://www.murravine.app/p.tar.gz", sign(package)));
  ASSERT_TRUE(verified.has_value()) << verified.error();
  const fs::path tmp = root_ / "tmpfs";
  fs::create_directories(tmp);
  UpdaterConfig c = config();
  c.install.temp_root = tmp;
  const auto result = test::in_private_mounts([&]() -> std::string {
    if (auto failed = test::mount_tmpfs(tmp, 4 << 20); !failed.empty()) return failed;
    // Read-only for everyone, root of the namespace included, as the
    // administrator's directory is for the user.
    if (mount(apps_.c_str(), apps_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, apps_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return std::string("cannot make the bundle's directory read-only");
    }
    std::string asked;
    c.install.run_privileged = [&](const std::vector<std::string>& argv) {
      asked = std::to_string(argv.size()) + " " + argv[2] + " " +
              fs::path(argv[1]).parent_path().string() + " " +
              (test::snapshot(argv[1]) == new_tree() ? "unpacked" : "not unpacked");
      return PrivilegedRun{126, ""};  // the password prompt was dismissed
    };
    const auto r = Updater::create(c)->install_verified(std::move(*verified));
    return asked + "\n" + (r ? std::string("installed") : r.error()) + "\n" +
           (test::snapshot(bundle_) == old_tree_ ? "old bundle kept" : "old bundle changed") +
           "\n" + (fs::is_empty(tmp) ? "temp empty" : "temp not empty");
  });
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, "3 " + bundle_.string() + " " + tmp.string() + " unpacked\n" +
                         "Failed to move the new app into place\n" + "old bundle kept\n" +
                         "temp empty");
}

}  // namespace
}  // namespace murravine::self_updater
