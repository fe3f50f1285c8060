#include "xvfb_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// Read by LeakSanitizer in the sanitizer build, ignored elsewhere. Fontconfig
// keeps its font caches until the process ends, by design: what the toolkit
// loads for the first window is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace murravine::testing {
namespace {

class XvfbDisplay final : public ::testing::Environment {
 public:
  void SetUp() override {
    // Xvfb picks a free display number and writes it to this pipe once it
    // accepts connections (-displayfd): no polling, no guessed number.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // The write end goes to the server as descriptor 3 (a copy above 3
    // first, so that the pipe itself can never be descriptor 3).
    int write_end = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    ::close(fds[1]);
    ASSERT_GE(write_end, 10);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_end, 3);
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp",
                                     "-screen", "0", "800x600x24"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(write_end);
    if (rc != 0) {
      ::close(fds[0]);
      pid_ = -1;
      FAIL() << "cannot start Xvfb (package xvfb; scripts/install-deps.sh test installs it): "
             << std::strerror(rc);
    }
    // The server closes its end when it exits, so a failed start ends the
    // read too.
    std::string number;
    char c;
    ssize_t n;
    while ((n = ::read(fds[0], &c, 1)) == 1 || (n < 0 && errno == EINTR))
      if (n == 1) {
        if (c == '\n') break;
        number += c;
      }
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb ended without naming its display";
    ASSERT_EQ(::setenv("DISPLAY", (":" + number).c_str(), 1), 0);
    // Nothing of the user's session reaches the test: no Wayland, no
    // accessibility bus.
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open display :" << number;
  }

  void TearDown() override {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace

bool use_private_display() {
  ::testing::AddGlobalTestEnvironment(new XvfbDisplay);
  return true;
}

}  // namespace murravine::testing
