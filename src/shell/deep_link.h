// Sign-in links: links of the application's own scheme that complete a
// sign-in done in the default browser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/components/link_receiver.h"
#include "platform/core/shell.h"
#include "platform/url/url.h"

namespace murravine::shell {

// The listener for opened links: the payload must be a JSON array of
// absolute URL texts, or none of it is handled.
void handle_incoming_links(const platform::ShellHandle& app, const platform::OpenedLinksEvent& event);

// Brings window "main" forward and, for a sign-in link, loads the service's
// callback page (or its login error page) in it.
void handle_deep_link(const platform::ShellHandle& app, const url::Url& link);

// The decoded value of the first parameter called `name`, searched in the
// query and then in the fragment.
std::optional<std::string> query_param(const url::Url& link, std::string_view name);

// 1 to 512 characters of A-Z, a-z, 0-9, "-" and "_".
bool is_valid_auth_code(std::string_view code);

}  // namespace murravine::shell
