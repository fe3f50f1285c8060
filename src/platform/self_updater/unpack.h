// Unpacks a gzip-compressed tar package into the new bundle directory.
//
// libarchive's own safety flags are on, but they do not stop device nodes,
// FIFOs, links that point outside the tree, empty archives or uncompressed
// tars, so every entry is checked here before it is written:
//   - the first path component is dropped (the archive's top-level directory
//     is the bundle); absolute paths and ".." components are refused;
//   - only directories, regular files, symbolic links and hard links pass;
//   - a symbolic link must point inside the bundle by its text; a hard link
//     must name another entry of the bundle, reached without a symbolic link;
//   - no entry is written through a symbolic link;
//   - owners, ACLs, extended attributes, file flags and set-id and sticky
//     bits are never restored: files belong to the installing user;
//   - names are read and written as the package's UTF-8 bytes, whatever the
//     process's locale.
// Not atomic: a failure or a crash leaves a partly filled directory, which
// is why it only ever writes into a fresh temporary directory.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace murravine::self_updater {

struct UnpackResult {
  std::size_t entries = 0;  // entries written below the bundle directory
};

// `bundle_dir` must exist, be empty and be a path without symbolic links. `after_entry` (may be empty) runs
// after each entry is written.
std::expected<UnpackResult, std::string> unpack_package(
    std::string_view package, const std::filesystem::path& bundle_dir,
    const std::function<void()>& after_entry = {});

}  // namespace murravine::self_updater
