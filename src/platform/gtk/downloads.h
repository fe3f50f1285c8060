// Downloads of every web view: where they go and whether they may start,
// decided by the owner, and how they ended, reported to it.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/window.h"

namespace murravine::platform::gtk {

class DownloadDelegate {
 public:
  virtual ~DownloadDelegate() = default;
  // The window whose view started a download; 0 when it is none of ours.
  virtual WindowId download_window(WebKitWebView* view) = 0;
  // False cancels the download; `destination` (a path) may be changed.
  virtual bool download_requested(WindowId window, std::string_view uri,
                                  std::string& destination) = 0;
  virtual void download_finished(WindowId window, std::string_view uri,
                                 std::optional<std::string> path, bool success) = 0;
};

// Watches every download that `context` starts, for as long as the
// context lives. `delegate` must live as long.
void watch_downloads(WebKitWebContext* context, DownloadDelegate& delegate);

// Where a download goes unless the delegate says otherwise: the user's
// download directory (the home directory when there is none) and the file
// name that the server suggested, without any directory part.
std::string proposed_download_path(std::string_view suggested_filename);

}  // namespace murravine::platform::gtk
