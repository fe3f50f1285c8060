/*
 * Carries an update from discovery to installation. check() tries the configured endpoints in
 * order and takes the first manifest that parses, picks the entry for this build, and offers it
 * only if the version rule allows. download() and verify() turn an offer into a package whose
 * signature was checked with the configured key. install() runs download, verify and
 * install_verified() in that order, reporting a stage after each of the first two.
 * install_verified() replaces the bundle in place when the user may, and otherwise hands the
 * package to an administrator helper run with raised privileges.
 */
#include "platform/self_updater/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/self_updater/bundle_location.h"
#include "platform/self_updater/endpoint.h"
#include "platform/self_updater/fs_ops.h"
#include "platform/self_updater/http_status.h"
#include "platform/self_updater/manifest.h"
#include "platform/self_updater/url_text.h"

namespace murravine::self_updater {

namespace fs = std::filesystem;

// Does nothing when no on_stage hook is configured.
void Updater::stage(std::string_view name) const {
  if (config_.install.on_stage) config_.install.on_stage(name);
}

std::expected<std::optional<UpdateOffer>, std::string> Updater::check(std::stop_token stop) const {
  const PlaceholderValues values{config_.current_version, config_.os, config_.arch,
                                 config_.installer};
  std::optional<Manifest> manifest;
  std::optional<std::string> last_error;

  for (const auto& endpoint : config_.endpoints) {
    // A malformed URL ends the whole check at once instead of moving on to the next endpoint.
    auto url = parse_url_text(replace_placeholders(endpoint.href(), values));
    if (!url) return std::unexpected(url.error());

    auto response = http_get(url->href, "application/json", config_.http, stop);
    if (!response) {
      last_error = response.error();
      continue;
    }
    // 204 means the server has nothing to offer, so it answers for all the endpoints that follow.
    if (response->status == 204) return std::nullopt;
    // Other non-2xx statuses are skipped without recording an error. If endpoint A fails in
    // transport and B answers 500, A's error is returned. If every endpoint only answers non-2xx,
    // there is no manifest, and the result is kNoValidRelease.
    if (response->status < 200 || response->status > 299) continue;

    auto read = read_manifest(response->body);
    if (!read) {
      last_error = read.error();
      continue;
    }
    manifest = std::move(*read);
    // Clearing this lets a good manifest win after earlier endpoints failed.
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

  // With current 1.2.0 and a manifest of 1.1.0, the offer is made only when downgrades are
  // allowed. Without that flag only a strictly greater version counts, and an equal version is
  // never offered.
  const bool wanted = config_.allow_downgrades ? manifest->version != config_.current_version
                                               : manifest->version > config_.current_version;
  if (!wanted) return std::nullopt;

  return UpdateOffer{manifest->version.to_string(),
                     manifest->notes,
                     manifest->pub_date,
                     std::move(target),
                     std::move(release->url),
                     std::move(release->signature)};
}

std::expected<DownloadedPackage, std::string> Updater::download(const UpdateOffer& offer,
                                                                std::stop_token stop) const {
  // The whole response body is held in memory as the package.
  auto response = http_get(offer.download_url, "application/octet-stream", config_.http, stop);
  if (!response) return std::unexpected(response.error());
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("Download request failed with status: " +
                           status_text(response->status));
  }
  return DownloadedPackage{std::move(response->body)};
}

std::expected<VerifiedPackage, std::string> Updater::verify(DownloadedPackage package,
                                                           const UpdateOffer& offer) const {
  // The required-version flag, the key and the offer's signature and version all go into this
  // single check. A package is never considered verified any other way.
  return verify_package(std::move(package.bytes), config_.pubkey, offer.signature, offer.version,
                        config_.require_signed_version);
}

std::expected<void, std::string> Updater::install(const UpdateOffer& offer,
                                                  std::stop_token stop) const {
  // Verification starts only after the full download has succeeded, and installation only after
  // verification.
  auto package = download(offer, stop);
  if (!package) return std::unexpected(package.error());
  stage("downloaded");
  auto verified = verify(std::move(*package), offer);
  if (!verified) return std::unexpected(verified.error());
  stage("verified");
  return install_verified(std::move(*verified));
}

namespace {

// Writes `bytes` to the new file `name` in the directory `dir`.
std::expected<void, std::string> write_new_file(int dir, const fs::path& dir_path,
                                                const char* name, std::string_view bytes) {
  // O_EXCL and O_NOFOLLOW make this fail if the name already exists or is a symbolic link. Mode
  // 0600 keeps the file readable only by its owner.
  const UniqueFd fd(openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  // The lambda reads errno when it is called, so it must run straight after the failing system
  // call.
  const auto failure = [&] {
    return std::unexpected(fs_error("write", dir_path / name, {errno, std::generic_category()}));
  };
  if (!fd) return failure();
  // write may store fewer bytes than asked, so the loop continues from where it stopped. A call
  // interrupted by a signal is retried.
  while (!bytes.empty()) {
    const ssize_t n = write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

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
  // ec is set only when the default temporary directory is looked up. An explicit temp_root leaves
  // it clear.
  fs::path temp_root = opt.temp_root.empty() ? fs::temp_directory_path(ec) : opt.temp_root;
  if (ec) return std::unexpected("cannot find the temporary directory: " + ec.message());
  temp_root = fs::canonical(temp_root, ec);
  if (ec) return std::unexpected(fs_error("find", opt.temp_root, ec));

  // Without the right to replace the bundle, no staging is attempted in the user's name.
  if (!user_may_replace(bundle)) return install_as_administrator(package, bundle, temp_root);

  auto staging_root = choose_staging_root(temp_root, bundle);
  if (!staging_root) return std::unexpected(staging_root.error());
  auto bundle_parent = open_directory(bundle.parent_path());
  if (!bundle_parent) return std::unexpected(bundle_parent.error());
  auto staging_parent = open_directory(*staging_root);
  if (!staging_parent) return std::unexpected(staging_parent.error());

  // The parent directories are passed as open descriptors, so the install works relative to the
  // directories opened here.
  const InstallPlace place{*bundle_parent, bundle.filename().string(), *staging_parent,
                           opt.executable_name, InstallOwner::user};
  const InstallHooks hooks{opt.exchange, opt.move, opt.on_stage};
  auto installed = install_package(package.bytes(), place, hooks);
  if (installed) return {};
  // Refused for want of permission after all (a file system that says so
  // only when asked): the administrator can still do it.
  if (installed.error().not_permitted) return install_as_administrator(package, bundle, temp_root);
  // Any other install failure is reported as it is, with no administrator fallback.
  return std::unexpected(installed.error().message);
}

std::expected<void, std::string> Updater::install_as_administrator(
    const VerifiedPackage& package, const fs::path& bundle, const fs::path& temp_root) const {
  const InstallOptions& opt = config_.install;
  const fs::path admin_bundle = opt.admin_bundle.empty() ? system_bundle() : opt.admin_bundle;
  // The helper installs only the system bundle. Any other location the user cannot change is
  // refused here.
  if (!same_file(bundle, admin_bundle)) {
    return std::unexpected("the app at " + bundle.string() +
                           " is not yours to change, and the administrator can update only the "
                           "app at " + admin_bundle.string());
  }
  // The package and its signature as files for the helper, which verifies
  // them again as root: the user's side hands over nothing it did not
  // verify, and root trusts nothing the user hands over.
  auto temp = open_directory(temp_root);
  if (!temp) return std::unexpected(temp.error());
  // Leftovers of earlier runs owned by this effective user are cleared before a new staging
  // directory is made.
  remove_leftovers(temp->fd.get(), geteuid());
  auto files = StagingDir::create(*temp, InstallOwner::user);
  if (!files) return std::unexpected(files.error());
  if (auto r = write_new_file(files->fd(), files->path(), "package", package.bytes()); !r) return r;
  if (auto r = write_new_file(files->fd(), files->path(), "signature", package.signature()); !r) {
    return r;
  }
  const fs::path helper = opt.admin_helper.empty() ? installed_admin_helper() : opt.admin_helper;
  // A test or embedder can replace the privileged runner. The default is run_with_pkexec.
  const auto run_privileged = opt.run_privileged ? opt.run_privileged : run_with_pkexec;
  const PrivilegedRun run =
      run_privileged({helper.string(), (files->path() / "package").string(),
                      (files->path() / "signature").string(), package.version()});
  // Any status but these two (1, or pkexec's 126 and 127 for a dismissed or
  // refused password prompt) left the installed bundle as it was.
  if (run.status == kHelperInstalled) return {};
  // Trailing line breaks of the helper's output are trimmed to get a path. The kept-bundle message
  // is used only when the helper reported that status, named a place, and nothing is left at the
  // bundle's path. Every other failure gets the generic message.
  std::string kept_at = run.output;
  while (!kept_at.empty() && (kept_at.back() == '\n' || kept_at.back() == '\r')) kept_at.pop_back();
  struct stat st {};
  if (run.status == kHelperOldBundleKept && !kept_at.empty() && lstat(bundle.c_str(), &st) != 0) {
    return std::unexpected(kept_bundle_text(kept_at));
  }
  return std::unexpected(std::string(kAdminMoveFailed));
}

}  // namespace murravine::self_updater
