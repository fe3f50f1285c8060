#include "platform/gtk/website_data_dirs.h"

#include <utility>

namespace murravine::platform::gtk {

std::expected<WebsiteDataDirs, std::string> website_data_dirs(
    std::string_view identifier, const std::filesystem::path& data_home,
    const std::filesystem::path& cache_home) {
  if (identifier.empty() || identifier == "." || identifier == ".." ||
      identifier.find('/') != std::string_view::npos ||
      identifier.find('\0') != std::string_view::npos)
    return std::unexpected(std::string(1, '"').append(identifier).append("\" cannot name a directory"));
  // A relative base would put the data wherever the program was started.
  if (!data_home.is_absolute() || !cache_home.is_absolute())
    return std::unexpected(std::string("the user's data and cache directories are not absolute"));
  WebsiteDataDirs dirs;
  dirs.data = data_home / std::string(identifier);
  dirs.cache = cache_home / std::string(identifier);
  dirs.cookies = dirs.data / "cookies.sqlite";
  return dirs;
}

WebsiteDataPlan plan_website_data(std::string_view identifier,
                                  const std::filesystem::path& data_home,
                                  const std::filesystem::path& cache_home) {
  WebsiteDataPlan plan;
  auto dirs = website_data_dirs(identifier, data_home, cache_home);
  if (!dirs) {
    plan.data_refused = DirectoryRefusal{{}, dirs.error()};
    plan.cache_refused = DirectoryRefusal{{}, dirs.error()};
    return plan;
  }
  // Each directory is judged on its own: one in a bad state must not cost
  // what the other keeps.
  if (auto data = prepare_private_directory(data_home, identifier); !data)
    plan.data_refused = std::move(data.error());
  if (auto cache = prepare_private_directory(cache_home, identifier); !cache)
    plan.cache_refused = std::move(cache.error());
  if (plan.data_refused) return plan;
  plan.data = dirs->data;
  plan.cookies = dirs->cookies;
  plan.http_cache = !plan.cache_refused;
  // The engine writes its cache directory even with the HTTP cache off
  // (the HSTS list, the pages' Cache API storage), so a refused one is
  // replaced by a directory inside the data directory, which is private.
  plan.cache = plan.http_cache ? dirs->cache : dirs->data / std::string(kCacheInsideData);
  return plan;
}

std::vector<std::string> website_data_lines(const WebsiteDataPlan& plan) {
  std::vector<std::string> lines;
  if (plan.data_refused)
    lines.push_back("website data is kept for this session only: " + plan.data_refused->text);
  if (plan.cache_refused)
    lines.push_back("the web engine's disk cache is off: " + plan.cache_refused->text);
  return lines;
}

std::optional<MessageRequest> website_data_notice(const WebsiteDataPlan& plan,
                                                  std::string_view product_name) {
  if (!plan.data_refused) return std::nullopt;
  MessageRequest request;
  request.title = "Website data cannot be kept";
  request.kind = MessageKind::warning;
  std::string product = product_name.empty() ? "the application" : std::string(product_name);
  request.text = plan.data_refused->text +
                 ".\n\nUntil that is fixed, sign-ins and other website data last only until " +
                 product + " quits.";
  return request;
}

}  // namespace murravine::platform::gtk
