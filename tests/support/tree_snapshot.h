// A directory tree as text, to compare the bundle before and after.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace murravine::test {

// Path relative to `root` -> "dir 755", "file 644 <content>", "link <target>".
using Tree = std::map<std::string, std::string>;

Tree snapshot(const std::filesystem::path& root);

// The same, for the tree a list of bundle files should produce.
std::string describe_file(unsigned mode, const std::string& content);

}  // namespace murravine::test
