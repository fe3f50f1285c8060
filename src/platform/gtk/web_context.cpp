#include "platform/gtk/web_context.h"

#include "platform/core/diagnostics.h"
#include "platform/gtk/website_data_dirs.h"

namespace murravine::platform::gtk {

WebContext make_web_context(const std::string& identifier, const std::string& product_name) {
  WebsiteDataPlan plan =
      plan_website_data(identifier, g_get_user_data_dir(), g_get_user_cache_dir());
  for (const std::string& line : website_data_lines(plan)) diagnostic_line(line);

  GObjectPtr<WebKitWebsiteDataManager> manager;
  if (plan.data) {
    // Both bases are always given: a base left out falls back to the
    // engine's default under the user's cache directory, which may be the
    // one refused.
    manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", plan.data->c_str(), "base-cache-directory", plan.cache->c_str(),
        nullptr));
  } else {
    manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new_ephemeral());
  }
  WebContext made;
  made.context = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  // The engine has no switch for the HTTP disk cache alone: this model
  // turns its memory and disk caches off, so no page resource is written.
  if (plan.data && !plan.http_cache)
    webkit_web_context_set_cache_model(made.context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The engine keeps cookies in memory unless given a store; the database
  // keeps those with a lifetime and drops session cookies at the end.
  if (plan.cookies)
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), plan.cookies->c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  made.notice = website_data_notice(plan, product_name);
  return made;
}

}  // namespace murravine::platform::gtk
