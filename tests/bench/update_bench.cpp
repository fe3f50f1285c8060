// Update benchmark: prints figures, is not a test. It measures, beside the
// programs a person would compare them with, in one run:
//   - verifying a package through Updater::verify (the application's path)
//     against `minisign -V` on the same file, for both signature kinds that
//     minisign makes (prehashed by default, and legacy with -l);
//   - the peak memory of a verification, beside minisign's;
//   - installing a package through Updater::install_verified (unpack, check,
//     exchange, clean-up) on a throw-away bundle against `tar xzf` of the same
//     file into a fresh directory.
// Keys come from `minisign -G -W` and signatures from `minisign -S`, made in a
// temporary directory at start; packages are generated there from a fixed
// seed. The goals are printed as pass or fail; the exit status only says
// whether every measured operation did what it should (a signature accepted,
// a forged package refused, the installed tree equal to tar's), so a slow
// machine never fails a build.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench_content.h"
#include "minisign_tool.h"
#include "package_builder.h"
#include "platform/base64/base64.h"
#include "platform/self_updater/package_verify.h"
#include "platform/self_updater/update_offer.h"
#include "platform/self_updater/updater.h"
#include "temp_dir.h"
#include "timed_process.h"

namespace fs = std::filesystem;
namespace su = murravine::self_updater;
namespace test = murravine::test;
using namespace murravine::bench;

namespace {

// The goals: the verifier at least 1.2 times as fast as minisign, the install
// in at most 0.8 times tar's time.
constexpr double kVerifySpeedGoal = 1.2;
constexpr double kInstallTimeGoal = 0.8;

constexpr std::uint64_t kVerifySeed = 0x7665726966790001ull;
constexpr const char* kVersion = "1.0.0";
constexpr const char* kTrustedComment = "timestamp:1700000000\tfile:Murravine.tar.gz\tversion:1.0.0";

struct Options {
  std::uint64_t verify_mib = 256;
  std::uint64_t install_mib = 50;
  std::size_t install_files = 2000;
  int runs = 7;
  std::string executable = "murravine";
  fs::path workdir;  // empty: the system's temporary directory
  // "verify" or "install" to run one half alone (for a profiler); empty: both.
  std::string only;
  // Where to leave a copy of the install package, to study it with other tools.
  fs::path save_package;
};

[[noreturn]] void usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s [--verify-mib N] [--install-mib N] [--install-files N] [--runs N]\n"
               "          [--executable NAME] [--workdir DIR] [--only verify|install]\n"
               "          [--save-package FILE]\n",
               self);
  std::exit(2);
}

template <typename T>
T number(const char* self, std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) usage(self);
  return value;
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) usage(argv[0]);
    const std::string_view value = argv[++i];
    if (arg == "--verify-mib") {
      o.verify_mib = number<std::uint64_t>(argv[0], value);
    } else if (arg == "--install-mib") {
      o.install_mib = number<std::uint64_t>(argv[0], value);
    } else if (arg == "--install-files") {
      o.install_files = number<std::size_t>(argv[0], value);
    } else if (arg == "--runs") {
      o.runs = number<int>(argv[0], value);
    } else if (arg == "--executable") {
      o.executable = value;
    } else if (arg == "--workdir") {
      o.workdir = value;
    } else if (arg == "--only" && (value == "verify" || value == "install")) {
      o.only = value;
    } else if (arg == "--save-package") {
      o.save_package = value;
    } else {
      usage(argv[0]);
    }
  }
  return o;
}

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Stats {
  double best;
  double median;
};
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2};
}

std::string fmt(const char* format, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// Reads a whole file without first zero-filling the buffer, as a download
// appends into its body.
std::string read_whole(const fs::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  check(fd >= 0, "cannot open " + file.string());
  struct stat st {};
  fstat(fd, &st);
  std::string out;
  out.resize_and_overwrite(static_cast<std::size_t>(st.st_size), [fd](char* p, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = read(fd, p + got, n - got);
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    return got;
  });
  close(fd);
  check(out.size() == static_cast<std::size_t>(st.st_size), "short read of " + file.string());
  return out;
}

su::UpdateOffer offer_for(const std::string& signature_text) {
  su::UpdateOffer offer;
  offer.version = kVersion;
  offer.signature = murravine::base64::encode(signature_text);
  return offer;
}

// The key of `key`, decoded as the settings decode it.
murravine::minisign::PublicKey public_key(const test::KeyPair& key) {
  auto decoded = su::decode_public_key(murravine::base64::encode(key.public_key_text));
  check(decoded.has_value(), "the key does not decode");
  return *decoded;
}

// An updater that trusts `key`: its verify() is the application's road.
su::Updater verifier_for(const test::KeyPair& key) {
  su::UpdaterConfig config;
  config.current_version = murravine::semver::Version::parse("0.1.2").value();
  config.pubkey = public_key(key);
  config.require_signed_version = true;
  return su::Updater(std::move(config));
}

// Signs `file` with minisign and keeps the signature beside it under a name
// of its own, since minisign always writes "<file>.minisig".
fs::path sign_to(const test::KeyPair& key, const fs::path& file, bool legacy,
                 std::string* text) {
  *text = test::sign_file(key, file, kTrustedComment, legacy);
  const fs::path kept = file.string() + (legacy ? ".legacy.minisig" : ".prehashed.minisig");
  test::write_file(kept, *text);
  return kept;
}

// VmHWM of this process in KiB: the most resident memory it has had so far.
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The child of the memory measurement: reads the package as a download would
// leave it in memory, verifies it, and prints VmHWM before, after the read and
// after the verification. A process of its own, so that nothing the parent did
// before sets the high-water mark.
int peak_child(const fs::path& package, const fs::path& pubkey, const fs::path& signature) {
  const long baseline = peak_rss_kib();
  const test::KeyPair key{pubkey, {}, test::read_file(pubkey)};
  const auto offer = offer_for(test::read_file(signature));
  const su::Updater verifier = verifier_for(key);
  su::DownloadedPackage downloaded{read_whole(package)};
  const long loaded = peak_rss_kib();
  auto verified = verifier.verify(std::move(downloaded), offer);
  const long after = peak_rss_kib();
  if (!verified) {
    std::fprintf(stderr, "verification failed: %s\n", verified.error().c_str());
    return 1;
  }
  std::printf("%ld %ld %ld\n", baseline, loaded, after);
  return 0;
}

struct Row {
  std::string what;
  std::string ours;
  std::string peer;
  std::string ratio;
  std::string goal;
};

void print_table(const std::vector<Row>& rows) {
  std::printf("\n%-46s %-24s %-32s %-7s %s\n", "", "Murravine", "peer", "ratio", "goal");
  for (const auto& r : rows) {
    std::printf("%-46s %-24s %-32s %-7s %s\n", r.what.c_str(), r.ours.c_str(), r.peer.c_str(),
                r.ratio.c_str(), r.goal.c_str());
  }
}

std::string times(const Stats& s) { return fmt("%.3f / %.3f s", s.best, s.median); }
std::string verdict(bool pass, const std::string& goal) {
  return (pass ? "PASS " : "FAIL ") + goal;
}

// ---- verification ----------------------------------------------------------

struct VerifyFigures {
  std::string kind;
  bool legacy = false;
  Stats ours_memory;  // Updater::verify on bytes already in memory
  Stats ours_file;    // reading the file, then Updater::verify
  Stats minisign;
  long minisign_rss_kib = 0;
  long peak_baseline = 0, peak_loaded = 0, peak_after = 0;
};

VerifyFigures bench_verify(const Options& opt, const fs::path& self, const test::KeyPair& key,
                           const fs::path& package, const std::string& bytes, bool legacy) {
  VerifyFigures f;
  f.kind = legacy ? "legacy (-l)" : "prehashed";
  f.legacy = legacy;
  std::string sig_text;
  const fs::path sig = sign_to(key, package, legacy, &sig_text);
  const auto offer = offer_for(sig_text);
  const su::Updater verifier = verifier_for(key);
  const std::vector<std::string> minisign = {"minisign", "-V", "-q", "-m", package.string(),
                                             "-p", key.public_key_file.string(), "-x",
                                             sig.string()};

  // What is timed must be a real verification: the signature is accepted by
  // both, and one changed byte is refused by ours.
  check(verifier.verify({bytes}, offer).has_value(), "our verifier refused a good package");
  {
    std::string forged = bytes;
    forged[forged.size() / 2] ^= 0x01;
    check(!verifier.verify({std::move(forged)}, offer).has_value(),
          "our verifier accepted a changed package");
  }
  const auto warm = run_timed(minisign);
  check(warm.exit_code == 0, "minisign refused the package: " + warm.output);

  std::vector<double> memory, file, peer;
  for (int i = 0; i < opt.runs; ++i) {
    {
      su::DownloadedPackage copy{bytes};  // the copy is not part of a verification
      const auto start = Clock::now();
      const auto verified = verifier.verify(std::move(copy), offer);
      memory.push_back(seconds_since(start));
      check(verified.has_value(), "verification failed: " + (verified ? "" : verified.error()));
    }
    {
      const auto start = Clock::now();
      const auto verified = verifier.verify({read_whole(package)}, offer);
      file.push_back(seconds_since(start));
      check(verified.has_value(), "verification failed");
    }

    const auto run = run_timed(minisign);
    check(run.exit_code == 0, "minisign failed: " + run.output);
    peer.push_back(run.seconds);
  }
  f.ours_memory = stats(memory);
  f.ours_file = stats(file);
  f.minisign = stats(peer);

  const auto child = run_timed({self.string(), "--peak-child", package.string(),
                                key.public_key_file.string(), sig.string()});
  check(child.exit_code == 0, "the memory measurement failed: " + child.output);
  std::istringstream(child.output) >> f.peak_baseline >> f.peak_loaded >> f.peak_after;
  f.minisign_rss_kib = peak_rss_kib_of({self.string(), "--measure-rss"}, minisign);
  check(f.minisign_rss_kib > 0, "the memory measurement of minisign failed");
  return f;
}

// ---- install ---------------------------------------------------------------

// Regular files below `root`, by relative path, with mode and contents.
std::map<std::string, std::pair<unsigned, std::string>> tree_of(const fs::path& root) {
  std::map<std::string, std::pair<unsigned, std::string>> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const auto mode = static_cast<unsigned>(e.status().permissions()) & 07777u;
    out[e.path().lexically_relative(root).string()] = {mode, test::read_file(e.path())};
  }
  return out;
}

struct InstallFigures {
  std::uint64_t package_bytes = 0;
  std::uint64_t content_bytes = 0;
  std::size_t files = 0;
  Stats ours;
  // The same installs up to the stage "touched": the new bundle in place,
  // before the old one is removed.
  Stats ours_in_place;
  // tar alone, and tar followed by `sync -f` on its directory: the install
  // puts the new bundle on disk (syncfs) before the exchange, so that a
  // power cut afterwards never finds half-written files; the synced run is
  // the like-for-like peer.
  Stats tar;
  Stats tar_synced;
  long tar_rss_kib = 0;
  // Median time from the call (or the previous stage) to each stage, in order.
  std::vector<std::pair<std::string, double>> stages;
};

InstallFigures bench_install(const Options& opt, const fs::path& self, const fs::path& work,
                             const test::KeyPair& key) {
  InstallFigures f;
  BundleShape shape;
  shape.total_bytes = opt.install_mib << 20;
  shape.files = opt.install_files;
  shape.executable = opt.executable;
  const auto files = bundle_files(shape);
  for (const auto& e : files) f.content_bytes += e.content.size();
  f.files = files.size();
  const std::string package = test::make_tar(test::bundle_entries(files, "Murravine.app"));
  f.package_bytes = package.size();
  const fs::path package_file = work / "install.tar.gz";
  test::write_file(package_file, package);
  if (!opt.save_package.empty()) test::write_file(opt.save_package, package);

  std::string sig_text;
  sign_to(key, package_file, false, &sig_text);
  auto verified = verifier_for(key).verify({package}, offer_for(sig_text));
  check(verified.has_value(), "the install package does not verify");

  // A throw-away installation: the bundle and the temporary directory the
  // install stages in, side by side in the work directory.
  const fs::path apps = work / "Applications";
  const fs::path bundle = apps / "Murravine.app";
  const fs::path temp_root = work / "staging";
  fs::create_directories(temp_root);
  test::write_file(bundle / "Contents/MacOS" / opt.executable, "old binary");
  fs::permissions(bundle / "Contents/MacOS" / opt.executable, fs::perms(0755));

  su::UpdaterConfig config;
  config.current_version = murravine::semver::Version::parse("0.1.2").value();
  config.pubkey = public_key(key);
  config.install.bundle = bundle;
  config.install.temp_root = temp_root;
  config.install.executable_name = opt.executable;
  bool privileged = false;
  config.install.run_privileged = [&privileged](const std::vector<std::string>&) {
    privileged = true;  // the bundle is ours to write; pkexec must never run
    return su::PrivilegedRun{1, ""};
  };
  std::vector<std::pair<std::string, Clock::time_point>> marks;
  config.install.on_stage = [&marks](std::string_view s) {
    if (s != "entry") marks.emplace_back(std::string(s), Clock::now());
  };
  const su::Updater updater(config);

  const auto install = [&]() {
    su::VerifiedPackage copy = *verified;  // the copy is not part of an install
    marks.clear();
    const auto start = Clock::now();
    auto done = updater.install_verified(std::move(copy));
    marks.emplace_back("returned", Clock::now());
    const double took = seconds_since(start);
    check(done.has_value(), "the install failed: " + (done ? "" : done.error()));
    check(!privileged, "the install asked for administrator rights");
    check(fs::is_empty(temp_root), "the install left staging directories behind");
    std::vector<std::pair<std::string, double>> split;
    auto at = start;
    for (const auto& [name, when] : marks) {
      split.emplace_back(name, std::chrono::duration<double>(when - at).count());
      at = when;
    }
    return std::pair(took, split);
  };
  const auto tar_into = [&](const fs::path& dir) {
    fs::create_directories(dir);
    return run_timed({"tar", "xzf", package_file.string(), "-C", dir.string()});
  };

  // First runs, untimed: afterwards the bundle is as large as the package, as
  // an installed app is when its update arrives; the installed tree must be
  // the tree tar unpacks.
  install();
  const fs::path reference = work / "tar-reference";
  const auto first_tar = tar_into(reference);
  check(first_tar.exit_code == 0, "tar failed: " + first_tar.output);
  const auto installed = tree_of(bundle);
  check(installed == tree_of(reference / "Murravine.app"),
        "the installed bundle differs from what tar unpacks");
  check(installed.size() == files.size(), "the installed bundle misses files");
  const auto exe = installed.find("Contents/MacOS/" + opt.executable);
  check(exe != installed.end() && (exe->second.first & 0111) != 0,
        "the installed bundle has no executable Contents/MacOS/" + opt.executable);
  fs::remove_all(reference);

  std::vector<double> ours, in_place, tar, tar_synced;
  std::map<std::string, std::vector<double>> per_stage;
  std::vector<std::string> stage_order;
  for (int i = 0; i < opt.runs; ++i) {
    // Dirty pages of the previous run are written out first, so that neither
    // side pays for the other's writeback.
    sync();
    const auto [took, split] = install();
    ours.push_back(took);
    double until = 0;
    for (const auto& [name, d] : split) {
      until += d;
      if (name == "touched") break;
    }
    in_place.push_back(until);
    if (stage_order.empty()) {
      for (const auto& s : split) stage_order.push_back(s.first);
    }
    for (const auto& [name, d] : split) per_stage[name].push_back(d);

    sync();
    const fs::path fresh = work / ("tar-" + std::to_string(i));
    const auto run = tar_into(fresh);
    check(run.exit_code == 0, "tar failed: " + run.output);
    tar.push_back(run.seconds);
    fs::remove_all(fresh);

    sync();
    fs::create_directories(fresh);
    const auto synced = run_timed({"sh", "-c", "tar xzf \"$1\" -C \"$2\" && sync -f \"$2\"", "sh",
                                   package_file.string(), fresh.string()});
    check(synced.exit_code == 0, "tar or sync failed: " + synced.output);
    tar_synced.push_back(synced.seconds);
    fs::remove_all(fresh);
  }
  fs::create_directories(reference);
  f.tar_rss_kib = peak_rss_kib_of({self.string(), "--measure-rss"},
                                  {"tar", "xzf", package_file.string(), "-C", reference.string()});
  fs::remove_all(reference);
  f.ours = stats(ours);
  f.ours_in_place = stats(in_place);
  f.tar = stats(tar);
  f.tar_synced = stats(tar_synced);
  for (const auto& name : stage_order) f.stages.emplace_back(name, stats(per_stage[name]).median);
  return f;
}

int run(const Options& opt, const fs::path& self) {
  check(run_timed({"minisign", "-v"}).exit_code == 0,
        "minisign is not installed (scripts/install-deps.sh installs it)");
  check(run_timed({"tar", "--version"}).exit_code == 0, "tar is not installed");
  const test::TempDir work(opt.workdir.empty() ? fs::temp_directory_path() : opt.workdir,
                           "murravine-update-bench");
  const auto key = test::make_key_pair(work.path(), "bench");

  std::printf("Update benchmark: %d runs each, times best / median\n", opt.runs);
  std::printf("verification: %llu MiB package; install: %llu MiB in %zu files\n",
              static_cast<unsigned long long>(opt.verify_mib),
              static_cast<unsigned long long>(opt.install_mib), opt.install_files);
  std::fflush(stdout);

  std::vector<VerifyFigures> verifies;
  if (opt.only != "install") {
    const fs::path verify_file = work / "verify.tar.gz";
    write_random_file(verify_file, opt.verify_mib << 20, kVerifySeed);
    const std::string bytes = read_whole(verify_file);
    for (const bool legacy : {false, true}) {
      verifies.push_back(bench_verify(opt, self, key, verify_file, bytes, legacy));
    }
    fs::remove(verify_file);
  }
  std::optional<InstallFigures> installs;
  if (opt.only != "verify") installs = bench_install(opt, self, work.path(), key);

  const double package_mib = static_cast<double>(opt.verify_mib);
  std::vector<Row> rows;
  bool all_pass = true;
  for (const auto& v : verifies) {
    const double ratio = v.ours_memory.median / v.minisign.median;
    // The goal is for the signatures that releases carry: minisign signs
    // prehashed unless told -l. The legacy kind is shown for comparison; both
    // sides spend it in the same SHA-512 of libsodium.
    const bool goal = !v.legacy;
    const bool pass = ratio <= 1.0 / kVerifySpeedGoal;
    if (goal) all_pass &= pass;
    rows.push_back({fmt("verify %llu MiB, %s", static_cast<unsigned long long>(opt.verify_mib),
                        v.kind.c_str()),
                    times(v.ours_memory), times(v.minisign) + " minisign -V",
                    fmt("%.2fx", ratio),
                    goal ? verdict(pass, fmt("<= %.2fx (%.1fx speed)", 1.0 / kVerifySpeedGoal,
                                             kVerifySpeedGoal))
                         : std::string("(information)")});
    rows.push_back({"  the same, reading the file first", times(v.ours_file), "",
                    fmt("%.2fx", v.ours_file.median / v.minisign.median), "(information)"});
  }
  if (installs) {
    const auto& inst = *installs;
    // The install is what tar's run compares with: unpack, check, the flush
    // to disk and the exchange that puts the new bundle in place; tar's run
    // is followed by a flush of its file system likewise. Removing the old
    // bundle afterwards is clean-up that tar into a fresh directory never
    // does; on a file system mounted with "discard" every unlink pays for a
    // trim.
    const double install_ratio = inst.ours_in_place.median / inst.tar_synced.median;
    const bool install_pass = install_ratio <= kInstallTimeGoal;
    all_pass &= install_pass;
    rows.push_back({fmt("install %llu MiB / %zu files (unpack, check, sync, exchange)",
                        static_cast<unsigned long long>(opt.install_mib), inst.files),
                    times(inst.ours_in_place), times(inst.tar_synced) + " tar xzf; sync -f",
                    fmt("%.2fx", install_ratio),
                    verdict(install_pass, fmt("<= %.2fx", kInstallTimeGoal))});
    rows.push_back({"  against tar without the flush", times(inst.ours_in_place),
                    times(inst.tar) + " tar xzf", fmt("%.2fx", inst.ours_in_place.median / inst.tar.median),
                    "(information)"});
    rows.push_back({"  and the old bundle removed", times(inst.ours), "",
                    fmt("%.2fx", inst.ours.median / inst.tar.median), "(information)"});
  }
  for (const auto& v : verifies) {
    const double growth = static_cast<double>(v.peak_after - v.peak_baseline) / 1024.0;
    const double own = static_cast<double>(v.peak_after - v.peak_loaded) / 1024.0;
    rows.push_back({"peak memory of a verification, " + v.kind,
                    fmt("+%.1f MiB (%.2fx pkg)", growth, growth / package_mib),
                    fmt("%.1f MiB minisign", static_cast<double>(v.minisign_rss_kib) / 1024.0),
                    "", "(information)"});
    rows.push_back({"  of which beyond the package's bytes", fmt("+%.1f MiB", own), "", "",
                    "(information)"});
  }
  print_table(rows);

  if (installs) {
    const auto& inst = *installs;
    std::printf("\ninstall package: %.1f MiB gzip of %.1f MiB (%.2f); tar's peak memory %.1f MiB\n",
              static_cast<double>(inst.package_bytes) / 1048576.0,
              static_cast<double>(inst.content_bytes) / 1048576.0,
              static_cast<double>(inst.package_bytes) / static_cast<double>(inst.content_bytes),
              static_cast<double>(inst.tar_rss_kib) / 1024.0);
    std::printf("install, median seconds from the previous stage to each:");
    for (const auto& [name, d] : inst.stages) std::printf("  %s %.3f", name.c_str(), d);
    std::printf("\n");
  }
  std::printf("%s\n", all_pass ? "all goals met" : "goals missed (see FAIL above)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "--peak-child") {
    try {
      return peak_child(argv[2], argv[3], argv[4]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  if (argc > 2 && std::string_view(argv[1]) == "--measure-rss") {
    const long kib = fork_and_measure(std::vector<std::string>(argv + 2, argv + argc));
    std::printf("%ld\n", kib);
    return kib > 0 ? 0 : 1;
  }
  const Options opt = parse_options(argc, argv);
  try {
    return run(opt, fs::canonical("/proc/self/exe"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "update benchmark: %s\n", e.what());
    return 1;
  }
}
