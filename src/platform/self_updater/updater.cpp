#include "platform/self_updater/updater.h"

#include <sys/stat.h>

#include "platform/self_updater/bundle_check.h"
#include "platform/self_updater/bundle_location.h"
#include "platform/self_updater/bundle_swap.h"
#include "platform/self_updater/endpoint.h"
#include "platform/self_updater/fs_ops.h"
#include "platform/self_updater/http_status.h"
#include "platform/self_updater/manifest.h"
#include "platform/self_updater/staging.h"
#include "platform/self_updater/unpack.h"
#include "platform/self_updater/url_text.h"

namespace murravine::self_updater {

std::expected<Updater, std::string> Updater::create(UpdaterConfig config) {
  for (auto& endpoint : config.endpoints) {
    auto href = read_endpoint(endpoint);
    if (!href) return std::unexpected(href.error());
    endpoint = std::move(*href);
  }
  return Updater(std::move(config));
}

void Updater::stage(std::string_view name) const {
  if (config_.install.on_stage) config_.install.on_stage(name);
}

std::expected<std::optional<UpdateOffer>, std::string> Updater::check(std::stop_token stop) const {
  const PlaceholderValues values{config_.current_version, config_.os, config_.arch,
                                 config_.installer};
  std::optional<Manifest> manifest;
  std::optional<std::string> last_error;

  for (const auto& endpoint : config_.endpoints) {
    auto url = parse_url_text(replace_placeholders(endpoint, values));
    if (!url) return std::unexpected(url.error());

    auto response = http_get(url->href, "application/json", config_.http, stop);
    if (!response) {
      last_error = response.error();
      continue;
    }
    if (response->status == 204) return std::nullopt;
    if (response->status < 200 || response->status > 299) continue;

    auto read = read_manifest(response->body);
    if (!read) {
      last_error = read.error();
      continue;
    }
    manifest = std::move(*read);
    last_error.reset();
    break;
  }
  if (last_error) return std::unexpected(*last_error);
  if (!manifest) return std::unexpected(std::string(kNoValidRelease));

  // The entry is chosen before the versions are compared: a manifest
  // without an entry for this build is an error even when it offers nothing.
  const auto keys = platform_keys(config_.os, config_.arch, config_.installer);
  std::string target;
  auto release = choose_release(*manifest, keys, &target);
  if (!release) return std::unexpected(release.error());

  const bool wanted = config_.allow_downgrades ? manifest->version != config_.current_version
                                               : manifest->version > config_.current_version;
  if (!wanted) return std::nullopt;

  return UpdateOffer{manifest->version.to_string(),
                     manifest->notes,
                     manifest->pub_date,
                     std::move(target),
                     std::move(release->url),
                     std::move(release->signature),
                     config_.current_version,
                     config_.pubkey,
                     config_.require_signed_version};
}

std::expected<DownloadedPackage, std::string> Updater::download(const UpdateOffer& offer,
                                                                std::stop_token stop) const {
  auto response = http_get(offer.download_url, "application/octet-stream", config_.http, stop);
  if (!response) return std::unexpected(response.error());
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("Download request failed with status: " +
                           status_text(response->status));
  }
  return DownloadedPackage{std::move(response->body)};
}

std::expected<void, std::string> Updater::install(const UpdateOffer& offer,
                                                  std::stop_token stop) const {
  auto package = download(offer, stop);
  if (!package) return std::unexpected(package.error());
  stage("downloaded");
  auto verified = verify_package(std::move(*package), offer);
  if (!verified) return std::unexpected(verified.error());
  stage("verified");
  return install_verified(std::move(*verified));
}

std::expected<void, std::string> Updater::install_verified(VerifiedPackage package) const {
  const InstallOptions& opt = config_.install;
  std::error_code ec;
  // The real directory: exchanging a symbolic link would swap the link.
  const fs::path bundle = fs::canonical(opt.bundle, ec);
  if (ec) return std::unexpected(fs_error("find the app at", opt.bundle, ec));
  struct stat bundle_stat {};
  if (stat(bundle.c_str(), &bundle_stat) != 0 || !S_ISDIR(bundle_stat.st_mode)) {
    return std::unexpected("the app at " + bundle.string() + " is not a directory");
  }
  fs::path temp_root = opt.temp_root.empty() ? fs::temp_directory_path(ec) : opt.temp_root;
  if (ec) return std::unexpected("cannot find the temporary directory: " + ec.message());
  temp_root = fs::canonical(temp_root, ec);
  if (ec) return std::unexpected(fs_error("find", opt.temp_root, ec));

  // Leftovers of installs that were killed midway, each as large as the app.
  remove_leftover_staging(temp_root);
  if (bundle.parent_path() != temp_root) remove_leftover_staging(bundle.parent_path());

  auto root = choose_staging_root(temp_root, bundle);
  if (!root) return std::unexpected(root.error());
  auto staging = StagingArea::create(root->path);
  if (!staging) return std::unexpected(staging.error());
  stage("staged");

  auto unpacked = unpack_package(package.bytes(), staging->new_bundle(), [this] { stage("entry"); });
  if (!unpacked) return std::unexpected(unpacked.error());
  // mkdtemp made the directory 0700; the new bundle gets the old one's bits.
  fs::permissions(staging->new_bundle(), static_cast<fs::perms>(bundle_stat.st_mode & 0777),
                  fs::perm_options::replace, ec);
  if (ec) return std::unexpected(fs_error("set the permissions of", staging->new_bundle(), ec));
  stage("unpacked");

  auto checked = check_unpacked_bundle(staging->new_bundle());
  if (!checked) return std::unexpected(checked.error());
  auto startable = check_bundle_executable(staging->new_bundle(), opt.executable_name);
  if (!startable) return std::unexpected(startable.error());
  stage("checked");

  SwapOperations ops = default_swap_operations(
      opt.admin_helper.empty() ? installed_admin_helper() : opt.admin_helper);
  if (opt.run_privileged) ops.run_privileged = opt.run_privileged;
  if (opt.exchange) ops.exchange = opt.exchange;
  if (opt.move) ops.move = opt.move;
  auto swapped = swap_bundle(staging->new_bundle(), bundle, staging->previous_dir(),
                             root->on_bundle_mount, ops);
  if (!swapped) {
    if (swapped.error().previous_left_aside) staging->keep_previous();
    return std::unexpected(swapped.error().message);
  }
  stage("swapped");

  // Marks the bundle as changed for whatever watches it; failure is harmless.
  (void)touch_path(bundle);
  stage("touched");
  return {};  // the staging area removes the old bundle and itself
}

}  // namespace murravine::self_updater
