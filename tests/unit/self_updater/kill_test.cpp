#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "install_fixture.h"

namespace murravine::self_updater {
namespace {

// Where the installing process is killed: the n-th time `stage` is reached.
struct KillPoint {
  const char* stage;
  int occurrence;
  bool new_bundle_expected;
};

void PrintTo(const KillPoint& k, std::ostream* os) { *os << k.stage << "#" << k.occurrence; }

constexpr int kFiles = 40;

std::vector<test::TarEntry> many_files() {
  std::vector<test::TarEntry> files = {test::file("Contents/MacOS/murravine", "new binary", 0755)};
  for (int i = 0; i < kFiles; ++i) {
    files.push_back(test::file("Contents/Resources/r" + std::to_string(i), std::string(1000 + i, 'a' + i % 26)));
  }
  return files;
}

test::Tree many_files_tree() {
  test::Tree t = {{"Contents", "dir 755"}, {"Contents/MacOS", "dir 755"},
                  {"Contents/Resources", "dir 755"},
                  {"Contents/MacOS/murravine", test::describe_file(0755, "new binary")}};
  for (int i = 0; i < kFiles; ++i) {
    t["Contents/Resources/r" + std::to_string(i)] =
        test::describe_file(0644, std::string(1000 + i, 'a' + i % 26));
  }
  return t;
}

class KilledInstall : public InstallFixture, public ::testing::WithParamInterface<KillPoint> {};

// SIGKILL cannot be caught: whatever the install had done by then is what a
// crash or a power-off of the process would leave. The bundle is whole,
// either the old one or the new one, never a mix.
// Runs an install of `o` with `c` in a child and kills it with SIGKILL the
// moment it reaches `point`. Returns whether it got there.
bool install_killed_at(const UpdaterConfig& config, const UpdateOffer& o, const KillPoint& point) {
  UpdaterConfig c = config;
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    int seen = 0;
    c.install.on_stage = [&](std::string_view stage) {
      if (stage == point.stage && ++seen == point.occurrence) {
        (void)!write(fds[1], "k", 1);
        for (;;) pause();  // wait here for the parent's SIGKILL
      }
    };
    const auto r = Updater(c).install(o);
    (void)!write(fds[1], r ? "d" : "e", 1);
    _exit(0);
  }
  close(fds[1]);
  char got = 0;
  pollfd pfd{fds[0], POLLIN, 0};
  // A bound on waiting for the child, not a timing: the test's own timeout
  // would otherwise be what ends a broken run.
  if (poll(&pfd, 1, 60'000) == 1) (void)!read(fds[0], &got, 1);
  close(fds[0]);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return got == 'k' && WIFSIGNALED(status);
}

// SIGKILL cannot be caught: whatever the install had done by then is what a
// crash or a power-off of the process would leave. The bundle is whole,
// either the old one or the new one, never a mix.
TEST_P(KilledInstall, LeavesAWholeBundle) {
  const std::string package = test::make_tar(test::bundle_entries(many_files()));
  const UpdateOffer o = offer(publish("p.tar.gz", package), sign(package));
  ASSERT_TRUE(install_killed_at(config(), o, GetParam()))
      << "the install did not reach " << GetParam().stage;

  const test::Tree after = test::snapshot(bundle_);
  if (GetParam().new_bundle_expected) {
    EXPECT_EQ(after, many_files_tree());
  } else {
    EXPECT_EQ(after, old_tree_);
  }

  // The next install clears what the killed one left, each leftover as large
  // as the app, and installs as usual.
  const auto again = Updater(config()).install(o);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(test::snapshot(bundle_), many_files_tree());
  EXPECT_TRUE(temp_root_entries().empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(apps_), {}), 1);
}

// Where the file system cannot exchange, a kill between the two renames
// leaves no bundle at its path: the old one lies whole beside it, under a
// name that the next install's clean-up leaves alone.
TEST_F(InstallFixture, KilledBetweenTheTwoRenamesLeavesTheOldBundleRestorable) {
  const std::string package = test::make_tar(test::bundle_entries(many_files()));
  const UpdateOffer o = offer(publish("p.tar.gz", package), sign(package));
  UpdaterConfig c = config();
  c.install.exchange = [](int, const char*, int, const char*) { return EINVAL; };
  ASSERT_TRUE(install_killed_at(c, o, KillPoint{"moved aside", 1, false}));

  std::vector<std::filesystem::path> kept;
  for (const auto& e : std::filesystem::directory_iterator(apps_)) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].filename().string().starts_with("Murravine.app.old-")) << kept[0];
  EXPECT_EQ(test::snapshot(kept[0]), old_tree_);

  // An install now finds no app to update and removes nothing.
  EXPECT_FALSE(Updater(config()).install(o).has_value());
  EXPECT_EQ(test::snapshot(kept[0]), old_tree_);
}

INSTANTIATE_TEST_SUITE_P(
    Points, KilledInstall,
    ::testing::Values(KillPoint{"downloaded", 1, false}, KillPoint{"verified", 1, false},
                      KillPoint{"staged", 1, false}, KillPoint{"entry", 1, false},
                      KillPoint{"entry", kFiles / 2, false}, KillPoint{"unpacked", 1, false},
                      KillPoint{"checked", 1, false}, KillPoint{"swapped", 1, true},
                      KillPoint{"touched", 1, true}),
    [](const ::testing::TestParamInfo<KillPoint>& info) {
      return std::string(info.param.stage) + "_" + std::to_string(info.param.occurrence);
    });

}  // namespace
}  // namespace murravine::self_updater
