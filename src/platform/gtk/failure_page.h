// The page a window shows in place of a page that could not be loaded: the
// window's own colours, what went wrong in plain words, the address, and a
// "Try again" link to it. Plain HTML built here, with no script and nothing
// fetched: it works with no network at all.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/window.h"

namespace murravine::platform::gtk {

enum class LoadFailure {
  offline,      // no network, or the server's name could not be looked up
  refused,      // the server refused the connection
  timed_out,    // the server did not answer in time
  insecure,     // the secure connection could not be set up or verified
  other,        // anything else; the engine's own words are shown as well
};

// `address` is the address that failed, `detail` the engine's message and
// `background` the window's background colour (the text is light on it).
std::string failure_page_html(LoadFailure failure, std::string_view address,
                              std::string_view detail, Color background);

// `text` with the five characters that mean something in HTML written as
// character references.
std::string html_escape(std::string_view text);

}  // namespace murravine::platform::gtk
