// murravine-install-update STAGED BUNDLE: installs a root-owned copy of the
// new bundle STAGED in the place of BUNDLE (see install_helper.h).
//
// Runs as root through pkexec, started by any user: it reads nothing from its
// environment, runs no other program, and takes its two paths as they are.
// Exit status 0 installed; 1 not installed, BUNDLE as it was (the reason on
// standard error); 2 not installed and the old bundle could not be put back:
// its path is the only line on standard output.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/self_updater/install_helper/install_helper.h"

namespace {

// Descriptors 0 to 2 point somewhere, so that no file the helper opens can
// become its standard error by accident.
void ensure_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) _exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ensure_standard_descriptors();
  umask(022);
  // A closed pipe or the caller's file size limit ends a write with an error
  // (and a clean refusal) rather than the process in mid-copy.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  if (argc != 3) {
    std::fputs("usage: murravine-install-update STAGED BUNDLE\n", stderr);
    return murravine::self_updater::kHelperNotInstalled;
  }
  const auto outcome = murravine::self_updater::install_staged_copy(argv[1], argv[2]);
  if (!outcome.message.empty()) {
    std::fprintf(stderr, "murravine-install-update: %s\n", outcome.message.c_str());
  }
  if (outcome.status == murravine::self_updater::kHelperOldBundleLeftAside) {
    std::printf("%s\n", outcome.left_at.c_str());
  }
  return outcome.status;
}
