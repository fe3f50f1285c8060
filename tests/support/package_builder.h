// Builds tar archives for packages in memory with libarchive, including the
// malformed and hostile ones a release process would never make.
#pragma once

#include <string>
#include <vector>

namespace murravine::test {

struct TarEntry {
  enum class Kind { file, directory, symlink, hardlink, fifo, char_device, block_device };
  std::string path;
  Kind kind = Kind::file;
  std::string content;      // files
  unsigned mode = 0644;     // permission bits, set-id bits included
  std::string link_target;  // symbolic and hard links
};

TarEntry file(std::string path, std::string content, unsigned mode = 0644);
TarEntry directory(std::string path, unsigned mode = 0755);
TarEntry symlink(std::string path, std::string target);
TarEntry hardlink(std::string path, std::string target);

enum class Compression { gzip, none };

// A pax tar of `entries` in this order, gzip-compressed unless told otherwise.
// Names are written as UTF-8 whatever the locale.
std::string make_tar(const std::vector<TarEntry>& entries,
                     Compression compression = Compression::gzip);

// A bundle "Murravine.app" whose files are `files` (paths relative to the
// bundle), with directory entries for every parent, as `tar czf` would list it.
std::vector<TarEntry> bundle_entries(const std::vector<TarEntry>& files,
                                     const std::string& top = "Murravine.app");

}  // namespace murravine::test
