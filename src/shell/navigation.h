// What window "main" loads in place and what goes to the default browser.
#pragma once

#include "platform/core/shell.h"
#include "platform/url/url.h"

namespace murravine::shell {

// True for URLs that belong inside the window: "data", "blob" and "about"
// URLs, https pages of the service's domain and its sub-domains, and the
// application's local content.
bool is_internal_url(const url::Url& url);

// The navigation hook: internal pages and the listed outside hosts load in
// place; everything else is handed to the default handler and cancelled.
bool allow_navigation(const platform::ShellHandle& app, const url::Url& url);

// The new-window hook: never opens a second window. Pages of the service load
// in window "main"; "about", "data", "blob" and local-content addresses are
// dropped quietly; everything else goes to the default handler.
platform::PopupDecision handle_new_window(const platform::ShellHandle& app, const url::Url& url,
                                          const platform::WindowFeatures& features);

// The download hook: every download proceeds to the proposed destination.
bool allow_download(platform::DownloadEvent& event);

// Hands `url` to the system opener; stamps the checkout time first when it
// is a page of the payment provider. Links of our own scheme go nowhere, and
// schemes other than web, mail and phone ones are not handed out.
void open_externally(const platform::ShellHandle& app, const url::Url& url);

}  // namespace murravine::shell
