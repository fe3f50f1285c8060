// A newer version that the update server offers, as a check found it: only
// what the server said.
#pragma once

#include <optional>
#include <string>


namespace murravine::self_updater {

struct UpdateOffer {
  // Canonical semantic-version text ("1.2.3", "1.2.3-rc.1+build5"); a
  // leading "v" of the manifest's text is gone.
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // The "platforms" key the entry came from, "" for a top-level entry.
  std::string target;
  std::string download_url;
  // Base64 of the package's minisign signature file.
  std::string signature;
};

}  // namespace murravine::self_updater
