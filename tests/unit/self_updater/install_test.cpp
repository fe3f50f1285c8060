/*
 * Tests the self-updater's install path against a local test server. Each test builds a tar
 * package from the fixture's new files, publishes and signs it, hands an offer to an Updater, then
 * checks the result and what it left on disk. Success cases compare the bundle snapshot with the
 * expected tree, and also check the recorded stages, the bundle's mode and the server's request
 * log. Refusals check the exact error text and call expect_untouched. A parameterised table runs
 * each signature or download fault through one shared test body, and the last tests cover where
 * staging directories may live.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "install_fixture.h"
#include "platform/base64/base64.h"
#include "platform/self_updater/fs_ops.h"

namespace murravine::self_updater {
namespace {

using nlohmann::json;

// Empty subclass so these tests are grouped under InstallTest while reusing all of
// InstallFixture's setup and helpers.
class InstallTest : public InstallFixture {};

TEST_F(InstallTest, CheckThenInstallReplacesTheBundle) {
  const std::string package = test::make_tar(test::bundle_entries(new_files()));
  const std::string package_url = publish("Murravine.tar.gz", package);
  auto& server = test::server_world().server;
  // The route below serves the package from this file, which is expected to hold the bytes publish
  // stored under this name.
  const auto package_file = root_ / "served-Murravine.tar.gz";
  // The manifest announces "v1.0.0", and check must strip the leading v to report "1.0.0". The
  // platform key is the target the offer reports.
  const json manifest = {
      {"version", "v1.0.0"},
      {"notes", "Faster journal."},
      {"pub_date", "2024-05-01T12:00:00Z"},
      {"platforms", {{"linux-x86_64-app", {{"url", package_url}, {"signature", sign(package)}}}}}};
  server.set_routes({{"/latest.json", {{"body", manifest.dump()}}},
                     {"/Murravine.tar.gz", {{"body_file", package_file.string()}}}});

  UpdaterConfig c = config();
  // The only endpoint is the manifest route, so the request log below holds the manifest fetch
  // first and the package fetch second.
  c.endpoints = {read_endpoint(server.url("/latest.json")).value()};
  const Updater u(c);
  const auto offer = u.check();
  // The outer expected says whether the check itself worked, and the inner optional says whether
  // an update is on offer.
  ASSERT_TRUE(offer.has_value()) << offer.error();
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->version, "1.0.0");
  EXPECT_EQ((*offer)->target, "linux-x86_64-app");
  EXPECT_EQ((*offer)->notes, "Faster journal.");

  const auto installed = u.install(**offer);
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_EQ(test::snapshot(bundle_), new_tree());
  // Install must remove every temporary directory it made under the fixture's temp root.
  EXPECT_TRUE(temp_root_entries().empty());
  struct stat st {};
  ASSERT_EQ(stat(bundle_.c_str(), &st), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so any extra special
  // bit would fail the comparison.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // Stages must arrive in exactly this order, each once.
  EXPECT_EQ(stages_, (std::vector<std::string>{"downloaded", "verified", "staged", "unpacked",
                                               "checked", "swapped", "touched"}));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["path"], "/Murravine.tar.gz");
  // The package download must ask for raw bytes rather than JSON.
  EXPECT_EQ(requests[1]["headers"]["Accept"], "application/octet-stream");
}

TEST_F(InstallTest, LegacySignaturesAndAVersionWithLeadingV) {
  const std::string package = test::make_tar(test::bundle_entries(new_files()));
  const std::string url = publish("p.tar.gz", package);
  // The trusted comment names version "v1.0.0", and install must still accept it despite the
  // leading v.
  const std::string sig =
      sign(package, "timestamp:1700000000\tfile:p.tar.gz\tversion:v1.0.0", *signer_, true);
  const auto r = updater().install(offer(url, sig));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(test::snapshot(bundle_), new_tree());
}

TEST_F(InstallTest, TopLevelDotLeavesNoAppAndIsRefused) {
  // "./Murravine.app/..." as `tar czf x -C dir .` writes it: "." is the
  // first component that goes, so the bundle would land one level down,
  // "Murravine.app/Murravine.app/Contents", with nothing at
  // Contents/MacOS/murravine to start after the swap.
  std::vector<test::TarEntry> entries = {test::directory("."), test::file("README", "dropped")};
  for (auto e : test::bundle_entries(new_files())) {
    e.path = "./" + e.path;
    // Hard-link targets get the same prefix so they still point at entries inside this archive.
    if (e.kind == test::TarEntry::Kind::hardlink) e.link_target = "./" + e.link_target;
    entries.push_back(e);
  }
  const std::string package = test::make_tar(entries);
  const auto r = updater().install(offer(publish("p.tar.gz", package), sign(package)));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(),
            "the update package holds no application to start: "
            "Contents/MacOS/murravine is missing");
  expect_untouched();
}

// Every way verification or download can fail leaves the disk alone.
struct VerifyCase {
  const char* name;
  // Changes what is served or offered; gets the fixture, the package, the offer.
  std::function<void(InstallFixture&, std::string& served, UpdateOffer&)> tamper;
  std::string error;
};

// Lets gtest print a row by its name instead of dumping its bytes; gtest finds it by
// argument-dependent lookup in this namespace.
void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class VerifyRows : public InstallFixture, public ::testing::WithParamInterface<VerifyCase> {
 public:
  // Accessors the table's lambdas need.
  std::string sign_with(const std::string& bytes, const std::string& comment, bool other) {
    // other picks other_ as the signer, otherwise signer_ is used.
    return sign(bytes, comment, other ? *other_ : *signer_);
  }
  // The updater trusts the other signer's key instead.
  void trust_other_key() { trust_other_key_ = true; }
  // Read by the test body after tamper runs, to swap the configured public key for other_'s.
  bool trust_other_key_ = false;
  // Serves bytes at /p.tar.gz with the given HTTP status and returns its URL. A row that sets the
  // URL this way skips the normal publish in the test body.
  std::string publish_as(const std::string& bytes, int status) {
    const auto file = root_ / "served";
    test::write_file(file, bytes);
    test::server_world().server.set_routes({{"/p.tar.gz", {{"body_file", file.string()}, {"status", status}}}});
    return test::server_world().server.url("/p.tar.gz");
  }
};

TEST_P(VerifyRows, RefusedWithTheTextAndNothingChanges) {
  const std::string package = test::make_tar(test::bundle_entries(new_files()));
  std::string served = package;
  // The empty URL marks the offer as not yet published, so a row can supply its own URL first.
  UpdateOffer o = offer("", sign(package));
  // Runs after signing, so a row that changes served leaves the signature covering the original
  // bytes.
  GetParam().tamper(*this, served, o);
  if (o.download_url.empty()) o.download_url = publish("p.tar.gz", served);

  UpdaterConfig c = config();
  // Only the key-of-the-other-signer row sets this, so the signature by signer_ no longer matches
  // the trusted key.
  if (trust_other_key_) c.pubkey = pubkey(*other_);
  const auto r = Updater(c).install(o);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), GetParam().error);
  expect_untouched();
  // It failed before anything was staged.
  EXPECT_TRUE(stages_.empty() || stages_ == std::vector<std::string>{"downloaded"});
}

// Trusted comment naming the offer's version 1.0.0, so rows that re-sign with it differ only in
// key or bytes.
const std::string kComment = "timestamp:1700000000\tfile:Murravine.tar.gz\tversion:1.0.0";

// The last argument names each instantiated test after its row, so row names must be unique and
// valid in a test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyRows,
    ::testing::Values(
        VerifyCase{"wrong_key",
                   [](InstallFixture& f, std::string& served, UpdateOffer& o) {
                     // Signed by other_ while the configuration still trusts signer_'s key.
                     o.signature = static_cast<VerifyRows&>(f).sign_with(served, kComment, true);
                   },
                   "The signature was created with a different key than the one provided"},
        VerifyCase{"key_of_the_other_signer",
                   [](InstallFixture& f, std::string&, UpdateOffer&) {
                     // The signature stays by signer_, but the configuration now trusts other_'s
                     // key.
                     static_cast<VerifyRows&>(f).trust_other_key();
                   },
                   "The signature was created with a different key than the one provided"},
        VerifyCase{"signature_of_other_bytes",
                   [](InstallFixture& f, std::string&, UpdateOffer& o) {
                     // A valid signature by the trusted key, but over different bytes than those
                     // served.
                     o.signature = static_cast<VerifyRows&>(f).sign_with("other bytes", kComment, false);
                   },
                   "The signature verification failed"},
        VerifyCase{"tampered_package",
                   [](InstallFixture&, std::string& served, UpdateOffer&) { served[served.size() / 2] ^= 0x01; },
                   "The signature verification failed"},
        VerifyCase{"package_with_a_byte_more",
                   [](InstallFixture&, std::string& served, UpdateOffer&) { served += '\0'; },
                   "The signature verification failed"},
        VerifyCase{"signed_version_missing",
                   [](InstallFixture& f, std::string& served, UpdateOffer& o) {
                     // The trusted comment has no version field, which requireSignedVersion
                     // refuses.
                     o.signature = static_cast<VerifyRows&>(f).sign_with(
                         served, "timestamp:1700000000\tfile:Murravine.tar.gz", false);
                   },
                   "The update signature does not specify the version it was signed for, which "
                   "`requireSignedVersion` requires. Re-sign and re-publish this release, or "
                   "disable `requireSignedVersion`."},
        VerifyCase{"signed_for_another_version",
                   [](InstallFixture&, std::string&, UpdateOffer& o) { o.version = "1.0.1"; },
                   "The update was signed for version 1.0.0 but the update endpoint announced "
                   "version 1.0.1. The endpoint response may have been tampered with to force "
                   "installing a different release."},
        VerifyCase{"signature_not_base64",
                   [](InstallFixture&, std::string&, UpdateOffer& o) { o.signature = "%%%%"; },
                   "Invalid symbol 37, offset 0."},
        VerifyCase{"signature_unpadded",
                   [](InstallFixture&, std::string&, UpdateOffer& o) { o.signature = "QQ"; },
                   "Invalid padding"},
        VerifyCase{"signature_with_line_break",
                   [](InstallFixture&, std::string&, UpdateOffer& o) { o.signature.insert(8, "\n"); },
                   "Invalid symbol 10, offset 8."},
        VerifyCase{"signature_not_a_signature_file",
                   [](InstallFixture&, std::string&, UpdateOffer& o) { o.signature = base64::encode("a\nb\nc\nd\n"); },
                   "Invalid encoding in minisign data"},
        VerifyCase{"signature_not_text",
                   [](InstallFixture&, std::string&, UpdateOffer& o) { o.signature = "//79"; },
                   "failed to decode the update signature `//79` as text: the manifest's signature "
                   "must be the contents of the signature file (.sig) produced when the package "
                   "was built, as a string"},
        VerifyCase{"download_404",
                   [](InstallFixture& f, std::string& served, UpdateOffer& o) {
                     // The body is served with status 404, so install fails before any
                     // verification.
                     o.download_url = static_cast<VerifyRows&>(f).publish_as(served, 404);
                   },
                   "Download request failed with status: 404 Not Found"},
        VerifyCase{"download_599",
                   [](InstallFixture& f, std::string& served, UpdateOffer& o) {
                     // 599 has no standard reason phrase, so the error reports an unknown status
                     // code.
                     o.download_url = static_cast<VerifyRows&>(f).publish_as(served, 599);
                   },
                   "Download request failed with status: 599 <unknown status code>"}),
    [](const ::testing::TestParamInfo<VerifyCase>& info) { return std::string(info.param.name); });

// A body cut short by a closed connection is caught by the signature at the latest.
TEST_F(InstallTest, CutDownloadChangesNothing) {
  const std::string package = test::make_tar(test::bundle_entries(new_files()));
  // The extra publish argument makes the server close the connection mid-body without a length. No
  // error text is fixed because either the download or the signature check may catch it.
  const auto r =
      updater().install(offer(publish("p.tar.gz", package, "cut_without_length"), sign(package)));
  ASSERT_FALSE(r.has_value());
  expect_untouched();
}

TEST_F(InstallTest, StalledDownloadEndsAndChangesNothing) {
  const std::string package = test::make_tar(test::bundle_entries(new_files()));
  UpdaterConfig c = config();
  // The server stops sending partway through the body, and after 100 ms with no data install must
  // give up, naming that limit in its error.
  c.http.stall_timeout = std::chrono::milliseconds(100);
  const auto r = Updater(c).install(
      offer(publish("p.tar.gz", package, "stall_mid_body"), sign(package)));
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("no data received for 100 ms"), std::string::npos) << r.error();
  expect_untouched();
}

// The temporary directories must be where a rename can reach the bundle.
TEST_F(InstallTest, StagesBesideTheBundleWhenTempIsElsewhere) {
  const std::filesystem::path shm = "/dev/shm";
  // The test runs only when /dev/shm exists and same_mount can tell that it is not on the apps
  // directory's file system.
  auto same = same_mount(shm, apps_);
  if (!std::filesystem::is_directory(shm) || !same || *same) {
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  }
  test::TempDir elsewhere(shm, "updater-elsewhere");
  UpdaterConfig c = config();
  c.install.temp_root = elsewhere.path();
  std::vector<std::string> staged_in_apps;
  // When the "staged" stage fires, each name in apps_ is recorded without its last "-" suffix.
  // "x-123" becomes "x", and "Murravine.app", having no "-", is kept whole.
  c.install.on_stage = [&](std::string_view s) {
    if (s != "staged") return;
    for (const auto& e : std::filesystem::directory_iterator(apps_)) {
      const std::string name = e.path().filename().string();
      staged_in_apps.push_back(name.substr(0, name.rfind('-')));
    }
  };
  const std::string package = test::make_tar(test::bundle_entries(new_files()));
  const auto r = Updater(c).install(offer(publish("p.tar.gz", package), sign(package)));
  ASSERT_TRUE(r.has_value()) << r.error();
  std::sort(staged_in_apps.begin(), staged_in_apps.end());
  // Besides the bundle, the only thing in apps_ while staged is the staging directory beside it,
  // not anything in the configured temp root.
  EXPECT_EQ(staged_in_apps, (std::vector<std::string>{"Murravine.app", "murravine-update"}));
  EXPECT_EQ(test::snapshot(bundle_), new_tree());
  // Nothing was left in, or kept in, the temp root on the other mount.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  // Clean-up took the staging directories beside the bundle too.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(apps_), {}), 1);
}

TEST(StagingRoot, RefusedWhenNothingSharesTheBundlesMount) {
  // /dev/shm is a mount point: neither /tmp nor /dev (its parent) is on it.
  const std::filesystem::path shm = "/dev/shm";
  // Both the parent of /dev/shm and the system temp directory must be known to sit on other
  // mounts, or the test is skipped.
  auto tmp_same = same_mount("/dev", shm);
  auto tmp2 = same_mount(std::filesystem::temp_directory_path(), shm);
  if (!tmp_same || *tmp_same || !tmp2 || *tmp2) GTEST_SKIP() << "needs /dev/shm as its own mount";
  // Asks for a staging root for a bundle at /dev/shm when the temp directory is elsewhere, which
  // must be refused with this exact text.
  const auto r = choose_staging_root(std::filesystem::temp_directory_path(), shm);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "temp directory is not on the same mount point as the app");
}

}  // namespace
}  // namespace murravine::self_updater
