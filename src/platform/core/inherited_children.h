// Child processes that this program image did not start.
//
// A restart replaces the program image in the same process (execv): the
// children of the old image, the web engine's processes among them, are
// children of the new one. They end on their own once their connection to
// the old image is gone, but only their parent can collect their exit
// status; nobody in the new image knows of them, so without this they would
// stay as zombies for the new image's whole life.
#pragma once

#include <sys/types.h>

#include <vector>

namespace murravine::platform {

// The process's current children: /proc/self/task/<tid>/children of every
// thread, or, where the kernel does not offer that file, every process in
// /proc whose parent is this one.
std::vector<pid_t> current_children();

// Collects the exit status of each of `children` as it ends, in whatever
// order they end, and returns when all have. Sends no signal.
void reap_all(std::vector<pid_t> children);

// reap_all on a detached thread, without signalling any of them: a child still running (a browser
// that a link started, say) runs on. Nothing happens for an empty list.
void reap_when_ended(std::vector<pid_t> children);

}  // namespace murravine::platform
