// Directory shapes through the real checks. Run as root, each shape is
// built with real owners (root, the user, another user) and the check runs
// in a child process that has become the user: the kernel's own permission
// checks take part, as they do for a person. Run as anyone else, the shapes
// that need files of other owners are skipped (the CI runs as root).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/private_directory.h"

namespace murravine::platform::gtk {
namespace {

namespace fs = std::filesystem;

// Ids of no account on the machine: the user the check runs as, and
// someone else. Their names read "user id 4343" in the texts.
constexpr uid_t kUser = 4242;
constexpr gid_t kUserGroup = 4242;
constexpr uid_t kOther = 4343;

bool as_root() { return ::geteuid() == 0; }

struct Stat {
  bool exists = false;
  bool link = false;
  mode_t mode = 0;
  uid_t owner = 0;
};

Stat look(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {true, S_ISLNK(st.st_mode), static_cast<mode_t>(st.st_mode & 07777), st.st_uid};
}

// Builds shapes under the fixture's directory, with the owners the shape
// names. Without root, "the user" is whoever runs the test.
class Builder {
 public:
  explicit Builder(fs::path root) : root_(std::move(root)) {}
  uid_t user() const { return as_root() ? kUser : ::geteuid(); }

  fs::path dir(const std::string& rel, mode_t mode, std::optional<uid_t> owner = {}) const {
    fs::path p = root_ / rel;
    fs::create_directories(p);
    own(p, owner);
    ::chmod(p.c_str(), mode);  // after chown, which may drop set-id bits
    return p;
  }
  fs::path file(const std::string& rel, std::optional<uid_t> owner = {}) const {
    fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "in the way";
    own(p, owner);
    return p;
  }
  fs::path link(const std::string& rel, const std::string& target,
                std::optional<uid_t> owner = {}) const {
    fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    fs::create_symlink(target, p);
    own(p, owner);
    return p;
  }
  const fs::path& root() const { return root_; }

 private:
  void own(const fs::path& p, std::optional<uid_t> owner) const {
    if (!as_root()) return;
    uid_t uid = owner.value_or(kUser);
    ASSERT_EQ(::lchown(p.c_str(), uid, uid == 0 ? 0 : kUserGroup), 0) << p;
  }
  fs::path root_;
};

struct Outcome {
  bool accepted = false;
  std::string text;
  bool accepted_again = false;  // a second call, on what the first one left
};

// Writes `text` to the file at `path`; false when that fails.
bool write_file(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// The user alone in a user namespace of their own: every other owner,
// root's files included, shows as the kernel's overflow id.
bool enter_namespace_of_the_user_alone() {
  const std::string self = std::to_string(kUser) + " " + std::to_string(kUser) + " 1\n";
  // Changing to the user made the process undumpable, which keeps its own
  // /proc files root's; it writes its maps there.
  return ::prctl(PR_SET_DUMPABLE, 1) == 0 && ::unshare(CLONE_NEWUSER) == 0 &&
         write_file("/proc/self/setgroups", "deny") && write_file("/proc/self/uid_map", self) &&
         write_file("/proc/self/gid_map", self);
}

// Runs the check for `base`/`name` as the user: in a child that has become
// kUser when the test runs as root (inside a user namespace that maps only
// kUser when `alone` is set), in this process otherwise. The umask is 0
// meanwhile: no mode may depend on it.
Outcome check_as_user(const fs::path& base, const std::string& name, bool alone = false) {
  auto run = [&] {
    Outcome out;
    auto first = prepare_private_directory(base, name);
    out.accepted = first.has_value();
    if (!first) out.text = first.error().text;
    out.accepted_again = out.accepted && prepare_private_directory(base, name).has_value();
    return out;
  };
  mode_t old_mask = ::umask(0);
  Outcome out;
  if (!as_root()) {
    out = run();
    ::umask(old_mask);
    return out;
  }
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    ::umask(old_mask);
    ADD_FAILURE() << "pipe failed";
    return out;
  }
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kUserGroup, kUserGroup, kUserGroup) != 0 ||
        ::setresuid(kUser, kUser, kUser) != 0 || (alone && !enter_namespace_of_the_user_alone()))
      ::_exit(3);
    Outcome o = run();
    std::string report;
    report += o.accepted ? '1' : '0';
    report += o.accepted_again ? '1' : '0';
    report += o.text;
    const char* p = report.data();
    std::size_t left = report.size();
    while (left > 0) {
      ssize_t n = ::write(pipe_fds[1], p, left);
      if (n <= 0) ::_exit(4);
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::umask(old_mask);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.size() < 2) {
    ADD_FAILURE() << "the check's child process failed (status " << status << ")";
    return out;
  }
  out.accepted = report[0] == '1';
  out.accepted_again = report[1] == '1';
  out.text = report.substr(2);
  return out;
}

struct Shape {
  const char* name;
  bool needs_root;  // has files of root or another user
  // Builds the shape; returns the base directory (the name is "app").
  std::function<fs::path(const Builder&)> build;
  bool accepted;
  // Texts the refusal must contain; "@" stands for the fixture's directory.
  std::vector<std::string> says;
  // What must hold afterwards, accepted or not.
  std::function<void(const Builder&)> after;
};

const std::string kShare = "home/.local/share";

void private_and_owned(const Builder& b, const fs::path& p) {
  Stat st = look(p);
  EXPECT_TRUE(st.exists && !st.link) << p;
  EXPECT_EQ(st.mode, 0700u) << p;
  EXPECT_EQ(st.owner, b.user()) << p;
}

const Shape kShapes[] = {
    {"MissingDirectoriesAreMadeForTheUserAlone", false,
     [](const Builder& b) { return b.root() / kShare; }, true, {},
     [](const Builder& b) {
       for (const char* rel : {"home", "home/.local", "home/.local/share", "home/.local/share/app"})
         private_and_owned(b, b.root() / rel);
     }},
    {"OwnDirectoryIsClosedToOthersAndItsParentLeftAlone", false,
     [](const Builder& b) {
       b.dir(kShare, 0755);
       b.dir(kShare + "/app", 0775);
       b.file(kShare + "/app/kept");
       return b.root() / kShare;
     },
     true, {},
     [](const Builder& b) {
       private_and_owned(b, b.root() / kShare / "app");
       EXPECT_EQ(look(b.root() / kShare).mode, 0755u);
       EXPECT_TRUE(fs::exists(b.root() / kShare / "app" / "kept"));  // what was there stays
     }},
    {"FileInTheWay", false,
     [](const Builder& b) {
       b.file(kShare + "/app");
       return b.root() / kShare;
     },
     false, {"@/" + kShare + "/app is a file, not a directory: move it away or remove it"},
     [](const Builder& b) { EXPECT_TRUE(fs::is_regular_file(b.root() / kShare / "app")); }},
    {"DirectoryOfRoot", true,
     [](const Builder& b) {
       b.dir(kShare + "/app", 0755, 0);
       return b.root() / kShare;
     },
     false, {"@/" + kShare + "/app belongs to root: remove it or give it back to your user"},
     [](const Builder& b) { EXPECT_EQ(look(b.root() / kShare / "app").mode, 0755u); }},
    {"DirectoryOfAnotherUser", true,
     [](const Builder& b) {
       b.dir(kShare + "/app", 0700, kOther);
       return b.root() / kShare;
     },
     false, {"@/" + kShare + "/app belongs to user id 4343: remove it or give it back"}, nullptr},
    {"OwnLinkToOwnDirectory", false,
     [](const Builder& b) {
       b.dir("elsewhere/data", 0755);
       b.link(kShare + "/app", (b.root() / "elsewhere/data").string());
       return b.root() / kShare;
     },
     true, {},
     [](const Builder& b) {
       EXPECT_TRUE(look(b.root() / kShare / "app").link);  // still the user's link
       private_and_owned(b, b.root() / "elsewhere/data");
     }},
    {"OwnRelativeLinkToOwnDirectory", false,
     [](const Builder& b) {
       b.dir("home/data", 0700);
       b.link(kShare + "/app", "../../data");
       return b.root() / kShare;
     },
     true, {}, [](const Builder& b) { private_and_owned(b, b.root() / "home/data"); }},
    {"LinkToDirectoryOfRoot", true,
     [](const Builder& b) {
       b.dir("elsewhere/data", 0700, 0);
       b.link(kShare + "/app", (b.root() / "elsewhere/data").string());
       return b.root() / kShare;
     },
     false,
     {"@/" + kShare + "/app is a link to @/elsewhere/data, which belongs to root: give it back to "
      "your user, or remove the link"},
     nullptr},
    {"LinkOfRoot", true,
     [](const Builder& b) {
       b.dir("elsewhere/data", 0700);
       b.link(kShare + "/app", (b.root() / "elsewhere/data").string(), 0);
       return b.root() / kShare;
     },
     false, {"@/" + kShare + "/app is a link that belongs to root: remove it"}, nullptr},
    {"LinkToNothing", false,
     [](const Builder& b) {
       b.dir("elsewhere", 0700);
       b.link(kShare + "/app", (b.root() / "elsewhere/gone").string());
       return b.root() / kShare;
     },
     false, {"is a link to @/elsewhere/gone, which does not exist", "remove the link"},
     [](const Builder& b) { EXPECT_FALSE(look(b.root() / "elsewhere/gone").exists); }},
    {"LinkToFile", false,
     [](const Builder& b) {
       b.file("elsewhere/data");
       b.link(kShare + "/app", (b.root() / "elsewhere/data").string());
       return b.root() / kShare;
     },
     false, {"is a link to @/elsewhere/data, which is a file, not a directory"}, nullptr},
    {"LinksInALoop", false,
     [](const Builder& b) {
       b.link(kShare + "/app", "loop");
       b.link(kShare + "/loop", "app");
       return b.root() / kShare;
     },
     false, {"app is a link to loop", "more than 40 links"}, nullptr},
    {"LinkThroughDirectoryEveryoneWrites", false,
     [](const Builder& b) {
       b.dir("shared", 0777);
       b.dir("shared/data", 0700);
       b.link(kShare + "/app", (b.root() / "shared/data").string());
       return b.root() / kShare;
     },
     false, {"is a link to @/shared/data; @/shared can be written by every user"},
     [](const Builder& b) { EXPECT_EQ(look(b.root() / "shared").mode, 0777u); }},
    {"AncestorEveryoneWrites", false,
     [](const Builder& b) {
       b.dir("home/.local", 0777);
       return b.root() / kShare;
     },
     false,
     {"@/" + kShare + "/app lies below @/home/.local, which can be written by every user: take "
      "that away (chmod o-w @/home/.local)"},
     [](const Builder& b) {
       EXPECT_EQ(look(b.root() / "home/.local").mode, 0777u);  // not ours to change
       EXPECT_FALSE(look(b.root() / kShare).exists);           // nothing made below it
     }},
    {"AncestorItsGroupWrites", false,
     [](const Builder& b) {
       b.dir("home/.local", 0770);
       return b.root() / kShare;
     },
     false, {"lies below @/home/.local, which can be written by group", "chmod g-w"}, nullptr},
    {"StickyAncestorEveryoneWrites", false,
     [](const Builder& b) {
       b.dir("home/.local", 01777);
       return b.root() / kShare;
     },
     true, {}, [](const Builder& b) { private_and_owned(b, b.root() / kShare / "app"); }},
    {"AncestorOfAnotherUser", true,
     [](const Builder& b) {
       b.dir("home", 0755, kOther);
       b.dir(kShare, 0700);
       return b.root() / kShare;
     },
     false, {"lies below @/home, which belongs to user id 4343"}, nullptr},
    {"BaseLinkedIntoDirectoryEveryoneWrites", false,
     [](const Builder& b) {
       b.dir("shared", 0777);
       b.dir("shared/cache", 0700);
       b.dir("home", 0700);
       b.link("home/.cache", (b.root() / "shared/cache").string());
       return b.root() / "home/.cache";
     },
     false, {"@/home/.cache/app lies below @/shared, which can be written by every user"},
     [](const Builder& b) { EXPECT_FALSE(look(b.root() / "shared/cache/app").exists); }},
    {"BaseLinkedToOwnDirectory", false,
     [](const Builder& b) {
       b.dir("elsewhere/cache", 0700);
       b.dir("home", 0700);
       b.link("home/.cache", (b.root() / "elsewhere/cache").string());
       return b.root() / "home/.cache";
     },
     true, {}, [](const Builder& b) { private_and_owned(b, b.root() / "elsewhere/cache/app"); }},
    {"BaseLinkedToNothing", false,
     [](const Builder& b) {
       b.dir("elsewhere", 0700);
       b.dir("home", 0700);
       b.link("home/.cache", (b.root() / "elsewhere/gone").string());
       return b.root() / "home/.cache";
     },
     false,
     {"@/home/.cache/app lies below @/elsewhere/gone, which does not exist: make that "
      "directory"},
     // What a link leads to is the user's to make, not ours.
     [](const Builder& b) { EXPECT_FALSE(look(b.root() / "elsewhere/gone").exists); }},
    {"BaseOfRootWithoutTheDirectory", true,
     [](const Builder& b) {
       b.dir(kShare, 0755, 0);
       return b.root() / kShare;
     },
     false,
     {"lies below @/" + kShare + ", which belongs to root and does not let you make",
      "give it back to your user"},
     nullptr},
    {"BaseOfRootWithOwnDirectory", true,
     [](const Builder& b) {
       b.dir(kShare, 0755, 0);
       b.dir(kShare + "/app", 0700);
       return b.root() / kShare;
     },
     true, {}, nullptr},
};

class PrivateDirectoryShape : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "private-dir-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The user must be able to reach the shapes.
    if (as_root()) {
      ASSERT_EQ(::chown(root_.c_str(), kUser, kUserGroup), 0);
    }
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

std::string with_root(std::string text, const fs::path& root) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
    text.replace(at, 1, root.string());
    at += root.string().size() - 1;
  }
  return text;
}

TEST_P(PrivateDirectoryShape, IsJudgedAsAUserWouldWantIt) {
  const Shape& shape = GetParam();
  if (shape.needs_root && !as_root()) GTEST_SKIP() << "needs files of other owners: run as root";
  Builder builder(root_);
  fs::path base = shape.build(builder);
  if (HasFatalFailure()) return;
  Outcome out = check_as_user(base, "app");
  EXPECT_EQ(out.accepted, shape.accepted) << out.text;
  if (shape.accepted) {
    EXPECT_TRUE(out.accepted_again) << "a second start refuses what the first made";
  }
  for (const std::string& part : shape.says) {
    std::string expected = with_root(part, root_);
    EXPECT_NE(out.text.find(expected), std::string::npos)
        << "expected \"" << expected << "\" in:\n" << out.text;
  }
  if (shape.after) shape.after(builder);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PrivateDirectoryShape, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the user is alone in a user namespace, "/" and everything else of
// root's belongs to the overflow id; the directories are accepted as they
// are outside it.
TEST_F(PrivateDirectoryShape, IsAcceptedWhereOnlyTheUserIsMapped) {
  if (!as_root()) GTEST_SKIP() << "makes a user namespace for another user: run as root";
  Builder builder(root_);
  builder.dir("home", 0700);
  Outcome out = check_as_user(root_ / "home", "app", true);
  EXPECT_TRUE(out.accepted) << out.text;
  private_and_owned(builder, root_ / "home" / "app");
}

TEST(PrivateDirectory, RefusesARelativeBaseAndNamesThatLeaveIt) {
  EXPECT_FALSE(prepare_private_directory("share", "app"));
  for (const char* bad : {"", ".", "..", "a/b"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(prepare_private_directory("/tmp", bad));
  }
}

}  // namespace
}  // namespace murravine::platform::gtk
