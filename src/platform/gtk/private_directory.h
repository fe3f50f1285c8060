// A directory for the calling user alone, below a base directory such as
// the user's data or cache home, found or made so that no other user can
// redirect what is written into it.
//
// Another user who can change any directory on the way (rename an entry,
// put a link or a directory of their own in its place) decides where the
// files end up. So every directory the path passes through is opened from
// "/" down, one component at a time through descriptors, and judged on the
// descriptor: it must belong to the user or to root, and group and others
// may not write it unless it is sticky (then only an entry's owner may
// rename or remove it, and the next entry is judged by its owner).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace murravine::platform::gtk {

// Why a directory was not used, for the person who can put it right.
struct DirectoryRefusal {
  std::filesystem::path directory;  // the directory that was asked for
  // One sentence without a final full stop: the directory, what is wrong
  // with it or with which path on its way, and how to fix that. For example
  // "/home/u/.local/share/app belongs to root: remove it or give it back to
  // your user".
  std::string text;
};

// Makes `base`/`name` a directory of the calling user with mode 0700, or
// says why it cannot be one. `base` must be absolute, `name` one plain path
// component.
//
// The walk starts at "/". Links on the way are followed (the user may keep
// `base` elsewhere), and what they lead through is judged like the rest. A
// directory owned by the owner of "/" is trusted as root's: whoever owns "/"
// can replace anything anyway, and in a user namespace that maps only this
// user, root's files show that (unmappable) owner.
//
// Missing directories of `base` and `name` itself are made with mode 0700.
// `name` may be a directory of the user, or a link of the user's own to a
// directory of the user that exists; that directory is closed to group and
// others (mode 0700). Nothing else on the way is changed.
//
// Not atomic: each step is one system call. It needs no atomicity: what it
// accepts can afterwards be changed only by the user or root.
std::expected<void, DirectoryRefusal> prepare_private_directory(const std::filesystem::path& base,
                                                                std::string_view name);

}  // namespace murravine::platform::gtk
