// The GTK 3 + WebKitGTK backend, as the program's entry asks for it. No
// toolkit header: the entry and the platform never see the toolkit.
#pragma once

#include <memory>

#include "platform/core/backend.h"

namespace murravine::platform {

std::unique_ptr<Backend> make_gtk_backend();

}  // namespace murravine::platform
