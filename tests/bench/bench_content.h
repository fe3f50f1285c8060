// Deterministic stand-ins for release packages, made at bench time from a
// fixed seed so that every run measures the same bytes and nothing large
// lives in the repository.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "package_builder.h"

namespace murravine::bench {

// xoshiro256**: fast enough to fill hundreds of MiB in a fraction of a second.
class Random {
 public:
  explicit Random(std::uint64_t seed);
  std::uint64_t next();
  // A value in [0, bound).
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }
  void fill(char* out, std::size_t size);

 private:
  std::uint64_t s_[4];
};

// `size` bytes that look like a compressed stream to a hash or a compressor
// (a gzip package is exactly that), written to `file` in large blocks.
void write_random_file(const std::filesystem::path& file, std::uint64_t size, std::uint64_t seed);

struct BundleShape {
  std::uint64_t total_bytes = 50ull << 20;
  std::size_t files = 2000;
  // The name of the executable under Contents/MacOS; the installer looks for
  // the running program's name there.
  std::string executable = "murravine";
  std::uint64_t seed = 0x6d757272617669ull;
};

// The files of an application bundle (paths relative to the bundle): one
// executable, shared libraries, and resources of every size, mostly machine
// code-like binary data (which gzip shrinks little) plus script, style and
// markup text (which it shrinks well). Exactly `shape.files` regular files
// holding exactly `shape.total_bytes` bytes.
std::vector<test::TarEntry> bundle_files(const BundleShape& shape);

}  // namespace murravine::bench
