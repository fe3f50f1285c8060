/*
 * Keeps the configured desktop URL schemes and hands links of those schemes both to subscribers
 * and to callers of get_current. initialize reads the schemes from the settings and keeps a weak
 * handle to the application. ours filters URL texts down to those that parse and whose scheme
 * exactly equals a configured one. on_event turns each OpenedEvent with matching links into one
 * JSON payload for every listener, and it drops all listeners on ExitEvent. The mutex guards only
 * the listener list.
 */
#include "platform/components/link_receiver.h"

#include <algorithm>
#include <variant>

namespace murravine::platform {

std::expected<void, std::string> LinkReceiver::initialize(const ShellHandle& app,
                                                          const nlohmann::json* settings) {
  app_ = app.weak();
  // Without settings no scheme is configured, so ours accepts nothing.
  if (!settings) return {};
  try {
    if (settings->contains("desktop")) {
      const auto& desktop = settings->at("desktop");
      // An entry that is not a string throws, and the catch below turns that into an
      // initialization error.
      if (desktop.contains("schemes"))
        for (const auto& scheme : desktop.at("schemes")) schemes_.push_back(scheme.get<std::string>());
    }
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string("invalid settings: ") + e.what());
  }
  return {};
}

std::vector<url::Url> LinkReceiver::ours(const std::vector<std::string>& urls) const {
  std::vector<url::Url> links;
  for (const auto& text : urls) {
    auto parsed = url::Url::parse(text);
    if (!parsed) continue;
    // Matching links are kept in their input order, duplicates included.
    if (std::find(schemes_.begin(), schemes_.end(), parsed->scheme()) == schemes_.end()) continue;
    links.push_back(std::move(*parsed));
  }
  return links;
}

void LinkReceiver::on_event(const ShellHandle&, const ShellEvent& event) {
  if (std::holds_alternative<ExitEvent>(event)) {
    // Listeners own handles to the application; the loop is over.
    std::lock_guard lock(mutex_);
    listeners_.clear();
    return;
  }
  const auto* opened = std::get_if<OpenedEvent>(&event);
  if (!opened) return;
  auto links = ours(opened->urls);
  if (links.empty()) return;
  nlohmann::json payload = nlohmann::json::array();
  for (const auto& link : links) payload.push_back(link.href());
  OpenedLinksEvent out{payload.dump()};
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(mutex_);
    // Listeners are called from a copy, outside the lock, so a listener can subscribe without
    // deadlocking.
    listeners = listeners_;
  }
  for (auto& listener : listeners) listener(out);
}

void LinkReceiver::on_opened_links(Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

std::expected<std::optional<std::vector<url::Url>>, std::string> LinkReceiver::get_current() const {
  // The lock fails once the application has been destroyed, because only a weak handle is kept.
  auto app = app_.lock();
  if (!app) return std::unexpected(std::string("the application has ended"));
  auto links = ours(app->launch_urls());
  // An empty optional means no matching launch links, which is distinct from the error above.
  if (links.empty()) return std::optional<std::vector<url::Url>>{};
  return std::optional<std::vector<url::Url>>(std::move(links));
}

}  // namespace murravine::platform
