#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "install_fixture.h"
#include "platform/self_updater/package_verify.h"
#include "private_mounts.h"
#include "platform/self_updater/fs_ops.h"
#include "test_key.h"
#include "platform/self_updater/privileged_runner.h"

namespace murravine::self_updater {
namespace {

namespace fs = std::filesystem;

class SwapTest : public InstallFixture {
 protected:
  // Installs the standard new package with `tweak` applied to the config.
  std::expected<void, std::string> install_with(const std::function<void(UpdaterConfig&)>& tweak) {
    const std::string package = test::make_tar(test::bundle_entries(new_files()));
    UpdaterConfig c = config();
    tweak(c);
    return Updater(c).install(offer(publish("p.tar.gz", package), sign(package)));
  }
  // The single "Murravine.app.old-XXXXXX" beside the bundle.
  fs::path kept_bundle() const {
    for (const auto& e : fs::directory_iterator(apps_)) {
      if (e.path().filename().string().starts_with("Murravine.app.old-")) return e.path();
    }
    return {};
  }
  static int real_move(int from_dir, const char* from, int to_dir, const char* to) {
    return renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
  }
  // A file system without RENAME_EXCHANGE.
  static int no_exchange(int, const char*, int, const char*) { return EINVAL; }
  // Runs the test-key helper as pkexec would, as root, on the fixture's
  // directory of apps standing for the system-wide one.
  PrivilegedRun run_helper_as_root(const std::vector<std::string>& argv) {
    const std::vector<std::string> args(argv.begin() + 1, argv.end());
    auto run = test::run_testkey_helper(args, apps_);
    if (!run) {
      ADD_FAILURE() << run.error();
      return {};
    }
    EXPECT_EQ(run->err, "");
    return PrivilegedRun{run->status, run->out};
  }
};

TEST_F(SwapTest, WithoutExchangeTheBundleIsMovedAsideAndReplaced) {
  int exchanges = 0;
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = [&](int, const char*, int, const char*) {
      ++exchanges;
      return EINVAL;
    };
  });
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(exchanges, 1);
  EXPECT_EQ(test::snapshot(bundle_), new_tree());
  EXPECT_TRUE(temp_root_entries().empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(apps_), {}), 1);
}

TEST_F(SwapTest, FailedMoveInPutsTheOldBundleBack) {
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = no_exchange;
    c.install.move = [](int from_dir, const char* from, int to_dir, const char* to) {
      if (std::string_view(from).starts_with("murravine-update-")) return EIO;  // the move in
      return real_move(from_dir, from, to_dir, to);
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
    c.install.exchange = no_exchange;
    c.install.move = [](int from_dir, const char* from, int to_dir, const char* to) {
      // Neither the move in nor the move back.
      if (std::string_view(to) == "Murravine.app") return EIO;
      return real_move(from_dir, from, to_dir, to);
    };
  });
  ASSERT_FALSE(r.has_value());
  const fs::path left_at = kept_bundle();
  ASSERT_FALSE(left_at.empty());
  EXPECT_EQ(r.error(),
            "failed to install the update and to restore the previous app, which was left at " +
                left_at.string());
  // The old bundle is kept, whole, where the text says, and the next
  // install's clean-up leaves it alone.
  EXPECT_FALSE(fs::exists(bundle_));
  EXPECT_EQ(test::snapshot(left_at), old_tree_);
  fs::create_directories(bundle_);
  const auto again = install_with([](UpdaterConfig&) {});
  EXPECT_EQ(test::snapshot(left_at), old_tree_);
}

TEST_F(SwapTest, FailedMoveAsideChangesNothing) {
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = no_exchange;
    c.install.move = [](int, const char*, int, const char*) { return EBUSY; };
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().rfind("cannot move " + bundle_.string() + " to ", 0), 0u) << r.error();
  EXPECT_NE(r.error().find(": Device or resource busy"), std::string::npos);
  expect_untouched();
}

// Without permission the administrator helper does the replacement. It gets
// the package, its signature and the offered version, each as its own
// argument, and verifies them again as root. Here the real helper (its
// test-key build) runs without pkexec, which only works for root.
TEST_F(SwapTest, PermissionFailureRunsTheAdministratorHelper) {
  if (geteuid() != 0) GTEST_SKIP() << "the administrator helper runs only as root";
  const std::string package = test::make_tar(test::bundle_entries(new_files()));
  const std::string signature = sign(package);
  std::vector<std::string> seen;
  std::string handed_over;
  UpdaterConfig c = config();
  c.install.exchange = [](int, const char*, int, const char*) { return EACCES; };
  c.install.admin_helper = test::testkey_helper();
  c.install.run_privileged = [&](const std::vector<std::string>& argv) {
    seen = argv;
    handed_over = test::read_file(argv.at(1)) == package ? "package" : "other bytes";
    handed_over += test::read_file(argv.at(2)) == signature ? " and signature" : " and other text";
    return run_helper_as_root(argv);
  };
  const auto r = Updater(c).install(offer(publish("p.tar.gz", package), signature));
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], test::testkey_helper().string());
  EXPECT_TRUE(seen[1].starts_with(temp_root_.string() + "/murravine-update-")) << seen[1];
  EXPECT_EQ(seen[3], "1.0.0");
  EXPECT_EQ(handed_over, "package and signature");
  EXPECT_EQ(test::snapshot(bundle_), new_tree());
  EXPECT_TRUE(temp_root_entries().empty());
}

TEST_F(SwapTest, PermissionFailureOfTheFirstMoveRunsTheHelperToo) {
  if (geteuid() != 0) GTEST_SKIP() << "the administrator helper runs only as root";
  int runs = 0;
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = no_exchange;
    c.install.move = [](int, const char*, int, const char*) { return EPERM; };
    c.install.admin_helper = test::testkey_helper();
    c.install.run_privileged = [&](const std::vector<std::string>& argv) {
      ++runs;
      return run_helper_as_root(argv);
    };
  });
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(test::snapshot(bundle_), new_tree());
}

TEST_F(SwapTest, DismissedPasswordPromptLeavesTheOldBundle) {
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = [](int, const char*, int, const char*) { return EPERM; };
    c.install.run_privileged = [](const std::vector<std::string>&) {
      return PrivilegedRun{126, ""};
    };
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Failed to move the new app into place");
  expect_untouched();
}

TEST_F(SwapTest, HelperThatCouldNotRestoreNamesWhereTheOldBundleIs) {
  const fs::path left_at = apps_ / "Murravine.app.old-AbC123";
  const auto r = install_with([&](UpdaterConfig& c) {
    c.install.exchange = [](int, const char*, int, const char*) { return EPERM; };
    c.install.run_privileged = [&](const std::vector<std::string>&) {
      // As the helper's fallback would leave it: old bundle aside, nothing
      // in place, and where it lies on the helper's output.
      fs::rename(bundle_, left_at);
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
// The user's side verifies the package and hands the administrator the
// package and its signature as files: it unpacks nothing, and tries nothing
// beside the bundle.
TEST_F(SwapTest, UnwritableBundleDirectoryHandsTheSignedPackageToTheAdministrator) {
  const std::string package = test::make_tar(test::bundle_entries(new_files()));
  const std::string signature = sign(package);
  auto verified = updater().verify(DownloadedPackage{package},
                                 offer("https://www.murravine.app/p.tar.gz", signature));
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
      const fs::path files = fs::path(argv.at(1)).parent_path();
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(files)) names.push_back(e.path().filename());
      std::sort(names.begin(), names.end());
      asked = std::to_string(argv.size()) + " " + files.parent_path().string() + " " +
              (test::read_file(argv.at(1)) == package ? "package" : "other bytes") + " " +
              (test::read_file(argv.at(2)) == signature ? "signature" : "other text") + " " +
              argv.at(3) + " " + names.at(0) + "," + names.at(1) + " (" +
              std::to_string(names.size()) + " files)";
      return PrivilegedRun{126, ""};  // the password prompt was dismissed
    };
    const auto r = Updater(c).install_verified(std::move(*verified));
    return asked + "\n" + (r ? std::string("installed") : r.error()) + "\n" +
           (test::snapshot(bundle_) == old_tree_ ? "old bundle kept" : "old bundle changed") +
           "\n" + (fs::is_empty(tmp) ? "temp empty" : "temp not empty");
  });
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, "4 " + tmp.string() + " package signature 1.0.0 package,signature (2 files)\n" +
                         "Failed to move the new app into place\n" + "old bundle kept\n" +
                         "temp empty");
}

// The helper replaces only the system-wide bundle it was built for: a bundle
// elsewhere that the user cannot write is not updated, and nobody is asked.
TEST_F(SwapTest, UnwritableBundleElsewhereIsNotHandedToTheAdministrator) {
  const std::string package = test::make_tar(test::bundle_entries(new_files()));
  auto verified = updater().verify(DownloadedPackage{package},
                                 offer("https://www.murravine.app/p.tar.gz", sign(package)));
  ASSERT_TRUE(verified.has_value()) << verified.error();
  UpdaterConfig c = config();
  c.install.admin_bundle = root_ / "system" / "Murravine.app";
  fs::create_directories(c.install.admin_bundle);
  const auto result = test::in_private_mounts([&]() -> std::string {
    if (mount(apps_.c_str(), apps_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, apps_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return std::string("cannot make the bundle's directory read-only");
    }
    const auto r = Updater(c).install_verified(std::move(*verified));
    return r ? std::string("installed") : r.error();
  });
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, "the app at " + bundle_.string() +
                         " is not yours to change, and the administrator can update only the app "
                         "at " + c.install.admin_bundle.string());
  expect_untouched();
}

}  // namespace
}  // namespace murravine::self_updater
