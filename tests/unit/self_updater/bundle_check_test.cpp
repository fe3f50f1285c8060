#include "platform/self_updater/bundle_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace murravine::self_updater {
namespace {

namespace fs = std::filesystem;

// Renames a file back and forth in `dir` on a thread of its own until it goes
// away: any rename on the system makes the kernel answer EAGAIN to a lookup
// confined to a tree that it races at a "..".
class RenameLoop {
 public:
  explicit RenameLoop(const fs::path& dir) : a_(dir / "a"), b_(dir / "b") {
    test::write_file(a_, "x");
    thread_ = std::thread([this] {
      while (!stop_.load(std::memory_order_relaxed)) {
        if (std::rename(a_.c_str(), b_.c_str()) == 0 && std::rename(b_.c_str(), a_.c_str()) == 0) {
          renames_.fetch_add(2, std::memory_order_relaxed);
        }
      }
    });
    // Under load the thread may start late; wait for it without sleeping.
    while (renames() == 0) std::this_thread::yield();
  }
  ~RenameLoop() {
    stop_ = true;
    thread_.join();
  }
  RenameLoop(const RenameLoop&) = delete;
  RenameLoop& operator=(const RenameLoop&) = delete;

  unsigned long renames() const { return renames_.load(std::memory_order_relaxed); }

 private:
  fs::path a_, b_;
  std::atomic<bool> stop_{false};
  std::atomic<unsigned long> renames_{0};
  std::thread thread_;
};

struct Link {
  const char* path;
  const char* target;
};

struct RaceCase {
  const char* name;
  std::vector<Link> links;
  // The check's failure; empty: it passes, counting `links.size()` links.
  std::string error;
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }

class BundleCheckBesideRenames : public ::testing::TestWithParam<RaceCase> {};

// Every link below climbs with "..", which is where the kernel looks for a
// racing rename. Hundreds of checks beside the rename loop must all give the
// answer of a quiet machine: a pass for links that stay inside, the refusal
// for one that leaves, never "Resource temporarily unavailable".
TEST_P(BundleCheckBesideRenames, GivesTheAnswerOfAQuietMachine) {
  test::TempDir dir("bundle-check");
  const fs::path bundle = dir / "Murravine.app";
  test::write_file(bundle / "Contents/MacOS/murravine", "#!/bin/sh\n");
  test::write_file(bundle / "Contents/Resources/data", "data");
  fs::create_directories(bundle / "Contents/Frameworks/Versions/A");
  for (const Link& link : GetParam().links) {
    fs::create_directories((bundle / link.path).parent_path());
    fs::create_directory_symlink(link.target, bundle / link.path);
  }
  const auto quiet = check_unpacked_bundle(bundle);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(quiet.has_value()) << quiet.error();
    EXPECT_EQ(quiet->links, GetParam().links.size());
  } else {
    ASSERT_FALSE(quiet.has_value());
    EXPECT_EQ(quiet.error(), GetParam().error);
  }

  fs::create_directory(dir / "elsewhere");
  RenameLoop loop(dir / "elsewhere");
  const unsigned long before = loop.renames();
  constexpr int kChecks = 1000;
  int differing = 0;
  std::string first_difference;
  for (int i = 0; i < kChecks; ++i) {
    const auto r = check_unpacked_bundle(bundle);
    const std::string outcome = r ? std::string() : r.error();
    const bool same = r.has_value() == quiet.has_value() && outcome == GetParam().error &&
                      (!r || r->links == quiet->links);
    if (!same && differing++ == 0) first_difference = r ? "a pass" : r.error();
  }
  EXPECT_EQ(differing, 0) << "of " << kChecks << " checks; the first: " << first_difference;
  // The loop really raced the checks: thousands of renames took place.
  EXPECT_GT(loop.renames() - before, 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BundleCheckBesideRenames,
    ::testing::Values(
        RaceCase{"links_that_stay_inside",
                 {{"Contents/Frameworks/Current", "../Resources"},
                  {"Contents/Frameworks/Versions/A/Resources", "../../../Resources"},
                  {"Contents/Frameworks/Versions/Current", "A"},
                  // Through another link, then up again.
                  {"Contents/Frameworks/Data", "Versions/Current/Resources/../Resources"},
                  {"Contents/MacOS/Shared", "../../Contents/Frameworks/../Resources"}},
                 ""},
        // Each link stays inside by its text; together they leave.
        RaceCase{"links_that_leave_together",
                 {{"Contents/Frameworks/Current", "../Resources"},
                  {"a/b/up", "../.."},
                  {"x/y/esc", "../../a/b/up/.."}},
                 "the update package holds a symbolic link that resolves outside the bundle: "
                 "x/y/esc"}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace murravine::self_updater
