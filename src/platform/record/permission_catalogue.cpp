/*
 * Decides whether a command is granted: a match in any denied list refuses it before any allowed
 * list is searched, and a command in neither list is refused.
 */
#include "platform/record/permission_catalogue.h"

#include <algorithm>

namespace murravine::platform {

bool ResolvedGrants::allows(const std::string& command) const {
  for (const auto& [key, denied] : denied_commands)
    if (std::find(denied.begin(), denied.end(), command) != denied.end()) return false;
  for (const auto& [key, allowed] : allowed_commands)
    if (std::find(allowed.begin(), allowed.end(), command) != allowed.end()) return true;
  return false;
}

}  // namespace murravine::platform
