// Owning handles for libarchive readers and writers.
#pragma once

#include <archive.h>

#include <memory>

namespace murravine::self_updater {

// Readers are released through archive_read_free and writers through archive_write_free; each
// alias pairs the pointer with its matching deleter.
struct ArchiveReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchiveWriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

using ArchiveReader = std::unique_ptr<archive, ArchiveReadDeleter>;
using ArchiveWriter = std::unique_ptr<archive, ArchiveWriteDeleter>;

}  // namespace murravine::self_updater
