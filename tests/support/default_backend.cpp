// Unit tests link the in-memory backend as the program's default one.
#include "memory_backend.h"

namespace murravine::platform {

std::unique_ptr<Backend> make_default_backend() { return std::make_unique<testing::MemoryBackend>(); }

}  // namespace murravine::platform
