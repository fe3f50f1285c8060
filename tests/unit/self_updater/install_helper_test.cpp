// The administrator helper, run for real: the test-key build of
// murravine-install-update as root (in a user namespace) on a package and a
// signature that another user id handed over.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "minisign_tool.h"
#include "package_builder.h"
#include "platform/base64/base64.h"
#include "platform/self_updater/install_helper/install_helper.h"
#include "private_mounts.h"
#include "temp_dir.h"
#include "test_key.h"
#include "tree_snapshot.h"

namespace murravine::self_updater {
namespace {

namespace fs = std::filesystem;

// The user who asked for the update: neither root nor the owner of anything else.
constexpr uid_t kUser = 4242;

std::string bytes(std::size_t n) {
  std::string out(n, '\0');
  unsigned x = 12345;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return out;
}

// An entry of the package and what the installed copy must have of it.
struct Entry {
  test::TarEntry tar;
  unsigned installed_mode;  // 0 for links
};

// A package as a release could make it: group/other write, set-id bits, a
// private file, a link inside, and a file larger than one copy chunk.
const std::vector<Entry>& package_entries() {
  static const std::vector<Entry> entries = {
      {test::directory("Contents"), 0755},
      {test::directory("Contents/MacOS", 0775), 0755},
      {test::file("Contents/MacOS/murravine", "new binary", 0755), 0755},
      {test::file("Contents/MacOS/tool", "set-id tool", 06775), 0755},
      {test::file("Contents/Info.plist", test::info_plist("1.0.0"), 0664), 0644},
      {test::directory("Contents/Resources", 0777), 0755},
      {test::file("Contents/Resources/data.bin", bytes(300 * 1024), 0666), 0644},
      {test::file("Contents/Resources/private.txt", "private", 0600), 0600},
      {test::file("Contents/Resources/empty", "", 0644), 0644},
      {test::directory("Contents/Frameworks", 02755), 0755},
      {test::symlink("Contents/Frameworks/Current", "../Resources"), 0},
  };
  return entries;
}

// The package of `entries` below "Murravine.app/", in this order.
std::string package_of(std::vector<test::TarEntry> entries) {
  std::vector<test::TarEntry> all = {test::directory("Murravine.app")};
  for (auto& e : entries) {
    e.path = "Murravine.app/" + e.path;
    if (e.kind == test::TarEntry::Kind::hardlink) e.link_target = "Murravine.app/" + e.link_target;
    all.push_back(std::move(e));
  }
  return test::make_tar(all);
}

std::string standard_package() {
  std::vector<test::TarEntry> entries;
  for (const auto& e : package_entries()) entries.push_back(e.tar);
  return package_of(entries);
}

test::Tree installed_tree() {
  test::Tree tree;
  for (const auto& e : package_entries()) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%o", e.installed_mode);
    if (e.tar.kind == test::TarEntry::Kind::directory) tree[e.tar.path] = std::string("dir ") + mode;
    if (e.tar.kind == test::TarEntry::Kind::file) tree[e.tar.path] = test::describe_file(e.installed_mode, e.tar.content);
    if (e.tar.kind == test::TarEntry::Kind::symlink) tree[e.tar.path] = "link " + e.tar.link_target;
  }
  return tree;
}

// The tree with long file contents replaced by their size and a hash, so
// that a failing comparison stays readable.
test::Tree readable(test::Tree tree) {
  for (auto& [path, text] : tree) {
    if (text.size() > 200) {
      text = text.substr(0, 40) + "... (" + std::to_string(text.size()) + " bytes, hash " +
             std::to_string(std::hash<std::string>{}(text)) + ")";
    }
  }
  return tree;
}

// Changes the owner of `root` and of everything below it, links included.
void chown_tree(const fs::path& root, uid_t uid) {
  ASSERT_EQ(lchown(root.c_str(), uid, uid), 0) << root << ": " << std::strerror(errno);
  if (!fs::is_directory(fs::symlink_status(root))) return;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(lchown(e.path().c_str(), uid, uid), 0) << e.path() << ": " << std::strerror(errno);
  }
}

// Entries of `root` (itself included) that are not root's or that others
// could change: an owner other than 0:0, group/other write, set-id, sticky.
std::vector<std::string> not_root_only(const fs::path& root) {
  std::vector<std::string> findings;
  const auto look = [&](const fs::path& p) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) {
      findings.push_back(p.string() + ": " + std::strerror(errno));
      return;
    }
    if (st.st_uid != 0 || st.st_gid != 0) {
      findings.push_back(p.string() + " owned by " + std::to_string(st.st_uid) + ":" +
                         std::to_string(st.st_gid));
    }
    if (!S_ISLNK(st.st_mode) && (st.st_mode & (S_ISUID | S_ISGID | S_ISVTX | S_IWGRP | S_IWOTH))) {
      std::ostringstream mode;
      mode << std::oct << (st.st_mode & 07777);
      findings.push_back(p.string() + " mode " + mode.str());
    }
  };
  look(root);
  for (const auto& e : fs::recursive_directory_iterator(root)) look(e.path());
  return findings;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

uid_t owner_of(const fs::path& p) {
  struct stat st {};
  lstat(p.c_str(), &st);
  return st.st_uid;
}

const std::string kSignedFor = "timestamp:1700000000\tfile:Murravine.tar.gz\tversion:";

class InstallHelperTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!other_key_dir_) {
      other_key_dir_ = new test::TempDir("helper-keys");
      other_key_ = new test::KeyPair(test::make_key_pair(other_key_dir_->path(), "other"));
    }
  }

  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "needs root: the files belong to another user id (chown), and the helper "
                      "runs as root in a user namespace that maps every id";
    }
    fs::create_directories(apps_);
    ASSERT_EQ(chmod(apps_.c_str(), 0755), 0);
    make_bundle();
    hand_over(standard_package(), "1.0.0");
  }

  // The installed bundle, version 0.9.0, root's (mode 0775: the install
  // must drop the group write).
  void make_bundle() {
    test::write_file(bundle_ / "Contents/MacOS/murravine", "old binary");
    test::write_file(bundle_ / "Contents/Info.plist", test::info_plist("0.9.0"));
    test::write_file(bundle_ / "Contents/Resources/old-only.txt", "gone after the update");
    ASSERT_EQ(chmod((bundle_ / "Contents/MacOS/murravine").c_str(), 0755), 0);
    ASSERT_EQ(chmod(bundle_.c_str(), 0775), 0);
    old_tree_ = test::snapshot(bundle_);
  }

  // The files the user's side hands over: `package`, signed for
  // `signed_version` with `key`, in a directory of the user's.
  void hand_over(const std::string& package, const std::string& signed_version,
                 const test::KeyPair& key = test::build_test_key()) {
    fs::remove_all(user_dir_);
    fs::create_directories(user_dir_);
    test::write_file(package_, package);
    const std::string signature = test::sign_file(key, package_, kSignedFor + signed_version);
    test::write_file(signature_, base64::encode(signature));
    fs::remove(package_.string() + ".minisig");
    chown_tree(user_dir_, kUser);
    ASSERT_EQ(chmod(user_dir_.c_str(), 0700), 0);
  }

  std::vector<std::string> args(const std::string& version = "1.0.0") const {
    return {package_.string(), signature_.string(), version};
  }

  test::NamespaceRun run_helper(const std::vector<std::string>& argv,
                                const std::function<void()>& before_exec = {}) {
    auto run = test::run_testkey_helper(argv, apps_, before_exec);
    if (!run) {
      ADD_FAILURE() << run.error();
      return {};
    }
    return *run;
  }

  // What an install that changes nothing must leave.
  void expect_untouched() {
    EXPECT_EQ(readable(test::snapshot(bundle_)), readable(old_tree_));
    EXPECT_EQ(mode_of(bundle_), 0775u);
    EXPECT_EQ(names_in(apps_), std::set<std::string>{"Murravine.app"});
  }

  static test::TempDir* other_key_dir_;
  static test::KeyPair* other_key_;

  test::TempDir dir_{"helper"};
  const fs::path apps_ = dir_ / "apps";
  const fs::path bundle_ = apps_ / "Murravine.app";
  const fs::path user_dir_ = dir_ / "user-tmp" / "murravine-update-uSer01";
  const fs::path package_ = user_dir_ / "package";
  const fs::path signature_ = user_dir_ / "signature";
  test::Tree old_tree_;
};

test::TempDir* InstallHelperTest::other_key_dir_ = nullptr;
test::KeyPair* InstallHelperTest::other_key_ = nullptr;

TEST_F(InstallHelperTest, InstallsARootOwnedCopyOfTheSignedPackage) {
  // As the former administrator road left it: the bundle the user's.
  chown_tree(bundle_, kUser);
  // A set-group-id directory hands its group (the user's) down to whatever
  // is created in it: only an explicit owner change makes the copy root's.
  ASSERT_EQ(chown(apps_.c_str(), 0, kUser), 0);
  ASSERT_EQ(chmod(apps_.c_str(), 02755), 0);
  const std::string package_before = test::read_file(package_);

  const auto run = run_helper(args());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readable(test::snapshot(bundle_)), readable(installed_tree()));
  EXPECT_EQ(mode_of(bundle_), 0755u) << "the bundle's mode without group write";
  EXPECT_EQ(not_root_only(bundle_), std::vector<std::string>{});
  EXPECT_EQ(names_in(apps_), std::set<std::string>{"Murravine.app"});
  // The user's files are read, never changed.
  EXPECT_EQ(test::read_file(package_), package_before);
  EXPECT_EQ(owner_of(package_), kUser);
}

// Entry names are the package's bytes whatever the locale: pkexec gives the
// helper none, which is the C locale.
TEST_F(InstallHelperTest, NonAsciiNamesInstallInTheCLocale) {
  std::vector<test::TarEntry> entries;
  for (const auto& e : package_entries()) entries.push_back(e.tar);
  entries.push_back(test::file("Contents/Resources/caf\xc3\xa9.txt", "accent"));
  hand_over(package_of(entries), "1.0.0");
  const auto run = run_helper(args());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(test::read_file(bundle_ / "Contents/Resources/caf\xc3\xa9.txt"), "accent");
}

// pkexec passes the caller's limits on; the helper sets its own, so that a
// small file-size or descriptor limit cannot make it fail halfway.
TEST_F(InstallHelperTest, TheCallersLimitsDoNotApply) {
  const auto run = run_helper(args(), [] {
    // Soft limits: in a user namespace even root may not raise a hard one.
    const rlimit small_files{4096, RLIM_INFINITY};
    rlimit few_descriptors{};
    getrlimit(RLIMIT_NOFILE, &few_descriptors);
    few_descriptors.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &small_files);
    setrlimit(RLIMIT_NOFILE, &few_descriptors);
  });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readable(test::snapshot(bundle_)), readable(installed_tree()));
}

// The signals a caller or its terminal could send wait until the helper has
// ended, and the limits are the helper's own.
TEST_F(InstallHelperTest, SignalsAreHeldAndLimitsAreItsOwn) {
  const auto run = test::run_as_namespace_root([] {
    const rlimit tiny{1, RLIM_INFINITY};
    setrlimit(RLIMIT_CPU, &tiny);
    if (!prepare_helper_process().empty()) return 1;
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP, SIGXCPU, SIGXFSZ, SIGPIPE}) raise(s);
    rlimit cpu{};
    getrlimit(RLIMIT_CPU, &cpu);
    std::printf("alive %s\n", cpu.rlim_cur == RLIM_INFINITY ? "unlimited" : "limited");
    std::fflush(stdout);
    return 0;
  });
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ(run->status, 0);
  EXPECT_EQ(run->out, "alive unlimited\n");
}

TEST_F(InstallHelperTest, ALinkInPlaceOfTheBundleIsRefused) {
  fs::rename(bundle_, apps_ / "Real.app");
  fs::create_directory_symlink("Real.app", bundle_);
  const auto run = run_helper(args());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the installed app is not a directory"), std::string::npos) << run.err;
  EXPECT_EQ(readable(test::snapshot(apps_ / "Real.app")), readable(old_tree_));
  EXPECT_TRUE(fs::is_symlink(bundle_));
}

TEST_F(InstallHelperTest, FullFileSystemLeavesTheOldBundle) {
  const fs::path small = dir_ / "small";
  fs::create_directories(small);
  // The package (over 300 KiB unpacked) cannot fit beside the bundle.
  test::PrivateTmpfs tmpfs(small, "size=256k,mode=0755");
  ASSERT_EQ(tmpfs.error(), "");
  fs::copy(bundle_, small / "Murravine.app", fs::copy_options::recursive);
  ASSERT_EQ(chmod((small / "Murravine.app").c_str(), 0775), 0);

  auto run = test::run_testkey_helper(args(), small);
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ(run->status, 1);
  EXPECT_NE(run->err.find("No space left on device"), std::string::npos) << run->err;
  EXPECT_EQ(run->out, "");
  EXPECT_EQ(readable(test::snapshot(small / "Murravine.app")), readable(old_tree_));
  EXPECT_EQ(names_in(small), std::set<std::string>{"Murravine.app"});
}

// Directories that killed runs left beside the bundle go; nothing else does:
// not another user's, not a locked one, not an old bundle kept aside.
TEST_F(InstallHelperTest, RemovesOnlyItsOwnUnlockedLeftovers) {
  struct Leftover {
    std::string name;
    enum { root_dir, empty_root_dir, user_dir, root_file, link } kind;
    bool removed;
  };
  const std::vector<Leftover> leftovers = {
      {"murravine-update-Ab12Cd", Leftover::root_dir, true},
      {"murravine-previous-Zz99y0", Leftover::empty_root_dir, true},
      // Earlier versions kept an old bundle that could not go back here.
      {"murravine-previous-Kept01", Leftover::root_dir, false},
      {"Murravine.app.old-Kept02", Leftover::root_dir, false},
      {"murravine-update-L0cked", Leftover::root_dir, false},  // locked below
      {"murravine-update-Us3r42", Leftover::user_dir, false},
      {"murravine-update-Ab12C", Leftover::root_dir, false},
      {"murravine-update-Ab12Cde", Leftover::root_dir, false},
      {"murravine-update-Ab_2Cd", Leftover::root_dir, false},
      {"murravine-updates-Ab12C", Leftover::root_dir, false},
      {"Murravine-update-Ab12Cd", Leftover::root_dir, false},
      {"murravine-previous-F1le00", Leftover::root_file, false},
      {"murravine-update-L1nk00", Leftover::link, false},
  };
  const fs::path elsewhere = dir_ / "elsewhere";
  test::write_file(elsewhere / "keep", "keep");
  for (const auto& l : leftovers) {
    const fs::path p = apps_ / l.name;
    if (l.kind == Leftover::root_file) test::write_file(p, "file");
    if (l.kind == Leftover::link) fs::create_directory_symlink(elsewhere, p);
    if (l.kind == Leftover::empty_root_dir) fs::create_directory(p);
    if (l.kind == Leftover::root_dir || l.kind == Leftover::user_dir) {
      // As a killed run leaves it: a partial bundle, read-only parts too.
      test::write_file(p / "Murravine.app/Contents/MacOS/murravine", "partial");
      ASSERT_EQ(chmod((p / "Murravine.app/Contents").c_str(), 0555), 0);
    }
    if (l.kind == Leftover::user_dir) chown_tree(p, kUser);
  }
  const int held = open((apps_ / "murravine-update-L0cked").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  const auto run = run_helper(args());
  close(held);
  EXPECT_EQ(run.status, 0) << run.err;
  std::set<std::string> expected = {"Murravine.app"};
  for (const auto& l : leftovers) {
    if (!l.removed) expected.insert(l.name);
  }
  EXPECT_EQ(names_in(apps_), expected);
  EXPECT_EQ(test::read_file(elsewhere / "keep"), "keep");
  EXPECT_EQ(test::read_file(apps_ / "Murravine.app.old-Kept02/Murravine.app/Contents/MacOS/murravine"),
            "partial");
  EXPECT_EQ(readable(test::snapshot(bundle_)), readable(installed_tree()));
}

// ------------------------------------------------------------ refusals

class InstallHelperRefusal;

struct Refusal {
  std::string name;
  // Changes the files or the bundle's directory; returns the arguments.
  std::function<std::vector<std::string>(InstallHelperRefusal&)> prepare;
  std::string reason;  // part of the line on standard error
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class InstallHelperRefusal : public InstallHelperTest,
                             public ::testing::WithParamInterface<Refusal> {
 public:
  // What the table's lambdas need of the fixture.
  std::vector<std::string> standard_args(const std::string& version = "1.0.0") const { return args(version); }
  void hand_over_package(const std::string& package, const std::string& version,
                         bool other_key = false) {
    hand_over(package, version, other_key ? *other_key_ : test::build_test_key());
  }
  const fs::path& apps() const { return apps_; }
  const fs::path& user_dir() const { return user_dir_; }
  const fs::path& package() const { return package_; }
  const fs::path& signature() const { return signature_; }
};

// The standard package with `extra` entries added.
std::string package_with(const std::vector<test::TarEntry>& extra) {
  std::vector<test::TarEntry> entries;
  for (const auto& e : package_entries()) entries.push_back(e.tar);
  entries.insert(entries.end(), extra.begin(), extra.end());
  return package_of(entries);
}

// A file of the user's named `name` in the user's directory.
fs::path users(InstallHelperRefusal& t, const std::string& name) {
  const fs::path p = t.user_dir() / name;
  return p;
}

const std::vector<Refusal> kRefusals = {
    {"signed_with_another_key",
     [](InstallHelperRefusal& t) {
       t.hand_over_package(standard_package(), "1.0.0", true);
       return t.standard_args();
     },
     "The signature was created with a different key than the one provided"},
    {"signed_for_another_version",
     [](InstallHelperRefusal& t) { return t.standard_args("1.0.1"); },
     "signed for version 1.0.0 but the update endpoint announced version 1.0.1"},
    {"same_version_as_installed",
     [](InstallHelperRefusal& t) {
       t.hand_over_package(standard_package(), "0.9.0");
       return t.standard_args("0.9.0");
     },
     "version 0.9.0 is not newer than the installed version 0.9.0"},
    {"older_than_installed",
     [](InstallHelperRefusal& t) {
       t.hand_over_package(standard_package(), "0.8.5");
       return t.standard_args("0.8.5");
     },
     "version 0.8.5 is not newer than the installed version 0.9.0"},
    {"package_changed_after_signing",
     [](InstallHelperRefusal& t) {
       std::string bytes = test::read_file(t.package());
       bytes[bytes.size() / 2] ^= 0x01;
       test::write_file(t.package(), bytes);
       return t.standard_args();
     },
     "The signature verification failed"},
    {"package_is_a_link",
     [](InstallHelperRefusal& t) {
       fs::create_symlink(t.package(), users(t, "link"));
       return std::vector<std::string>{users(t, "link"), t.signature(), "1.0.0"};
     },
     "the package is a symbolic link"},
    {"signature_is_a_link",
     [](InstallHelperRefusal& t) {
       fs::create_symlink(t.signature(), users(t, "link"));
       return std::vector<std::string>{t.package(), users(t, "link"), "1.0.0"};
     },
     "the signature is a symbolic link"},
    {"package_is_a_fifo",
     [](InstallHelperRefusal& t) {
       EXPECT_EQ(mkfifo(users(t, "fifo").c_str(), 0644), 0);
       return std::vector<std::string>{users(t, "fifo"), t.signature(), "1.0.0"};
     },
     "the package is not a regular file"},
    {"package_over_the_cap",
     [](InstallHelperRefusal& t) {
       // Sparse: the helper refuses it by its size, before reading.
       const fs::path big = users(t, "big");
       test::write_file(big, "");
       fs::resize_file(big, kMaxPackageBytes + 1);
       return std::vector<std::string>{big, t.signature(), "1.0.0"};
     },
     "is larger than 1073741824 bytes"},
    {"relative_package_path",
     [](InstallHelperRefusal& t) {
       return std::vector<std::string>{"package", t.signature(), "1.0.0"};
     },
     "the package is not an absolute path"},
    {"not_a_version",
     [](InstallHelperRefusal& t) { return t.standard_args("latest"); }, "\"latest\" is not a version"},
    {"extra_path_argument",
     [](InstallHelperRefusal& t) {
       auto a = t.standard_args();
       a.push_back((t.apps() / "Other.app").string());
       return a;
     },
     "usage"},
    {"missing_argument",
     [](InstallHelperRefusal& t) {
       return std::vector<std::string>{t.package(), t.signature()};
     },
     "usage"},
    {"bundle_directory_is_the_users",
     [](InstallHelperRefusal& t) {
       EXPECT_EQ(chown(t.apps().c_str(), kUser, kUser), 0);
       return t.standard_args();
     },
     "may be changed by others than root"},
    {"bundle_directory_group_writable",
     [](InstallHelperRefusal& t) {
       EXPECT_EQ(chmod(t.apps().c_str(), 0775), 0);
       return t.standard_args();
     },
     "may be changed by others than root"},
    {"bundle_directory_sticky_and_world_writable",
     [](InstallHelperRefusal& t) {
       EXPECT_EQ(chmod(t.apps().c_str(), 01777), 0);
       return t.standard_args();
     },
     "may be changed by others than root"},
    {"link_out_of_the_tree",
     [](InstallHelperRefusal& t) {
       t.hand_over_package(package_with({test::symlink("Contents/Resources/etc", "../../../../etc")}),
                           "1.0.0");
       return t.standard_args();
     },
     "a symbolic link that points outside the bundle"},
    // Each link alone looks harmless; together they lead one level too high.
    {"links_that_leave_together",
     [](InstallHelperRefusal& t) {
       t.hand_over_package(package_with({test::symlink("Contents/Resources/up", ".."),
                                         test::symlink("Contents/Resources/esc", "up/../..")}),
                           "1.0.0");
       return t.standard_args();
     },
     "resolves outside the bundle: Contents/Resources/esc"},
    {"fifo_in_the_package",
     [](InstallHelperRefusal& t) {
       test::TarEntry fifo = test::file("Contents/Resources/pipe", "");
       fifo.kind = test::TarEntry::Kind::fifo;
       t.hand_over_package(package_with({fifo}), "1.0.0");
       return t.standard_args();
     },
     "a FIFO: Murravine.app/Contents/Resources/pipe"},
    {"no_program_to_start",
     [](InstallHelperRefusal& t) {
       std::vector<test::TarEntry> entries;
       for (const auto& e : package_entries()) {
         if (e.tar.path != "Contents/MacOS/murravine") entries.push_back(e.tar);
       }
       t.hand_over_package(package_of(entries), "1.0.0");
       return t.standard_args();
     },
     "no application to start: Contents/MacOS/murravine is missing"},
};

TEST_P(InstallHelperRefusal, LeavesTheBundleAsItWas) {
  const auto argv = GetParam().prepare(*this);
  ASSERT_FALSE(HasFailure());

  const auto run = run_helper(argv);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_EQ(readable(test::snapshot(bundle_)), readable(old_tree_));
  EXPECT_EQ(mode_of(bundle_), 0775u);
  for (const auto& name : names_in(apps_)) {
    EXPECT_FALSE(name.starts_with("murravine-")) << "left beside the bundle: " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallHelperRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return info.param.name; });

// ------------------------------------------------ where renames fail
// The file systems at hand all exchange directories, and a rename that fails
// twice in a row cannot be provoked from outside: these runs call the
// helper's own function (as root in the same kind of namespace) with renames
// that fail on purpose. The directories and the other renames are real.

struct InProcessOutcome {
  int status = -1;
  std::string message;
  fs::path kept_at;
  int moves = 0;
};

class InstallHelperRenames : public InstallHelperTest {
 protected:
  InProcessOutcome install_with(InstallHooks hooks) {
    const std::string key = base64::encode(test::build_test_key().public_key_text);
    const auto run = test::run_with_system_apps(apps_, [&] {
      int moves = 0;
      const auto move = hooks.move ? hooks.move : real_move;
      hooks.move = [&](int from_dir, const char* from, int to_dir, const char* to) {
        ++moves;
        return move(from_dir, from, to_dir, to);
      };
      const HelperSettings settings{key, test::testkey_system_apps() / "Murravine.app", "murravine"};
      const auto a = args();
      const HelperOutcome o = run_install_helper(a, settings, hooks);
      std::printf("%d\n%s\n%s\n%d\n", o.status, o.kept_at.c_str(), o.message.c_str(), moves);
      std::fflush(stdout);
      return 0;
    });
    InProcessOutcome out;
    if (!run) {
      ADD_FAILURE() << run.error();
      return out;
    }
    EXPECT_EQ(run->status, 0) << run->err;
    std::istringstream lines(run->out);
    std::string status, kept_at, moves;
    std::getline(lines, status);
    std::getline(lines, kept_at);
    std::getline(lines, out.message);
    std::getline(lines, moves);
    out.status = status.empty() ? -1 : std::stoi(status);
    out.kept_at = kept_at;
    out.moves = moves.empty() ? -1 : std::stoi(moves);
    return out;
  }

  static int no_exchange(int, const char*, int, const char*) { return EINVAL; }
  static int real_move(int from_dir, const char* from, int to_dir, const char* to) {
    return renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
  }
};

TEST_F(InstallHelperRenames, WithoutExchangeTheNewBundleIsMovedIn) {
  const auto o = install_with(InstallHooks{no_exchange, {}, {}});
  EXPECT_EQ(o.status, 0) << o.message;
  EXPECT_EQ(o.moves, 2);  // the old bundle aside, the new one in
  EXPECT_EQ(readable(test::snapshot(bundle_)), readable(installed_tree()));
  EXPECT_EQ(not_root_only(bundle_), std::vector<std::string>{});
  EXPECT_EQ(names_in(apps_), std::set<std::string>{"Murravine.app"});
}

TEST_F(InstallHelperRenames, FailedMoveInPutsTheOldBundleBack) {
  const auto o = install_with(InstallHooks{
      no_exchange,
      [](int from_dir, const char* from, int to_dir, const char* to) {
        if (std::string_view(from).starts_with("murravine-update-")) return EIO;
        return real_move(from_dir, from, to_dir, to);
      },
      {}});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.message.find("Input/output error"), std::string::npos) << o.message;
  EXPECT_EQ(o.moves, 3);  // aside, in (failed), back
  expect_untouched();
}

TEST_F(InstallHelperRenames, OldBundleThatCannotGoBackIsKeptAndNamed) {
  int calls = 0;
  const auto o = install_with(InstallHooks{
      no_exchange,
      [&calls](int from_dir, const char* from, int to_dir, const char* to) {
        if (++calls > 1) return EIO;  // the move in, and the move back
        return real_move(from_dir, from, to_dir, to);
      },
      {}});
  EXPECT_EQ(o.status, 2);
  const fs::path kept_in_namespace = o.kept_at;
  ASSERT_EQ(kept_in_namespace.parent_path(), test::testkey_system_apps()) << o.kept_at;
  const std::string kept = kept_in_namespace.filename().string();
  EXPECT_TRUE(kept.starts_with("Murravine.app.old-")) << kept;
  // The old bundle lies whole where the helper says; the new one is gone.
  EXPECT_EQ(readable(test::snapshot(apps_ / kept)), readable(old_tree_));
  EXPECT_FALSE(fs::exists(bundle_));
  EXPECT_EQ(names_in(apps_), std::set<std::string>{kept});

  // Once the administrator has put it back, the next install keeps nothing
  // of that and never took the kept bundle for a leftover.
  fs::rename(apps_ / kept, bundle_);
  const auto again = run_helper(args());
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(names_in(apps_), std::set<std::string>{"Murravine.app"});
}

TEST_F(InstallHelperRenames, OtherExchangeFailureChangesNothing) {
  const auto o = install_with(InstallHooks{[](int, const char*, int, const char*) { return EBUSY; },
                                           {}, {}});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.message.find("Device or resource busy"), std::string::npos) << o.message;
  EXPECT_EQ(o.moves, 0);
  expect_untouched();
}

}  // namespace
}  // namespace murravine::self_updater
