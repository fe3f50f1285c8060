// The administrator helper, run for real: the program murravine-install-update
// as root (in a user namespace) on a tree that another user id staged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

#include "namespace_root.h"
#include "platform/self_updater/install_helper/install_helper.h"
#include "platform/self_updater/staging.h"
#include "temp_dir.h"
#include "tree_snapshot.h"

namespace murravine::self_updater {
namespace {

namespace fs = std::filesystem;

// The user who staged the update: neither root nor the owner of anything else.
constexpr uid_t kStager = 4242;
const std::string kHelper = MURRAVINE_INSTALL_HELPER_PROGRAM;

struct Entry {
  std::string path;
  char kind;                // 'd' directory, 'f' file, 'l' symbolic link
  unsigned mode;            // as staged
  std::string content;      // file content or link target
  unsigned installed_mode;  // what the installed copy must have
};

std::string bytes(std::size_t n) {
  std::string out(n, '\0');
  unsigned x = 12345;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return out;
}

// A tree as a user may stage it: group/other write, set-id and sticky bits,
// a private file, a link inside, and a file larger than one copy chunk of a
// small buffer.
const std::vector<Entry>& staged_entries() {
  static const std::vector<Entry> entries = {
      {"Contents", 'd', 0755, "", 0755},
      {"Contents/MacOS", 'd', 0775, "", 0755},
      {"Contents/MacOS/murravine", 'f', 0755, "new binary", 0755},
      {"Contents/MacOS/tool", 'f', 06775, "set-id tool", 0755},
      {"Contents/Info.plist", 'f', 0664, "new plist", 0644},
      {"Contents/Resources", 'd', 0777, "", 0755},
      {"Contents/Resources/data.bin", 'f', 0666, bytes(300 * 1024), 0644},
      {"Contents/Resources/private.txt", 'f', 0600, "private", 0600},
      {"Contents/Resources/empty", 'f', 0644, "", 0644},
      {"Contents/Resources/shared", 'd', 01777, "", 0755},
      {"Contents/Resources/shared/note", 'f', 0646, "note", 0644},
      {"Contents/Frameworks", 'd', 02755, "", 0755},
      {"Contents/Frameworks/Current", 'l', 0, "../Resources", 0},
  };
  return entries;
}

const std::vector<Entry>& old_entries() {
  static const std::vector<Entry> entries = {
      {"Contents", 'd', 0755, "", 0755},
      {"Contents/MacOS", 'd', 0755, "", 0755},
      {"Contents/MacOS/murravine", 'f', 0755, "old binary", 0755},
      {"Contents/Info.plist", 'f', 0644, "old plist", 0644},
      {"Contents/Resources", 'd', 0755, "", 0755},
      {"Contents/Resources/old-only.txt", 'f', 0644, "gone after the update", 0644},
  };
  return entries;
}

// Changes the owner of `root` and of everything below it, links included.
void chown_tree(const fs::path& root, uid_t uid) {
  ASSERT_EQ(lchown(root.c_str(), uid, uid), 0) << root << ": " << std::strerror(errno);
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(lchown(e.path().c_str(), uid, uid), 0) << e.path() << ": " << std::strerror(errno);
  }
}

// Makes the tree at `root` (mode 0700 at the top, as a fresh mkdtemp
// directory), owned by `owner`. Modes are set after the owner: chown drops
// set-id bits.
void make_tree(const fs::path& root, const std::vector<Entry>& entries, uid_t owner) {
  fs::create_directories(root);
  for (const auto& e : entries) {
    if (e.kind == 'd') fs::create_directories(root / e.path);
    if (e.kind == 'f') test::write_file(root / e.path, e.content);
    if (e.kind == 'l') fs::create_symlink(e.content, root / e.path);
  }
  chown_tree(root, owner);
  ASSERT_EQ(chmod(root.c_str(), 0700), 0);
  for (const auto& e : entries) {
    if (e.kind != 'l') {
      ASSERT_EQ(chmod((root / e.path).c_str(), e.mode), 0) << e.path;
    }
  }
}

test::Tree installed_tree(const std::vector<Entry>& entries) {
  test::Tree tree;
  for (const auto& e : entries) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%o", e.installed_mode);
    if (e.kind == 'd') tree[e.path] = std::string("dir ") + mode;
    if (e.kind == 'f') tree[e.path] = test::describe_file(e.installed_mode, e.content);
    if (e.kind == 'l') tree[e.path] = "link " + e.content;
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

// The owners of every entry of `root`: path -> uid.
std::map<std::string, uid_t> owners(const fs::path& root) {
  std::map<std::string, uid_t> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(e.path().c_str(), &st);
    out[e.path().lexically_relative(root).string()] = st.st_uid;
  }
  return out;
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

class InstallHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "needs root: the staged tree belongs to another user id (chown), and the "
                      "helper runs as root in a user namespace that maps every id";
    }
    make_bundle(bundle_);
    make_tree(staged_, staged_entries(), kStager);
  }

  // An installed bundle (mode 0775: the copy must drop the group write).
  void make_bundle(const fs::path& at) {
    make_tree(at, old_entries(), 0);
    ASSERT_EQ(chmod(at.c_str(), 0775), 0);
    old_tree_ = test::snapshot(at);
  }

  test::NamespaceRun run_helper(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kHelper};
    argv.insert(argv.end(), args.begin(), args.end());
    auto run = test::run_program_as_namespace_root(argv);
    if (!run) {
      ADD_FAILURE() << run.error();
      return {};
    }
    return *run;
  }

  // What an install that changes nothing must leave.
  void expect_untouched(const fs::path& bundle, const fs::path& parent) {
    EXPECT_EQ(readable(test::snapshot(bundle)), readable(old_tree_));
    EXPECT_EQ(mode_of(bundle), 0775u);
    for (const auto& [path, uid] : owners(bundle)) EXPECT_EQ(uid, 0u) << path;
    for (const auto& name : names_in(parent)) {
      EXPECT_FALSE(name.starts_with("murravine-")) << "left beside the bundle: " << name;
    }
  }

  test::TempDir dir_{"helper"};
  const fs::path apps_ = dir_ / "apps";
  const fs::path bundle_ = apps_ / "Murravine.app";
  const fs::path staged_ = dir_ / "user-tmp" / "murravine-update-uSer01" / "Murravine.app";
  test::Tree old_tree_;
};

TEST_F(InstallHelperTest, InstallsARootOwnedCopyOfTheUsersTree) {
  // As the former administrator road left it: the bundle the user's.
  chown_tree(bundle_, kStager);
  // A set-group-id directory hands its group (the user's) down to whatever
  // is created in it: only an explicit owner change makes the copy root's.
  ASSERT_EQ(chown(apps_.c_str(), 0, kStager), 0);
  ASSERT_EQ(chmod(apps_.c_str(), 02755), 0);
  const test::Tree staged_before = test::snapshot(staged_);

  const auto run = run_helper({staged_.string(), bundle_.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readable(test::snapshot(bundle_)), readable(installed_tree(staged_entries())));
  EXPECT_EQ(mode_of(bundle_), 0755u) << "the bundle's mode without group write";
  EXPECT_EQ(not_root_only(bundle_), std::vector<std::string>{});
  EXPECT_EQ(names_in(apps_), std::set<std::string>{"Murravine.app"});
  // The user's tree is read, never changed.
  EXPECT_EQ(readable(test::snapshot(staged_)), readable(staged_before));
  for (const auto& [path, uid] : owners(staged_)) EXPECT_EQ(uid, kStager) << path;
}

// Every path is one argument, used as a path: nothing in a name is run or
// split, whatever a shell would make of it.
TEST_F(InstallHelperTest, PathsWithShellCharactersArePlainPaths) {
  const fs::path marker = dir_ / "ran";
  const std::string touch = "touch " + marker.string();
  const fs::path odd = dir_ / ("Apps $(" + touch + ") `" + touch + "` ';" + touch + ";' \"q\" -rf *");
  const fs::path bundle = odd / "Murravine.app";
  const fs::path staged = odd / "new app $(id) && x" / "Murravine.app";
  make_bundle(bundle);
  make_tree(staged, staged_entries(), kStager);

  const auto run = run_helper({staged.string(), bundle.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(readable(test::snapshot(bundle)), readable(installed_tree(staged_entries())));
  EXPECT_EQ(names_in(odd), (std::set<std::string>{"Murravine.app", "new app $(id) && x"}));
}

TEST_F(InstallHelperTest, FullFileSystemLeavesTheOldBundle) {
  const fs::path small = dir_ / "small";
  fs::create_directories(small);
  // The staged tree (over 300 KiB) cannot fit beside the bundle.
  test::PrivateTmpfs tmpfs(small, "size=256k,mode=0755");
  ASSERT_EQ(tmpfs.error(), "");
  const fs::path bundle = small / "Murravine.app";
  make_bundle(bundle);

  const auto run = run_helper({staged_.string(), bundle.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Contents/Resources/data.bin: No space left on device"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
  expect_untouched(bundle, small);
  EXPECT_EQ(names_in(small), std::set<std::string>{"Murravine.app"});
}

// Directories that killed runs left beside the bundle go; nothing else does.
TEST_F(InstallHelperTest, RemovesOnlyItsOwnUnlockedLeftovers) {
  struct Leftover {
    std::string name;
    enum { root_dir, user_dir, root_file, link } kind;
    bool removed;
  };
  const std::vector<Leftover> leftovers = {
      {"murravine-update-Ab12Cd", Leftover::root_dir, true},
      {"murravine-previous-Zz99y0", Leftover::root_dir, true},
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
    if (l.kind == Leftover::root_dir || l.kind == Leftover::user_dir) {
      // As a killed run leaves it: a partial bundle, read-only parts too.
      test::write_file(p / "Murravine.app/Contents/MacOS/murravine", "partial");
      ASSERT_EQ(chmod((p / "Murravine.app/Contents").c_str(), 0555), 0);
    }
    if (l.kind == Leftover::user_dir) chown_tree(p, kStager);
  }
  const int held = open((apps_ / "murravine-update-L0cked").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  const auto run = run_helper({staged_.string(), bundle_.string()});
  close(held);
  EXPECT_EQ(run.status, 0) << run.err;
  std::set<std::string> expected = {"Murravine.app"};
  for (const auto& l : leftovers) {
    if (!l.removed) expected.insert(l.name);
  }
  EXPECT_EQ(names_in(apps_), expected);
  EXPECT_EQ(test::read_file(elsewhere / "keep"), "keep");
  EXPECT_EQ(test::read_file(apps_ / "murravine-update-Us3r42/Murravine.app/Contents/MacOS/murravine"),
            "partial");
  EXPECT_EQ(readable(test::snapshot(bundle_)), readable(installed_tree(staged_entries())));
}

// ------------------------------------------------------------ refusals

struct Paths {
  fs::path dir, apps, bundle, staged;
};

struct Refusal {
  std::string name;
  std::function<void(const Paths&)> prepare;
  std::function<std::vector<std::string>(const Paths&)> args;
  std::string reason;  // part of the line on standard error
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class InstallHelperRefusal : public InstallHelperTest,
                             public ::testing::WithParamInterface<Refusal> {};

std::vector<std::string> staged_and_bundle(const Paths& p) {
  return {p.staged.string(), p.bundle.string()};
}

void add_staged_link(const Paths& p, const std::string& at, const std::string& target) {
  fs::create_symlink(target, p.staged / at);
  ASSERT_EQ(lchown((p.staged / at).c_str(), kStager, kStager), 0);
}

const std::vector<Refusal> kRefusals = {
    {"fifo",
     [](const Paths& p) {
       ASSERT_EQ(mkfifo((p.staged / "Contents/Resources/pipe").c_str(), 0644), 0);
       ASSERT_EQ(lchown((p.staged / "Contents/Resources/pipe").c_str(), kStager, kStager), 0);
     },
     staged_and_bundle, "a special file: Contents/Resources/pipe"},
    {"device",
     [](const Paths& p) {
       ASSERT_EQ(mknod((p.staged / "Contents/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
     },
     staged_and_bundle, "a special file: Contents/null"},
    {"link_out_of_the_tree",
     [](const Paths& p) { add_staged_link(p, "Contents/Resources/etc", "../../../../../../../etc"); },
     staged_and_bundle, "outside the bundle: Contents/Resources/etc"},
    // Each link alone looks harmless; together they lead one level too high.
    {"links_that_leave_together",
     [](const Paths& p) {
       add_staged_link(p, "Contents/Resources/up", "..");
       add_staged_link(p, "Contents/Resources/esc", "up/../..");
     },
     staged_and_bundle, "outside the bundle: Contents/Resources/esc"},
    {"bundle_is_a_link",
     [](const Paths& p) { fs::create_directory_symlink("Murravine.app", p.apps / "Link.app"); },
     [](const Paths& p) { return std::vector<std::string>{p.staged, p.apps / "Link.app"}; },
     "the installed app is a symbolic link"},
    {"staged_is_a_link",
     [](const Paths& p) { fs::create_directory_symlink(p.staged, p.dir / "staged-link"); },
     [](const Paths& p) { return std::vector<std::string>{p.dir / "staged-link", p.bundle}; },
     "the new app is a symbolic link"},
    {"relative_staged", nullptr,
     [](const Paths& p) {
       return std::vector<std::string>{"user-tmp/murravine-update-uSer01/Murravine.app", p.bundle};
     },
     "the new app is not an absolute path"},
    {"relative_bundle", nullptr,
     [](const Paths& p) { return std::vector<std::string>{p.staged, "apps/Murravine.app"}; },
     "the installed app is not an absolute path"},
    {"dot_dot_in_the_bundle_path", nullptr,
     [](const Paths& p) {
       return std::vector<std::string>{p.staged, (p.bundle / "Contents" / "..").string()};
     },
     "the installed app has \".\" or \"..\" in its path"},
    {"missing_staged", nullptr,
     [](const Paths& p) { return std::vector<std::string>{p.dir / "nothing", p.bundle}; },
     "No such file or directory"},
    {"staged_without_Contents_MacOS",
     [](const Paths& p) { fs::remove_all(p.staged / "Contents/MacOS"); }, staged_and_bundle,
     "the new app has no Contents/MacOS directory"},
    {"bundle_not_a_bundle", nullptr,
     [](const Paths& p) { return std::vector<std::string>{p.staged, p.apps}; },
     "the installed app has no Contents/MacOS directory"},
    {"same_tree_twice", nullptr,
     [](const Paths& p) { return std::vector<std::string>{p.bundle, p.bundle}; },
     "the new app is the installed app"},
    {"no_arguments", nullptr, [](const Paths&) { return std::vector<std::string>{}; }, "usage"},
    {"one_argument", nullptr,
     [](const Paths& p) { return std::vector<std::string>{p.staged}; }, "usage"},
    {"three_arguments", nullptr,
     [](const Paths& p) { return std::vector<std::string>{p.staged, p.bundle, p.apps / "aside"}; },
     "usage"},
};

TEST_P(InstallHelperRefusal, LeavesTheBundleAsItWas) {
  const Paths paths{dir_.path(), apps_, bundle_, staged_};
  if (GetParam().prepare) GetParam().prepare(paths);
  ASSERT_FALSE(HasFatalFailure());

  const auto run = run_helper(GetParam().args(paths));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  expect_untouched(bundle_, apps_);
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
  fs::path left_at;
  int moves = 0;
};

class InstallHelperRenames : public InstallHelperTest {
 protected:
  InProcessOutcome install_with(HelperRenames renames) {
    const auto run = test::run_as_namespace_root([&] {
      int moves = 0;
      const auto move = renames.move;
      renames.move = [&](int from_dir, const char* from, int to_dir, const char* to) {
        ++moves;
        return move(from_dir, from, to_dir, to);
      };
      const HelperOutcome o = install_staged_copy(staged_, bundle_, renames);
      std::printf("%d\n%s\n%s\n%d\n", o.status, o.left_at.c_str(), o.message.c_str(), moves);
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
    std::string status, left_at, moves;
    std::getline(lines, status);
    std::getline(lines, left_at);
    std::getline(lines, out.message);
    std::getline(lines, moves);
    out.status = status.empty() ? -1 : std::stoi(status);
    out.left_at = left_at;
    out.moves = moves.empty() ? -1 : std::stoi(moves);
    return out;
  }

  static int no_exchange(int, const char*, const char*) { return EINVAL; }
};

TEST_F(InstallHelperRenames, WithoutExchangeTheCopyIsMovedIn) {
  HelperRenames renames = system_renames();
  renames.exchange = no_exchange;
  const auto o = install_with(renames);
  EXPECT_EQ(o.status, 0) << o.message;
  EXPECT_EQ(o.moves, 2);  // the old bundle aside, the copy in
  EXPECT_EQ(readable(test::snapshot(bundle_)), readable(installed_tree(staged_entries())));
  EXPECT_EQ(not_root_only(bundle_), std::vector<std::string>{});
  EXPECT_EQ(names_in(apps_), std::set<std::string>{"Murravine.app"});
}

TEST_F(InstallHelperRenames, FailedMoveInPutsTheOldBundleBack) {
  HelperRenames renames = system_renames();
  renames.exchange = no_exchange;
  const auto real_move = renames.move;
  renames.move = [real_move](int from_dir, const char* from, int to_dir, const char* to) {
    if (std::string_view(from).starts_with("murravine-update-")) return EIO;
    return real_move(from_dir, from, to_dir, to);
  };
  const auto o = install_with(renames);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.message.find("Input/output error"), std::string::npos) << o.message;
  EXPECT_EQ(o.moves, 3);  // aside, in (failed), back
  expect_untouched(bundle_, apps_);
}

TEST_F(InstallHelperRenames, OldBundleThatCannotGoBackIsNamed) {
  HelperRenames renames = system_renames();
  renames.exchange = no_exchange;
  const auto real_move = renames.move;
  int calls = 0;
  renames.move = [real_move, &calls](int from_dir, const char* from, int to_dir, const char* to) {
    if (++calls > 1) return EIO;  // the move in, and the move back
    return real_move(from_dir, from, to_dir, to);
  };
  const auto o = install_with(renames);
  EXPECT_EQ(o.status, 2);
  ASSERT_EQ(o.left_at.parent_path().parent_path(), apps_) << o.left_at;
  EXPECT_EQ(o.left_at.filename(), "Murravine.app");
  const std::string holder = o.left_at.parent_path().filename().string();
  EXPECT_TRUE(is_staging_name(holder) && holder.starts_with("murravine-previous-"))
      << holder;
  // The old bundle lies whole where the helper says; the copy is gone.
  EXPECT_EQ(readable(test::snapshot(o.left_at)), readable(old_tree_));
  EXPECT_FALSE(fs::exists(bundle_));
  EXPECT_EQ(names_in(apps_), std::set<std::string>{holder});
}

TEST_F(InstallHelperRenames, OtherExchangeFailureChangesNothing) {
  HelperRenames renames = system_renames();
  renames.exchange = [](int, const char*, const char*) { return EBUSY; };
  const auto o = install_with(renames);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.message.find("Device or resource busy"), std::string::npos) << o.message;
  EXPECT_EQ(o.moves, 0);
  expect_untouched(bundle_, apps_);
}

}  // namespace
}  // namespace murravine::self_updater
