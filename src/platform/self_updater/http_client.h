// HTTPS GET for the update check and the package download.
//
// Only https, for the request and for every redirect; certificates and host
// names are always verified. A request ends with the client's error when it
// cannot connect within `connect_timeout`, or when no byte arrives for
// `stall_timeout`; a transfer that keeps making progress has no time limit.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace murravine::self_updater {

// Sent with every update request; names the self-updater and its version.
inline constexpr std::string_view kUserAgent = "murravine-self-updater/1.0.0";

struct HttpOptions {
  // Connection set-up, TLS handshake included.
  std::chrono::milliseconds connect_timeout{30'000};
  // Longest time without receiving a byte, once the request is under way.
  std::chrono::milliseconds stall_timeout{60'000};
  // Certificate authorities to trust instead of the system's store.
  std::optional<std::filesystem::path> ca_file;
};

struct HttpResponse {
  long status = 0;
  // The body of a 2xx answer; other answers' bodies are not read.
  std::string body;
};

// Sends a GET with the given Accept header and waits for the whole answer.
// A transport failure (connection, name resolution, TLS, a stall, a
// cancellation through `stop`) is an error naming the URL and the reason.
std::expected<HttpResponse, std::string> http_get(const std::string& url,
                                                  std::string_view accept,
                                                  const HttpOptions& options,
                                                  std::stop_token stop = {});

}  // namespace murravine::self_updater
