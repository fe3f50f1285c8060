/*
 * Maps archive entry paths to paths inside the bundle and judges symbolic-link targets by text,
 * both by splitting on '/' and walking the components.
 */
#include "platform/self_updater/bundle_paths.h"

#include <vector>

namespace murravine::self_updater {
namespace {

// "a//b/" gives a, an empty part and b: repeated slashes give empty parts, a trailing slash gives
// none, and an empty path gives no parts.
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> path_in_bundle(std::string_view entry_path) {
  if (entry_path.empty()) return std::unexpected(std::string("an entry without a name"));
  if (entry_path.front() == '/') {
    return std::unexpected("an entry with an absolute path: " + std::string(entry_path));
  }
  // "./Murravine.app/x": the leading "." is the first component, as
  // "Murravine.app" is in "Murravine.app/x".
  std::vector<std::string_view> parts;
  bool first = true;
  for (const std::string_view part : split(entry_path)) {
    // ".." is refused anywhere, even where it would only cancel a component, as in "a/../b".
    if (part == "..") {
      return std::unexpected("an entry with a \"..\" component: " + std::string(entry_path));
    }
    if (part.empty() || (part == "." && !first)) continue;
    parts.push_back(part);
    first = false;
  }
  // "Murravine.app/Contents//./Info.plist" keeps three parts and yields "Contents/Info.plist";
  // "Murravine.app/" keeps one part and yields nothing.
  if (parts.size() < 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (i > 1) out += '/';
    out += parts[i];
  }
  return out;
}

bool link_target_stays_inside(std::string_view link_path, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  // Depth of the directory that holds the link, below the bundle directory.
  long depth = 0;
  const auto link_parts = split(link_path);
  // "Contents/Frameworks/Current" gives depth 2. The target "../Resources" then goes to 1 and back
  // to 2 and stays inside, while "../../../x" drops below 0 at its third step.
  for (std::size_t i = 0; i + 1 < link_parts.size(); ++i) {
    if (!link_parts[i].empty() && link_parts[i] != ".") ++depth;
  }
  for (const std::string_view part : split(target)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (--depth < 0) return false;
    } else {
      ++depth;
    }
  }
  return true;
}

}  // namespace murravine::self_updater
