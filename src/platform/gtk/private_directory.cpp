#include "platform/gtk/private_directory.h"

#include <fcntl.h>
#include <pwd.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace murravine::platform::gtk {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kPrivate = 0700;
// As many links as the kernel follows in one lookup before it gives up.
constexpr int kMaxLinks = 40;
// A directory made or removed by someone else between our look and our
// step is looked at again, a few times, before the walk gives up.
constexpr int kMaxAttempts = 3;
// Directories are opened only as places to look things up (O_PATH): that
// needs no read permission, so a home of mode 0711 can be walked through.
constexpr int kPassage = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

using Fd = posix::UniqueFd;

// What is wrong, with which path: "<path> <reason>: <remedy>". The reason
// also reads after "which".
struct Problem {
  std::string path;
  std::string reason;
  std::string remedy;
  bool missing = false;  // the path does not exist
};

// A directory reached by the walk, with the path it was reached at (links
// resolved, so it names the directory itself).
struct Place {
  Fd fd;
  std::string path;
};

struct Step {
  std::string name;
  bool from_link = false;  // part of what a link points to: never made by us
};

std::string join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string error_text(int error) { return std::strerror(error); }

std::string owner_name(uid_t uid) {
  if (uid == 0) return "root";
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    return "user " + std::string(found->pw_name);
  return "user id " + std::to_string(uid);
}

std::string group_name(gid_t gid) {
  long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    return "group " + std::string(found->gr_name);
  return "group id " + std::to_string(gid);
}

void push_path(std::deque<Step>& steps, const std::string& path, bool from_link) {
  std::vector<Step> parts;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(begin, end - begin);
    if (!part.empty() && part != ".") parts.push_back({std::move(part), from_link});
    begin = end + 1;
  }
  steps.insert(steps.begin(), parts.begin(), parts.end());
}

class Walk {
 public:
  // Opens "/". Fails only when "/" cannot be opened.
  static std::expected<Walk, Problem> start() {
    Walk walk;
    walk.user_ = ::geteuid();
    auto root = walk.open_root();
    if (!root) return std::unexpected(root.error());
    struct stat st {};
    if (::fstat(root->fd.get(), &st) != 0)
      return std::unexpected(
          Problem{"/", "cannot be inspected (" + error_text(errno) + ")", "check the system"});
    walk.root_owner_ = st.st_uid;
    return walk;
  }

  uid_t user() const { return user_; }

  std::expected<Place, Problem> open_root() const {
    Fd fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
      return std::unexpected(
          Problem{"/", "cannot be opened (" + error_text(errno) + ")", "check the system"});
    return Place{std::move(fd), "/"};
  }

  std::expected<Place, Problem> reopen(const Place& place) const {
    Fd fd(::dup(place.fd.get()));
    if (!fd) return std::unexpected(cannot_open(place.path, errno));
    return Place{std::move(fd), place.path};
  }

  // Whether `owner` may own a directory or a link on the way.
  bool trusted(uid_t owner) const { return owner == user_ || owner == 0 || owner == root_owner_; }

  // A directory that names are looked up in: someone who could change its
  // entries decides where the lookup leads.
  std::optional<Problem> judge_passage(const Place& place) const {
    struct stat st {};
    if (::fstat(place.fd.get(), &st) != 0)
      return Problem{place.path, "cannot be inspected (" + error_text(errno) + ")",
                     "check its permissions"};
    if (!trusted(st.st_uid))
      return Problem{place.path,
                     "belongs to " + owner_name(st.st_uid) + ", who can replace what lies in it",
                     "keep the directory in a place of your own"};
    if ((st.st_mode & S_ISVTX) == 0) {
      if (st.st_mode & S_IWOTH)
        return Problem{place.path, "can be written by every user",
                       "take that away (chmod o-w " + place.path + ")"};
      if (st.st_mode & S_IWGRP)
        return Problem{place.path, "can be written by " + group_name(st.st_gid),
                       "take that away (chmod g-w " + place.path + ")"};
    }
    return std::nullopt;
  }

  // Walks `steps` from `from`. Every directory looked up in is judged; the
  // one reached at the end is the caller's to judge. Missing directories
  // are made when `make_missing` and they are not part of a link's target.
  std::expected<Place, Problem> walk(Place from, std::deque<Step> steps, bool make_missing) {
    Place here = std::move(from);
    int attempts = 0;
    while (!steps.empty()) {
      Step step = steps.front();
      if (auto problem = judge_passage(here)) return std::unexpected(*problem);
      if (step.name == "..") {
        Fd up(::openat(here.fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!up) return std::unexpected(cannot_open(parent_of(here.path), errno));
        here = Place{std::move(up), parent_of(here.path)};
        steps.pop_front();
        continue;
      }
      std::string path = join(here.path, step.name);
      Fd next(::openat(here.fd.get(), step.name.c_str(), kPassage));
      if (next) {
        here = Place{std::move(next), path};
        steps.pop_front();
        attempts = 0;
        continue;
      }
      int error = errno;
      if (++attempts > kMaxAttempts)
        return std::unexpected(Problem{path, "keeps changing while it is looked at",
                                       "make sure no other program changes it"});
      if (error == ENOENT) {
        if (!make_missing || step.from_link)
          return std::unexpected(Problem{path, "does not exist", "make that directory", true});
        if (::mkdirat(here.fd.get(), step.name.c_str(), kPrivate) != 0 && errno != EEXIST)
          return std::unexpected(cannot_make(here, step.name, errno));
        continue;  // opened and judged on the next round
      }
      if (error != ENOTDIR && error != ELOOP) return std::unexpected(cannot_open(path, error));
      // Not a directory: a link to follow, or something in the way.
      struct stat st {};
      if (::fstatat(here.fd.get(), step.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // gone meanwhile: looked at again
        return std::unexpected(cannot_open(path, errno));
      }
      if (!S_ISLNK(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) continue;  // replaced meanwhile: looked at again
        return std::unexpected(not_a_directory(path, st));
      }
      if (!trusted(st.st_uid))
        return std::unexpected(
            Problem{path, "is a link that belongs to " + owner_name(st.st_uid), "remove it"});
      auto target = read_link(here, step.name);
      if (!target) {
        // No longer a link, or gone: looked at again.
        if (target.error() == EINVAL || target.error() == ENOENT) continue;
        return std::unexpected(cannot_open(path, target.error()));
      }
      if (++links_ > kMaxLinks)
        return std::unexpected(
            Problem{path, "leads through more than " + std::to_string(kMaxLinks) + " links",
                    "remove the loop of links"});
      steps.pop_front();
      attempts = 0;
      push_path(steps, *target, true);
      if (!target->empty() && target->front() == '/') {
        auto root = open_root();
        if (!root) return std::unexpected(root.error());
        here = std::move(*root);
      }
    }
    return here;
  }

  static std::expected<std::string, int> read_link(const Place& dir, const std::string& name) {
    std::vector<char> buffer(256);
    for (;;) {
      ssize_t n = ::readlinkat(dir.fd.get(), name.c_str(), buffer.data(), buffer.size());
      if (n < 0) return std::unexpected(errno);
      if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
      buffer.resize(buffer.size() * 2);
    }
  }

  static Problem not_a_directory(const std::string& path, const struct stat& st) {
    if (S_ISREG(st.st_mode))
      return Problem{path, "is a file, not a directory", "move it away or remove it"};
    return Problem{path, "is not a directory", "move it away or remove it"};
  }

  static Problem cannot_open(const std::string& path, int error) {
    return Problem{path, "cannot be opened (" + error_text(error) + ")", "check its permissions"};
  }

  // A directory could not be made in `parent`. When the user may not write
  // there, the parent is what needs fixing.
  Problem cannot_make(const Place& parent, const std::string& name, int error) const {
    const std::string path = join(parent.path, name);
    struct stat st {};
    if ((error == EACCES || error == EPERM) && ::fstat(parent.fd.get(), &st) == 0 &&
        st.st_uid != user_)
      return Problem{
          parent.path,
          "belongs to " + owner_name(st.st_uid) + " and does not let you make " + name + " in it",
          "give it back to your user, or make " + name + " there for your user"};
    return Problem{path, "cannot be made (" + error_text(error) + ")",
                   "make it yourself, for your user alone (mkdir -m 700 " + path + ")"};
  }

 private:
  Walk() = default;
  uid_t user_ = 0;
  uid_t root_owner_ = 0;
  int links_ = 0;
};

// Closes the directory at `place` to group and others. `place` is opened
// for lookups only; the directory itself is opened through it (no path is
// looked up again) to change its mode.
std::optional<Problem> make_private(const Place& place, mode_t mode) {
  if ((mode & 07777) == kPrivate) return std::nullopt;
  Fd dir(::openat(place.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir || ::fchmod(dir.get(), kPrivate) != 0)
    return Problem{place.path, "cannot be closed to other users (" + error_text(errno) + ")",
                   "run chmod 700 " + place.path};
  return std::nullopt;
}

std::string sentence(const Problem& p) { return p.path + " " + p.reason + ": " + p.remedy; }

// `subject` is the directory asked for; `problem` is about it or about a
// directory on its way.
std::string about(const std::string& subject, const Problem& problem) {
  if (problem.path == subject) return sentence(problem);
  return subject + " lies below " + problem.path + ", which " + problem.reason + ": " +
         problem.remedy;
}

std::unexpected<DirectoryRefusal> refuse(const fs::path& directory, std::string text) {
  return std::unexpected(DirectoryRefusal{directory, std::move(text)});
}

}  // namespace

std::expected<void, DirectoryRefusal> prepare_private_directory(const fs::path& base,
                                                                std::string_view name) {
  const fs::path directory = base / fs::path(std::string(name));
  const std::string subject = directory.string();
  if (!base.is_absolute())
    return refuse(directory, subject + " is not an absolute path: name the directory from /");
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return refuse(directory, "\"" + std::string(name) + "\" cannot name a directory");

  auto walk = Walk::start();
  if (!walk) return refuse(directory, about(subject, walk.error()));
  auto root = walk->open_root();
  if (!root) return refuse(directory, about(subject, root.error()));
  std::deque<Step> steps;
  push_path(steps, base.string(), false);
  auto parent = walk->walk(std::move(*root), std::move(steps), true);
  if (!parent) return refuse(directory, about(subject, parent.error()));
  if (auto problem = walk->judge_passage(*parent))
    return refuse(directory, about(subject, *problem));

  const std::string own_name(name);
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    Fd fd(::openat(parent->fd.get(), own_name.c_str(), kPassage));
    if (fd) {
      struct stat st {};
      if (::fstat(fd.get(), &st) != 0)
        return refuse(directory, subject + " cannot be inspected (" + error_text(errno) +
                                     "): check its permissions");
      if (st.st_uid != walk->user())
        return refuse(directory, subject + " belongs to " + owner_name(st.st_uid) +
                                     ": remove it or give it back to your user");
      if (auto problem = make_private(Place{std::move(fd), subject}, st.st_mode))
        return refuse(directory, sentence(*problem));
      return {};
    }
    int error = errno;
    if (error == ENOENT) {
      if (::mkdirat(parent->fd.get(), own_name.c_str(), kPrivate) != 0 && errno != EEXIST) {
        Problem problem = walk->cannot_make(*parent, own_name, errno);
        // Named as asked for, also when links on the way lead elsewhere.
        if (problem.path == join(parent->path, own_name)) problem.path = subject;
        return refuse(directory, about(subject, problem));
      }
      continue;
    }
    if (error != ENOTDIR && error != ELOOP)
      return refuse(directory, sentence(Walk::cannot_open(subject, error)));

    struct stat st {};
    if (::fstatat(parent->fd.get(), own_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return refuse(directory, sentence(Walk::cannot_open(subject, errno)));
    }
    if (S_ISDIR(st.st_mode)) continue;
    if (!S_ISLNK(st.st_mode))
      return refuse(directory, sentence(Walk::not_a_directory(subject, st)));

    // The user's own link: what it leads to must be the user's directory,
    // reached through directories that pass the same judgement.
    if (st.st_uid != walk->user())
      return refuse(directory, subject + " is a link that belongs to " + owner_name(st.st_uid) +
                                   ": remove it, or replace it with a directory of your own");
    auto target = Walk::read_link(*parent, own_name);
    if (!target) {
      if (target.error() == EINVAL || target.error() == ENOENT) continue;
      return refuse(directory, sentence(Walk::cannot_open(subject, target.error())));
    }
    const std::string link = subject + " is a link to " + *target;
    // The target as the walk will name it, to say "which" when the problem
    // is with the target itself.
    const std::string named = (*target)[0] == '/'
                                  ? fs::path(*target).lexically_normal().string()
                                  : (fs::path(parent->path) / *target).lexically_normal().string();
    std::deque<Step> target_steps;
    push_path(target_steps, *target, true);
    // A relative link leads on from the directory it lies in.
    std::expected<Place, Problem> start =
        (*target)[0] == '/' ? walk->open_root() : walk->reopen(*parent);
    if (!start) return refuse(directory, link + "; " + sentence(start.error()));
    auto reached = walk->walk(std::move(*start), std::move(target_steps), false);
    if (!reached) {
      const Problem& p = reached.error();
      if (p.path == named)
        return refuse(directory, link + ", which " + p.reason + ": " +
                                     (p.missing ? "make that directory"
                                                : "point the link at a directory of your own") +
                                     ", or remove the link");
      return refuse(directory, link + "; " + sentence(p) + ", or remove the link");
    }
    struct stat target_st {};
    if (::fstat(reached->fd.get(), &target_st) != 0)
      return refuse(directory, link + ", which cannot be inspected (" + error_text(errno) +
                                   "): check its permissions, or remove the link");
    if (target_st.st_uid != walk->user())
      return refuse(directory, link + ", which belongs to " + owner_name(target_st.st_uid) +
                                   ": give it back to your user, or remove the link");
    if (auto problem = make_private(*reached, target_st.st_mode))
      return refuse(directory, link + "; " + sentence(*problem));
    return {};
  }
  return refuse(directory, subject +
                               " keeps changing while it is looked at: make sure no other "
                               "program changes it");
}

}  // namespace murravine::platform::gtk
