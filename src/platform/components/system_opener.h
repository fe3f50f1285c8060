// Opens URLs with the desktop's default handler for their scheme (the
// default browser for web pages).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/shell.h"

namespace murravine::platform {

class SystemOpener final : public Component {
 public:
  std::string_view name() const override { return "opener"; }
  std::expected<void, std::string> initialize(const ShellHandle& app,
                                              const nlohmann::json* settings) override;

  // Hands `url` to the default handler (or to `with`, a specific program,
  // which this application never names). Returns without waiting for the
  // opened program; the error has a printable text.
  std::expected<void, std::string> open_url(std::string_view url,
                                            std::optional<std::string> with = std::nullopt) const;

 private:
  WeakShellHandle app_;  // the application owns its components
};

}  // namespace murravine::platform
