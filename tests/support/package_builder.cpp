/*
 * Builds tar archives in memory with libarchive. The entry helpers fill a TarEntry with its kind,
 * mode and link target, bundle_entries puts a list of them under one top directory with a
 * directory entry for each parent, and make_tar writes them in order as a pax tar into a string,
 * gzip-compressed if asked. While make_tar runs, a Utf8Names object switches the calling thread to
 * the C.UTF-8 locale and puts the previous one back when it goes out of scope, also when an
 * exception leaves the function.
 */
#include "package_builder.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/sysmacros.h>

#include <set>
#include <stdexcept>

namespace murravine::test {
namespace {

// Write callback for libarchive: `user` is the std::string given to archive_write_open, each block
// is appended to it, and returning the full size reports every byte as written.
la_ssize_t append(archive*, void* user, const void* data, size_t size) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

// libarchive writes names in the character set of the thread's locale; a
// release's names are UTF-8 whatever the locale the tests run in.
class Utf8Names {
 public:
  // With a null base, newlocale builds a locale that sets only LC_CTYPE. uselocale changes only
  // this thread, and it returns the locale the thread had before, which is kept here to restore
  // later.
  Utf8Names() : own_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    if (own_ == nullptr) throw std::runtime_error("the C.UTF-8 locale is missing");
    previous_ = uselocale(own_);
  }
  // The old locale is put back before this one is freed, because a locale the thread still uses
  // must not be freed.
  ~Utf8Names() {
    uselocale(previous_);
    freelocale(own_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t own_;
  locale_t previous_ = nullptr;
};

}  // namespace

TarEntry file(std::string path, std::string content, unsigned mode) {
  return {std::move(path), TarEntry::Kind::file, std::move(content), mode, {}};
}
TarEntry directory(std::string path, unsigned mode) {
  return {std::move(path), TarEntry::Kind::directory, {}, mode, {}};
}
TarEntry symlink(std::string path, std::string target) {
  // Links get fixed modes: 0777 for a symlink and 0644 for a hard link, whose entry carries no
  // data of its own.
  return {std::move(path), TarEntry::Kind::symlink, {}, 0777, std::move(target)};
}
TarEntry hardlink(std::string path, std::string target) {
  return {std::move(path), TarEntry::Kind::hardlink, {}, 0644, std::move(target)};
}

std::string make_tar(const std::vector<TarEntry>& entries, Compression compression) {
  const Utf8Names utf8_names;
  std::string out;
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  if (compression == Compression::gzip) archive_write_add_filter_gzip(a);
  // A last block of one byte means no padding, so the output ends where the data ends and is not
  // rounded up to a full record.
  archive_write_set_bytes_in_last_block(a, 1);
  // Open and close callbacks are null; `out` is the user pointer that append receives.
  if (archive_write_open(a, &out, nullptr, append, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(a));
  }
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    // A fixed modification time gives the entries the same times on every run.
    archive_entry_set_mtime(entry, 1700000000, 0);
    archive_entry_set_uid(entry, 0);  // owners in the archive must not be restored
    archive_entry_set_gid(entry, 0);
    switch (e.kind) {
      case TarEntry::Kind::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case TarEntry::Kind::directory: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case TarEntry::Kind::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.link_target.c_str());
        break;
      case TarEntry::Kind::hardlink:
        // A hard link is a regular entry with a link name and a size of zero, so no data follows;
        // its content comes from the target.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.link_target.c_str());
        break;
      case TarEntry::Kind::fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
      case TarEntry::Kind::char_device:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdev(entry, makedev(1, 3));  // /dev/null's numbers
        break;
      case TarEntry::Kind::block_device:
        archive_entry_set_filetype(entry, AE_IFBLK);
        archive_entry_set_rdev(entry, makedev(7, 0));
        break;
    }
    // A rejected header stops the whole archive and throws libarchive's message.
    if (archive_write_header(a, entry) != ARCHIVE_OK) {
      throw std::runtime_error(std::string("tar header: ") + archive_error_string(a));
    }
    // Only files carry data, and an empty file writes none, which matches the size of zero in its
    // header.
    if (e.kind == TarEntry::Kind::file && !e.content.empty()) {
      archive_write_data(a, e.content.data(), e.content.size());
    }
    archive_entry_free(entry);
  }
  // Closing flushes the last tar blocks and any gzip trailer into `out`, so the string is complete
  // only after this call.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// Example: files "Contents/MacOS/app" and "Contents/Info.plist" with top "T" give T, T/Contents,
// T/Contents/MacOS, T/Contents/MacOS/app and T/Contents/Info.plist. `dirs` lets each parent appear
// once, just before its first child.
std::vector<TarEntry> bundle_entries(const std::vector<TarEntry>& files, const std::string& top) {
  std::vector<TarEntry> out = {directory(top)};
  std::set<std::string> dirs;
  for (const auto& f : files) {
    std::string prefix;
    std::size_t pos = 0;
    // Each '/' ends one parent path; ++pos moves past it so the next find searches further on.
    while ((pos = f.path.find('/', pos)) != std::string::npos) {
      const std::string dir = f.path.substr(0, pos);
      if (dirs.insert(dir).second) out.push_back(directory(top + "/" + dir));
      ++pos;
    }
    TarEntry e = f;
    e.path = top + "/" + f.path;
    // Hard-link targets are archive paths, so they move under `top` as well; symlink targets are
    // kept as given.
    if (e.kind == TarEntry::Kind::hardlink) e.link_target = top + "/" + f.link_target;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace murravine::test
