// The application's start: registrations, the record on its own thread,
// the build and the event loop.
#pragma once

#include <expected>
#include <string>

#include "platform/record/app_context.h"
#include "platform/core/shell.h"

namespace murravine::shell {

// A builder with every registration of the application, in order: the four
// components, the two managed states and the four hooks.
platform::ShellBuilder make_app_builder();

// Assembles the record on the context thread ("generated quarn context
// creation", 8 MiB stack) and waits for it. A thread that cannot be
// started ends the process.
platform::AppContext assemble_app_context(platform::BuiltInAssets assets);

// Registers, assembles, builds on the backend that `make_backend` makes
// and runs. Never returns.
[[noreturn]] void run_app(platform::BackendFactory make_backend);

// The process entry's one call; the entry chooses the backend.
[[noreturn]] void program_entry(platform::BackendFactory make_backend);

}  // namespace murravine::shell
