#include "platform/components/system_opener.h"

namespace murravine::platform {

std::expected<void, std::string> SystemOpener::initialize(const ShellHandle& app,
                                                          const nlohmann::json*) {
  app_ = app.weak();
  return {};
}

std::expected<void, std::string> SystemOpener::open_url(std::string_view url,
                                                        std::optional<std::string> with) const {
  auto handle = app_.lock();
  if (!handle) return std::unexpected(std::string("the application has ended"));
  if (with) return std::unexpected("opening with a specific program is not supported: " + *with);
  const ShellHandle& app = *handle;
  if (app.on_main_thread()) return app.backend().open_uri(url);
  // The desktop's launcher is a main-thread service; from another thread the
  // request is queued there and only a failure to queue it is reported.
  return app.run_on_main_thread([app, text = std::string(url)] { (void)app.backend().open_uri(text); });
}

}  // namespace murravine::platform
