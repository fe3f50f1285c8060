// Inflates a gzip-compressed package on a thread of its own and hands the
// result on in blocks, so that inflating the next block overlaps whatever
// the reader does with this one (writing files, for an install), as
// `tar xzf` runs gzip beside tar. At most a few blocks wait at a time:
// memory stays bounded however large the package is.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace murravine::self_updater {

class GunzipStream {
 public:
  // zlib counts its input in 32 bits, so the package goes to it in pieces of
  // at most this many bytes: a package of 4 GiB or more is read to its end.
  static constexpr std::size_t kInputPiece = std::size_t{1} << 30;

  // `compressed` must outlive the stream. `input_piece` (at least 1) is
  // smaller only in tests, which cannot hold a 4 GiB package.
  explicit GunzipStream(std::string_view compressed, std::size_t input_piece = kInputPiece);
  ~GunzipStream();  // stops inflating and waits for the thread
  GunzipStream(const GunzipStream&) = delete;
  GunzipStream& operator=(const GunzipStream&) = delete;

  // The next block of inflated bytes, valid until the next call. Empty at
  // the end of the data, or after a failure, which failure() then names.
  std::string_view next();
  // Why inflating stopped early; empty while all is well. Read it after
  // next() has returned an empty block.
  std::string failure() const;

  // True when `data` starts as a gzip member does.
  static bool looks_like_gzip(std::string_view data);

 private:
  void inflate_all();
  bool hand_on(std::string block);  // false when the reader went away

  std::string_view compressed_;
  std::size_t input_piece_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> ready_;
  std::string current_;  // the block the reader holds
  std::string failure_;
  bool finished_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace murravine::self_updater
