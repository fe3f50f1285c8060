#include "platform/gtk/web_context.h"

#include "platform/core/diagnostics.h"
#include "platform/gtk/website_data_dirs.h"

namespace murravine::platform::gtk {
namespace {

std::expected<WebsiteDataDirs, std::string> prepare(const std::string& identifier) {
  auto dirs = website_data_dirs(identifier, g_get_user_data_dir(), g_get_user_cache_dir());
  if (!dirs) return dirs;
  if (auto made = ensure_private_directory(dirs->data); !made) return std::unexpected(made.error());
  if (auto made = ensure_private_directory(dirs->cache); !made) return std::unexpected(made.error());
  return dirs;
}

}  // namespace

GObjectPtr<WebKitWebContext> make_web_context(const std::string& identifier) {
  auto dirs = prepare(identifier);
  GObjectPtr<WebKitWebsiteDataManager> manager;
  if (dirs) {
    manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", dirs->data.c_str(), "base-cache-directory", dirs->cache.c_str(),
        nullptr));
  } else {
    diagnostic_line("website data is kept for this session only: " + dirs.error());
    manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new_ephemeral());
  }
  auto context = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  // The engine keeps cookies in memory unless given a store; the database
  // keeps those with a lifetime and drops session cookies at the end.
  if (dirs)
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), dirs->cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return context;
}

}  // namespace murravine::platform::gtk
