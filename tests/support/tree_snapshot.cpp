/*
 * Walks a tree and records each entry under its path relative to the root as a text of its type,
 * octal permissions and content or link target. describe_file builds the same text for a file, so
 * expected trees can be written by hand.
 */
#include "tree_snapshot.h"

#include <sys/stat.h>

#include <cstdio>

#include "temp_dir.h"

namespace murravine::test {

std::string describe_file(unsigned mode, const std::string& content) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%o", mode);
  return std::string("file ") + buf + " " + content;
}

Tree snapshot(const std::filesystem::path& root) {
  Tree tree;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).string();
    struct stat st {};
    // lstat describes a symlink as itself, not as its target. The mask keeps the permission and
    // set-id bits, so 0100755 gives "755".
    lstat(it->path().c_str(), &st);
    char mode[16];
    std::snprintf(mode, sizeof mode, "%o", st.st_mode & 07777);
    if (S_ISLNK(st.st_mode)) {
      tree[rel] = "link " + std::filesystem::read_symlink(it->path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      tree[rel] = std::string("dir ") + mode;
    } else if (S_ISREG(st.st_mode)) {
      tree[rel] = describe_file(st.st_mode & 07777, read_file(it->path()));
    } else {
      tree[rel] = "special";
    }
  }
  return tree;
}

}  // namespace murravine::test
