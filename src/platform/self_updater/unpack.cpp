#include "platform/self_updater/unpack.h"

#include <archive_entry.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/self_updater/archive_handles.h"
#include "platform/self_updater/bundle_paths.h"
#include "platform/self_updater/gunzip_stream.h"

namespace murravine::self_updater {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> refuse(std::string what) {
  return std::unexpected("the update package holds " + std::move(what));
}

std::unexpected<std::string> archive_failure(archive* a) {
  const char* text = archive_error_string(a);
  return std::unexpected(std::string(text ? text : "cannot read the update package"));
}

// A failure while reading or writing one entry: its name and the operating
// system's own words when there are any (libarchive reports a full disk as a
// mere warning with errno set), else the archive library's.
std::unexpected<std::string> entry_failure(archive* a, std::string_view verb,
                                           std::string_view entry) {
  std::string text = "cannot " + std::string(verb) + " " + std::string(entry) +
                     " of the update package: ";
  const int err = archive_errno(a);
  const char* detail = archive_error_string(a);
  if (err > 0) {
    text += std::error_code(err, std::generic_category()).message();
  } else {
    text += detail ? detail : "unknown error";
  }
  return std::unexpected(std::move(text));
}

// True when no existing component of `relative` below `root` is a symbolic
// link, so that a write or a hard link through it ends up where it says.
bool reached_without_links(const fs::path& root, const fs::path& relative) {
  fs::path current = root;
  for (const auto& part : relative) {
    current /= part;
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0) return true;  // not there yet: nothing to follow
    if (S_ISLNK(st.st_mode)) return false;
  }
  return true;
}

const char* kind_name(mode_t type) {
  switch (type) {
    case AE_IFCHR: return "a character device";
    case AE_IFBLK: return "a block device";
    case AE_IFIFO: return "a FIFO";
    case AE_IFSOCK: return "a socket";
    default: return "an entry of unknown type";
  }
}

// Entry names are UTF-8 in a package, and libarchive converts them to and
// from the character set of the thread's locale (LC_CTYPE): while reading,
// where a name it cannot convert is a warning (which fails the install), and
// while writing, where the bytes it creates on disk are the locale's. pkexec
// starts the administrator helper in the C locale, which is ASCII, and a
// user's session may be Latin-1. So the unpacking thread reads and writes
// names with a UTF-8 LC_CTYPE of its own while this object lives; the rest of
// its locale, the process's and other threads' stay as they are, which
// setlocale() could not promise in a program with threads.
class Utf8NamesOnThisThread {
 public:
  Utf8NamesOnThisThread() {
    if (std::string_view(nl_langinfo(CODESET)) == "UTF-8") return;  // the thread's own
    // A copy of the thread's locale (the process's, when the thread has none
    // of its own) with another LC_CTYPE.
    locale_t base = duplocale(uselocale(static_cast<locale_t>(nullptr)));
    if (base == nullptr) {
      error_ = errno;
      return;
    }
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", base);
    // Without a UTF-8 locale on the system, ASCII: a name that is not
    // fails loudly instead of landing on disk in another character set.
    if (utf8 == nullptr) utf8 = newlocale(LC_CTYPE_MASK, "C", base);
    if (utf8 == nullptr) {
      error_ = errno;
      freelocale(base);
      return;
    }
    own_ = utf8;
    previous_ = uselocale(own_);
  }
  ~Utf8NamesOnThisThread() {
    if (own_ == nullptr) return;
    uselocale(previous_);
    freelocale(own_);
  }
  Utf8NamesOnThisThread(const Utf8NamesOnThisThread&) = delete;
  Utf8NamesOnThisThread& operator=(const Utf8NamesOnThisThread&) = delete;

  // Why the thread could not switch (out of memory); 0 when names are read
  // and written as UTF-8 (or as ASCII, on a system without a UTF-8 locale).
  int error() const { return error_; }

 private:
  locale_t own_ = nullptr;
  locale_t previous_ = nullptr;
  int error_ = 0;
};

// libarchive's read callback over the inflating thread's blocks.
la_ssize_t read_inflated(archive* a, void* stream, const void** buffer) {
  auto* gunzip = static_cast<GunzipStream*>(stream);
  const std::string_view block = gunzip->next();
  if (block.empty()) {
    const std::string failure = gunzip->failure();
    if (!failure.empty()) {
      // No errno: the text is the whole story (-1 is libarchive's own
      // "miscellaneous error" number).
      archive_set_error(a, -1, "%s", failure.c_str());
      return -1;
    }
  }
  *buffer = block.data();
  return static_cast<la_ssize_t>(block.size());
}

// Checks one entry and points it at its place below `bundle_dir`: the
// place, or nothing for the archive's top-level directory, which is the
// bundle itself.
std::expected<std::optional<fs::path>, std::string> place_entry(archive_entry* entry,
                                                                const fs::path& bundle_dir) {
  const char* raw_name = archive_entry_pathname(entry);
  if (raw_name == nullptr) return refuse("an entry without a readable name");
  auto relative = path_in_bundle(raw_name);
  if (!relative) return refuse(relative.error());
  if (!*relative) return std::nullopt;
  const fs::path rel_path(**relative);

  const char* hardlink = archive_entry_hardlink(entry);
  const mode_t type = archive_entry_filetype(entry);
  if (hardlink != nullptr) {
    auto link_rel = path_in_bundle(hardlink);
    if (!link_rel) return refuse("a hard link to " + link_rel.error());
    if (!*link_rel || !reached_without_links(bundle_dir, **link_rel)) {
      return refuse("a hard link to a place outside the bundle or behind a symbolic link: " +
                    std::string(raw_name) + " -> " + hardlink);
    }
    const std::string link_target = (bundle_dir / **link_rel).string();
    archive_entry_set_hardlink(entry, link_target.c_str());
  } else if (type == AE_IFLNK) {
    const char* link_to = archive_entry_symlink(entry);
    if (link_to == nullptr || !link_target_stays_inside(**relative, link_to)) {
      return refuse("a symbolic link that points outside the bundle: " + std::string(raw_name) +
                    " -> " + (link_to ? link_to : ""));
    }
  } else if (type != AE_IFREG && type != AE_IFDIR) {
    return refuse(std::string(kind_name(type)) + ": " + raw_name);
  }
  if (!reached_without_links(bundle_dir, rel_path.parent_path())) {
    return refuse("an entry inside a symbolic link: " + std::string(raw_name));
  }
  return bundle_dir / rel_path;
}

// Writes one checked entry at `target`. Anything but ARCHIVE_OK fails the
// install: libarchive reports a write that ran out of space or hit an I/O
// error as ARCHIVE_WARN and goes on, which would leave a file of the right
// size with zeros after the failure point.
std::expected<void, std::string> write_entry(archive* in, archive* out, archive_entry* entry,
                                             const fs::path& target) {
  const std::string name = archive_entry_pathname(entry);  // the entry's own, for messages
  archive_entry_set_pathname(entry, target.c_str());
  archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
  if (archive_write_header(out, entry) != ARCHIVE_OK) return entry_failure(out, "write", name);
  const bool has_data = archive_entry_size(entry) > 0 && archive_entry_hardlink(entry) == nullptr &&
                        archive_entry_filetype(entry) == AE_IFREG;
  while (has_data) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(in, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return entry_failure(in, "read", name);
    if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) {
      return entry_failure(out, "write", name);
    }
  }
  if (archive_write_finish_entry(out) != ARCHIVE_OK) return entry_failure(out, "write", name);
  return {};
}

// The reader of a package and the writer of its files.
struct Archives {
  ArchiveReader reader{archive_read_new()};
  ArchiveWriter writer{archive_write_disk_new()};
  // A gzip package is inflated on a thread of its own while this one writes
  // the files; anything else goes to libarchive as it is, only to be named
  // in the refusal of the first header.
  std::optional<GunzipStream> gunzip;
};

std::expected<void, std::string> open_archives(Archives& a, std::string_view package) {
  if (!a.reader || !a.writer) return std::unexpected(std::string("cannot set up the archive reader"));
  archive* in = a.reader.get();
  archive* out = a.writer.get();
  if (GunzipStream::looks_like_gzip(package)) a.gunzip.emplace(package);
  archive_read_support_format_tar(in);
  // No ARCHIVE_EXTRACT_OWNER, _ACL, _XATTR, _FFLAGS: nothing but the mode
  // bits we allow and the times comes from the archive. The paths handed to
  // the writer are absolute by construction (the bundle directory, which is
  // canonical, joined with the checked entry path), so _SECURE_NOABSOLUTEPATHS
  // cannot be used; absolute entry names are refused by place_entry instead.
  const int flags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                    ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;
  if (archive_write_disk_set_options(out, flags) != ARCHIVE_OK) return archive_failure(out);
  const int opened = a.gunzip ? archive_read_open(in, &*a.gunzip, nullptr, read_inflated, nullptr)
                              : archive_read_open_memory(in, package.data(), package.size());
  if (opened != ARCHIVE_OK) return archive_failure(in);
  return {};
}

}  // namespace

std::expected<UnpackResult, std::string> unpack_package(std::string_view package,
                                                        const fs::path& bundle_dir,
                                                        const std::function<void()>& after_entry) {
  // Before the archive objects, which look up the character set once, and
  // outliving them.
  const Utf8NamesOnThisThread utf8_names;
  if (utf8_names.error() != 0) {
    return std::unexpected("cannot read the update package's names as UTF-8: " +
                           std::error_code(utf8_names.error(), std::generic_category()).message());
  }
  Archives archives;
  if (auto opened = open_archives(archives, package); !opened) return std::unexpected(opened.error());
  archive* in = archives.reader.get();
  archive* out = archives.writer.get();

  UnpackResult result;
  for (bool first = true;; first = false) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(in, &entry);
    // A tar that libarchive reads, but not the compressed package that a
    // release is.
    if (first && !archives.gunzip && r != ARCHIVE_FATAL) {
      return std::unexpected(std::string("the update package is not gzip-compressed"));
    }
    if (r == ARCHIVE_EOF) break;
    // A warning while reading means a damaged or unexpected archive: a
    // signed package is either read cleanly or not installed.
    if (r != ARCHIVE_OK) return archive_failure(in);

    auto target = place_entry(entry, bundle_dir);
    if (!target) return std::unexpected(target.error());
    if (!*target) continue;
    if (auto written = write_entry(in, out, entry, **target); !written) {
      return std::unexpected(written.error());
    }
    ++result.entries;
    if (after_entry) after_entry();
  }
  // Directory modes and times are applied here, after their contents.
  if (archive_write_close(out) != ARCHIVE_OK) {
    return entry_failure(out, "finish", "the directories");
  }
  if (result.entries == 0) return refuse("no files");
  return result;
}

}  // namespace murravine::self_updater
