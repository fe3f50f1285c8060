/*
 * Built on the first call and destroyed at program exit with the static.
 */
#include "server_world.h"

#include <memory>

namespace murravine::test {

ServerWorld& server_world() {
  static const auto world = std::make_unique<ServerWorld>();
  return *world;
}

}  // namespace murravine::test
