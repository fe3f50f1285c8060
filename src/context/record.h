// This application's record, generated from config/ and dist/ when the
// application is built (see CMakeLists.txt here and tools/gen_context.cpp).
#pragma once

#include "platform/record/app_context.h"
#include "platform/record/built_in_assets.h"

namespace murravine::context {

// Assembles the record. Runs once, on the context thread; the descriptor is
// moved into the record.
platform::AppContext build_app_context(platform::BuiltInAssets assets);

// The descriptor of the assets compiled into this build.
platform::BuiltInAssets built_in_assets();

}  // namespace murravine::context
