// Serves the application's built-in assets under its own URL scheme.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/resources/asset_provider.h"

namespace murravine::platform::gtk {

// Registers `scheme` on `context`. Every request is answered from `assets`
// (which must outlive the context), by the keys local_content_candidates()
// lists; a request that no asset answers gets a 404. The scheme counts as
// secure (pages under it are secure contexts) and local (remote pages cannot
// load from it).
void register_local_content(WebKitWebContext* context, const std::string& scheme,
                            const AssetProvider* assets);

}  // namespace murravine::platform::gtk
