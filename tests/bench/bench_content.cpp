/*
 * Generates deterministic bench content. Random, seeded through splitmix, produces every byte.
 * bundle_files first plans each file's path, kind, size and mode, then fills the plan in order
 * with binary-, image- or text-like content. One generator runs through both planning and filling,
 * so changing any BundleShape field changes all later files. write_random_file uses a generator of
 * its own for a single dense file.
 */
#include "bench_content.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace murravine::bench {
namespace {

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Expands one 64-bit value into successive mixed words, advancing `state` on each call.
std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Machine code and its data: mostly dense bytes, some repeats within gzip's
// 32 KiB window (instruction sequences, relocations) and some tables of small
// numbers. gzip keeps roughly four fifths of it, as it does of real binaries
// that are stripped and already dense.
std::string binary_content(Random& rng, std::size_t size) {
  std::string out(size, '\0');
  constexpr std::size_t kChunk = 64;
  for (std::size_t at = 0; at < size; at += kChunk) {
    const std::size_t n = std::min(kChunk, size - at);
    const auto roll = rng.below(100);
    // The first 64 chunks (4096 bytes) are always random. A back reference is at most 64 chunks
    // (4096 bytes), so it never reaches before the buffer start. It is at least 64 bytes back and
    // at most 64 bytes long, so the copy never overlaps its source.
    if (roll < 70 || at < kChunk * 64) {
      rng.fill(out.data() + at, n);
    } else if (roll < 85) {
      const std::size_t back = kChunk * (1 + rng.below(64));
      std::memcpy(out.data() + at, out.data() + at - back, n);
    } else {
      // Every fourth byte gets a random value, and the three bytes between stay zero.
      for (std::size_t i = 0; i < n; i += 4) out[at + i] = static_cast<char>(rng.below(256));
    }
  }
  return out;
}

// Compressed images: dense bytes behind a short header.
std::string image_content(Random& rng, std::size_t size) {
  std::string out(size, '\0');
  rng.fill(out.data(), size);
  constexpr std::string_view kHeader("\x89PNG\r\n\x1a\n", 8);
  std::memcpy(out.data(), kHeader.data(), std::min(size, kHeader.size()));
  return out;
}

// Script, style sheet and markup text: words from a small vocabulary, which
// gzip shrinks to about a quarter.
std::string text_content(Random& rng, std::size_t size) {
  static constexpr std::array<std::string_view, 48> kWords = {
      "function", "return",  "const",     "let",      "if",        "else",     "for",
      "while",    "this",    "new",       "import",   "export",    "default",  "class",
      "extends",  "async",   "await",     "null",     "undefined", "true",     "false",
      "window",   "document", "element",  "journal",  "entry",     "render",   "state",
      "props",    "children", "style",    "display:", "flex;",     "margin:",  "0",
      "padding:", "8px;",    "color:",    "#1d1f21;", "<div",      "class=\"", "\">",
      "</div>",   "=>",      "{",         "}",        "(",         ");"};
  std::string out;
  // The longest word plus its separator is 10 bytes, so the last append overshoots `size` by at
  // most that and the reserve avoids regrowth; resize then cuts back to exactly `size`.
  out.reserve(size + 16);
  std::size_t line = 0;
  while (out.size() < size) {
    const auto& w = kWords[rng.below(kWords.size())];
    out.append(w);
    line += w.size() + 1;
    // A line ends once it passes a threshold drawn anew for each word, from 60 to 99 characters.
    if (line > 60 + rng.below(40)) {
      out.push_back('\n');
      line = 0;
    } else {
      out.push_back(' ');
    }
  }
  out.resize(size);
  return out;
}

// One file as planned before its content is made; size stays 0 for the executable and the weighted
// files until the budgets are shared out.
struct Planned {
  std::string path;
  enum class Kind { binary, image, text } kind;
  std::uint64_t size;
  unsigned mode;
};

}  // namespace

Random::Random(std::uint64_t seed) {
  // The four state words are four successive splitmix outputs of the seed.
  for (auto& s : s_) s = splitmix(seed);
}

std::uint64_t Random::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

void Random::fill(char* out, std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const std::uint64_t v = next();
    std::memcpy(out + i, &v, 8);
  }
  // A tail of fewer than 8 bytes takes the first bytes of one more word, so a call consumes
  // ceil(size / 8) values; for example, size 13 uses two.
  if (i < size) {
    const std::uint64_t v = next();
    std::memcpy(out + i, &v, size - i);
  }
}

void write_random_file(const std::filesystem::path& file, std::uint64_t size, std::uint64_t seed) {
  Random rng(seed);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // One 8 MiB buffer is reused for every block; a size of 0 writes nothing and leaves the file
  // empty.
  std::string block(8u << 20, '\0');
  for (std::uint64_t left = size; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    rng.fill(block.data(), n);
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::vector<test::TarEntry> bundle_files(const BundleShape& shape) {
  if (shape.files < 8) throw std::invalid_argument("a bundle needs at least 8 files");
  if (shape.executable.empty() || shape.executable.find('/') != std::string::npos) {
    throw std::invalid_argument("the executable name must be one path component");
  }
  Random rng(shape.seed);
  const double total = static_cast<double>(shape.total_bytes);

  std::vector<Planned> plan;
  plan.push_back({"Contents/Info.plist", Planned::Kind::text, 1200, 0644});
  plan.push_back({"Contents/MacOS/" + shape.executable, Planned::Kind::binary, 0, 0755});

  // Shared libraries: about 40% of the bytes in a few large files.
  const std::size_t libs = std::clamp<std::size_t>(shape.files / 80, 1, 24);
  // With the default 2000 files, libs is 2000 / 80 = 25 clamped to 24, and the resources below
  // number 2000 - 2 - 24 = 1974.
  std::vector<double> weights;
  for (std::size_t i = 0; i < libs; ++i) {
    plan.push_back({"Contents/Frameworks/libmurravine-" + std::to_string(i) + ".so",
                    Planned::Kind::binary, 0, 0755});
    // Library weights lie in [0.5, 1.5), so the largest library is less than three times the
    // smallest.
    weights.push_back(0.5 + static_cast<double>(rng.below(1000)) / 1000.0);
  }
  // Resources: about 42% of the bytes in many files whose sizes spread over
  // two and a half decades, as icons, scripts and translations do.
  const std::size_t resources = shape.files - plan.size();
  static constexpr std::array<const char*, 3> kTextExt = {"js", "css", "json"};
  for (std::size_t i = 0; i < resources; ++i) {
    const std::string dir = "Contents/Resources/app/module-" + std::to_string(i % 40) + "/";
    const auto roll = rng.below(100);
    Planned p;
    if (roll < 55) {
      p = {dir + "part-" + std::to_string(i) + "." + kTextExt[i % kTextExt.size()],
           Planned::Kind::text, 0, 0644};
    } else if (roll < 85) {
      p = {dir + "assets/image-" + std::to_string(i) + ".png", Planned::Kind::image, 0, 0644};
    } else {
      p = {dir + "data-" + std::to_string(i) + ".bin", Planned::Kind::binary, 0, 0644};
    }
    plan.push_back(std::move(p));
    // The weight is 300 raised to a uniform fraction in [0, 1), so resource sizes span a factor of
    // nearly 300 on a log scale.
    weights.push_back(std::exp(static_cast<double>(rng.below(1000)) / 1000.0 * std::log(300.0)));
  }

  const auto share = [&](std::size_t first, std::size_t count, double budget) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += weights[first + i];
    for (std::size_t i = 0; i < count; ++i) {
      // The +2 skips Info.plist and the executable, which have no weights; each file gets its
      // share rounded down, with a floor of 16 bytes.
      plan[2 + first + i].size = std::max<std::uint64_t>(
          16, static_cast<std::uint64_t>(budget * weights[first + i] / sum));
    }
  };
  share(0, libs, total * 0.40);
  share(libs, resources, total * 0.42);

  std::uint64_t others = 0;
  for (const auto& p : plan) others += p.size;
  // This keeps the executable at no less than 4096 bytes; it fires when the 16-byte floors and the
  // fixed Info.plist push the planned sizes close to the total.
  if (others + 4096 > shape.total_bytes) {
    throw std::invalid_argument("too many files for so few bytes");
  }
  // Because the executable absorbs every rounding remainder, the sizes add up to exactly
  // total_bytes; by default it gets about 18% of the total, less the plist's 1200 bytes.
  plan[1].size = shape.total_bytes - others;  // the executable takes the rest

  std::vector<test::TarEntry> out;
  out.reserve(plan.size());
  for (const auto& p : plan) {
    std::string content;
    switch (p.kind) {
      case Planned::Kind::binary: content = binary_content(rng, p.size); break;
      case Planned::Kind::image: content = image_content(rng, p.size); break;
      case Planned::Kind::text: content = text_content(rng, p.size); break;
    }
    out.push_back(test::file(p.path, std::move(content), p.mode));
  }
  return out;
}

}  // namespace murravine::bench
