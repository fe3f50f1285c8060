// One HTTPS update server per test program, with the CA that signed its
// certificate and a second CA that did not.
#pragma once

#include "temp_dir.h"
#include "test_ca.h"
#include "update_server.h"

namespace murravine::test {

struct ServerWorld {
  TempDir dir{"updater-server"};
  TestCa ca = make_test_ca(dir.path(), "trusted");
  TestCa other_ca = make_test_ca(dir.path(), "other");
  UpdateServer server{ca, dir.path()};
};

// Started on first use, stopped when the program ends.
ServerWorld& server_world();

}  // namespace murravine::test
