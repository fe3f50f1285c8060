#include "shell/navigation.h"

#include <algorithm>
#include <string>

#include "platform/components/system_opener.h"
#include "platform/core/diagnostics.h"
#include "shell/checkout_refresh.h"
#include "shell/constants.h"
#include "shell/main_window.h"

namespace murravine::shell {
namespace {

// `host` is `domain` itself or a sub-domain of it: exact bytes, no folding.
bool is_domain_or_subdomain(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

// Schemes the desktop may be asked to open for a page. Anything else (file:,
// smb:, or a scheme some program registered) would let page content reach
// the local file system or launch arbitrary handlers, so it is not handed
// over.
constexpr std::string_view kOpenableSchemes[] = {"http", "https", "mailto", "tel"};

// Addresses that exist only inside the page that made them (a blank page,
// inline data, an object of the page's memory, the application's own
// content): no program outside the window can show them.
bool is_in_page_address(const url::Url& url) {
  std::string_view scheme = url.scheme();
  return scheme == "about" || scheme == "data" || scheme == "blob" ||
         scheme == LOCAL_CONTENT_SCHEME;
}

bool is_https_host_in(const url::Url& url, std::string_view domain) {
  auto host = url.host();
  return url.scheme() == "https" && host && is_domain_or_subdomain(*host, domain);
}

}  // namespace

bool is_internal_url(const url::Url& url) {
  std::string_view scheme = url.scheme();
  if (scheme == "data" || scheme == "blob" || scheme == "about") return true;
  if (scheme == "https") return is_https_host_in(url, SERVICE_DOMAIN);
  if (scheme == LOCAL_CONTENT_SCHEME) {
    auto host = url.host();
    return host && *host == LOCAL_CONTENT_HOST;
  }
  return false;
}

bool allow_navigation(const platform::ShellHandle& app, const url::Url& url) {
  if (is_internal_url(url)) return true;
  if (auto host = url.host(); url.scheme() == "https" && host &&
                              std::find(ALLOWED_EXTERNAL_HOSTS.begin(), ALLOWED_EXTERNAL_HOSTS.end(),
                                        *host) != ALLOWED_EXTERNAL_HOSTS.end())
    return true;
  open_externally(app, url);
  return false;
}

platform::PopupDecision handle_new_window(const platform::ShellHandle& app, const url::Url& url,
                                          const platform::WindowFeatures&) {
  if (is_internal_url(url) && url.scheme() == "https") {
    if (auto window = main_window(app)) (void)window->load_url(url);
  } else if (!is_in_page_address(url)) {
    open_externally(app, url);
  }
  // An in-page address asked for in a new window is dropped without a word:
  // handing it out could only fail.
  return platform::PopupDecision::deny;
}

bool allow_download(platform::DownloadEvent&) { return true; }

void open_externally(const platform::ShellHandle& app, const url::Url& url) {
  if (url.scheme() == LINK_SCHEME) return;
  if (is_https_host_in(url, PAYMENT_DOMAIN)) {
    if (auto* refresh = app.try_state<CheckoutRefresh>()) {
      Instant now = app.now();  // read before the lock is taken
      refresh->stamp_checkout(now);
    }
  }
  if (std::find(std::begin(kOpenableSchemes), std::end(kOpenableSchemes), url.scheme()) ==
      std::end(kOpenableSchemes)) {
    platform::diagnostic_line("not opening " + url.href() + " externally: the scheme \"" +
                              std::string(url.scheme()) + "\" is not opened from pages");
    return;
  }
  auto opened = app.component<platform::SystemOpener>().open_url(url.href());
  if (!opened)
    platform::diagnostic_line("failed to open " + url.href() + " externally: " + opened.error());
}

}  // namespace murravine::shell
