// The self-updater: asks the update endpoints for an offer, and downloads,
// verifies and installs an offer.
//
// Both calls block and are meant for a worker thread; they share nothing but
// the read-only configuration, so one Updater may serve both at once. The
// install runs in stages that hand their result to the next:
//   download -> verify -> the install of install.h, where the user may
//   replace the bundle; else the administrator's helper, which verifies
//   the package once more as root and runs the same install.
// Nothing on disk changes before the signature has been verified.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/minisign/minisign_files.h"
#include "platform/self_updater/endpoint.h"
#include "platform/self_updater/http_client.h"
#include "platform/self_updater/install.h"
#include "platform/self_updater/package_verify.h"
#include "platform/self_updater/platform_keys.h"
#include "platform/self_updater/privileged_runner.h"
#include "platform/self_updater/update_offer.h"
#include "platform/semver/version.h"

namespace murravine::self_updater {

inline constexpr std::string_view kNoValidRelease =
    "Could not fetch a valid release JSON from the remote";
inline constexpr std::string_view kAdminMoveFailed = "Failed to move the new app into place";

struct InstallOptions {
  // The installed application bundle (the directory holding "Contents").
  std::filesystem::path bundle;
  // The file name of the running executable: a package whose bundle lacks
  // "Contents/MacOS/<executable_name>" is refused.
  std::string executable_name;
  // Where temporary directories go when it lies on the bundle's file system;
  // empty: the system's temporary directory.
  std::filesystem::path temp_root;
  // The administrator helper; empty: installed_admin_helper(), the path
  // it is installed at.
  std::filesystem::path admin_helper;
  // The one bundle the administrator helper replaces; empty:
  // system_bundle(), the path the helper is built for.
  std::filesystem::path admin_bundle;
  // Runs the helper with administrator rights; empty: through pkexec.
  std::function<PrivilegedRun(const std::vector<std::string>&)> run_privileged;
  // Replacements of the directory exchange and the rename, for tests; empty:
  // the real system calls (see InstallHooks).
  InstallHooks::Rename exchange;
  InstallHooks::Rename move;
  // Called as each stage completes: "downloaded", "verified", then the
  // stages of install_package. Tests use it to stop or kill an install at a
  // known point.
  std::function<void(std::string_view stage)> on_stage;
};

struct UpdaterConfig {
  // Tried in order; may hold {{current_version}}, {{target}}, {{arch}} and
  // {{bundle_type}}.
  std::vector<Endpoint> endpoints;
  // The key that packages must be signed with.
  minisign::PublicKey pubkey{};
  bool require_signed_version = false;
  // Offer any different version, not only a greater one.
  bool allow_downgrades = false;
  semver::Version current_version;
  std::string os{build_os()};
  std::string arch{build_arch()};
  std::string installer{kInstallerName};
  HttpOptions http;
  InstallOptions install;
};

class Updater {
 public:
  explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}

  // An offer when an endpoint announces a version greater than the running
  // one, nothing when it has none (status 204, or no greater version).
  std::expected<std::optional<UpdateOffer>, std::string> check(std::stop_token stop = {}) const;

  // Downloads, verifies and installs `offer`. Never restarts anything.
  std::expected<void, std::string> install(const UpdateOffer& offer,
                                           std::stop_token stop = {}) const;

  // The stages of install(), for callers that want to run them apart.
  std::expected<DownloadedPackage, std::string> download(const UpdateOffer& offer,
                                                         std::stop_token stop = {}) const;
  // With this updater's key; the signature must name the offered version.
  std::expected<VerifiedPackage, std::string> verify(DownloadedPackage package,
                                                     const UpdateOffer& offer) const;
  std::expected<void, std::string> install_verified(VerifiedPackage package) const;

  const UpdaterConfig& config() const { return config_; }

 private:
  void stage(std::string_view name) const;
  std::expected<void, std::string> install_as_administrator(const VerifiedPackage& package,
                                                            const std::filesystem::path& bundle,
                                                            const std::filesystem::path& temp_root) const;

  UpdaterConfig config_;
};

}  // namespace murravine::self_updater
