// The page a window shows in place of a page that could not be loaded: the
// window's own background, what went wrong in plain words, the address, and
// a "Try again" link to it. Plain HTML built here, with no script and nothing
// fetched: it works with no network at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/window.h"

namespace murravine::platform::gtk {

// What the engine reported when a load ended without its page, named here
// so that deciding what it means needs no toolkit.
enum class LoadError {
  none,                   // the engine gave no error at all
  cancelled,              // the load was stopped: a newer load, or Stop
  interrupted_by_policy,  // the navigation policy turned the load away
  handled_by_plugin,      // something else (a download) took the load over
  name_not_resolved,      // the server's name could not be looked up
  network_unreachable,
  host_unreachable,
  host_not_found,
  connection_refused,
  timed_out,
  tls,                    // the secure connection failed or was not trusted
  other,
};

enum class LoadFailure {
  offline,      // no network, or the server's name could not be looked up
  refused,      // the server refused the connection
  timed_out,    // the server did not answer in time
  insecure,     // the secure connection could not be set up or verified
  other,        // anything else; the engine's own words are shown as well
};

// What a failed load means to the person in front of the page; nothing when
// nothing failed: the load was stopped on purpose (a newer load, the
// navigation policy, a download taking over).
std::optional<LoadFailure> load_failure(LoadError error);

// What the page takes from the application and its window.
struct FailurePageLook {
  std::string product_name;  // says who could not reach the server
  Color background;          // the text is light or dark to suit it
};

// `address` is the address that failed and `detail` the engine's message.
std::string failure_page_html(LoadFailure failure, std::string_view address,
                              std::string_view detail, const FailurePageLook& look);

// `text` with the five characters that mean something in HTML written as
// character references.
std::string html_escape(std::string_view text);

}  // namespace murravine::platform::gtk
