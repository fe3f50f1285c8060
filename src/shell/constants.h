// The shell's compiled-in values. Deployment values (origin, domains,
// hosts, scheme) come from the configuration through context/deployment.h.
#pragma once

#include <chrono>
#include <string_view>

#include "context/deployment.h"
#include "platform/core/local_content.h"
#include "platform/core/window.h"

namespace murravine::shell {

using context::ALLOWED_EXTERNAL_HOSTS;
using context::LINK_SCHEME;
using context::PAYMENT_DOMAIN;
using context::SERVICE_DOMAIN;
using context::SITE_ORIGIN;

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view WINDOW_TITLE = "Murravine";
inline constexpr std::string_view START_PATH = "/journal";
// user_agent replaces the first "{}" with the application version, so this text must keep that
// placeholder.
inline constexpr std::string_view USER_AGENT_TEMPLATE =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "MurravineDesktop/{}";
// Used for both the window background and the web view background.
inline constexpr platform::Color WINDOW_BACKGROUND{9, 9, 11, 255};
inline constexpr platform::LogicalSize WINDOW_SIZE{1280, 860};
inline constexpr platform::LogicalSize WINDOW_MIN_SIZE{900, 600};

using platform::LOCAL_CONTENT_HOST;
using platform::LOCAL_CONTENT_SCHEME;

inline constexpr std::string_view AUTH_CALLBACK_HOST = "auth-callback";
// The longest code is_valid_auth_code accepts; a longer one is logged and ignored.
inline constexpr std::size_t MAX_AUTH_CODE_LEN = 512;
inline constexpr std::string_view AUTH_CALLBACK_PATH = "/auth/callback";
// Already carries its query and is passed whole to static_url.
inline constexpr std::string_view LOGIN_ERROR_PATH = "/login?error=oauth_failed";
inline constexpr std::string_view SUPPORT_PATH = "/support";

// 7200 s is two hours; an older stamp is dropped on the next focus gain without a reload.
inline constexpr std::chrono::seconds CHECKOUT_MAX_AGE{7200};
// The minimum time between the first focus loss and the regain; for example, 19 s away gives no
// reload.
inline constexpr std::chrono::seconds MIN_AWAY_TIME{20};
// The script that reload_webview evaluates in the web view.
inline constexpr std::string_view RELOAD_SCRIPT = "window.location.reload()";

inline constexpr std::string_view CONTEXT_THREAD_NAME = "generated quarn context creation";
inline constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

}  // namespace murravine::shell
