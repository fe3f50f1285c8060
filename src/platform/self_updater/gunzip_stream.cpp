#include "platform/self_updater/gunzip_stream.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace murravine::self_updater {
namespace {

// 1 MiB blocks, four waiting at most: enough to keep both threads busy.
constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kWaiting = 4;

static_assert(GunzipStream::kInputPiece <= std::numeric_limits<uInt>::max());

}  // namespace

bool GunzipStream::looks_like_gzip(std::string_view data) {
  return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
         static_cast<unsigned char>(data[1]) == 0x8b;
}

GunzipStream::GunzipStream(std::string_view compressed, std::size_t input_piece)
    : compressed_(compressed),
      input_piece_(std::clamp<std::size_t>(input_piece, 1, kInputPiece)),
      thread_([this] { inflate_all(); }) {}

GunzipStream::~GunzipStream() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::string_view GunzipStream::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
  if (ready_.empty()) return {};
  current_ = std::move(ready_.front());
  ready_.pop_front();
  lock.unlock();
  changed_.notify_all();
  return current_;
}

std::string GunzipStream::failure() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

bool GunzipStream::hand_on(std::string block) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return ready_.size() < kWaiting || stopping_; });
  if (stopping_) return false;
  ready_.push_back(std::move(block));
  lock.unlock();
  changed_.notify_all();
  return true;
}

void GunzipStream::inflate_all() {
  std::string failure;
  z_stream z{};
  std::size_t fed = 0;  // bytes of compressed_ handed to zlib so far
  // Hands zlib the next piece once it has used up the last one.
  const auto feed = [&] {
    if (z.avail_in > 0 || fed == compressed_.size()) return;
    const std::size_t piece = std::min(input_piece_, compressed_.size() - fed);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed_.data() + fed));
    z.avail_in = static_cast<uInt>(piece);
    fed += piece;
  };
  // 16 + MAX_WBITS: gzip framing only, with its CRC and length checked.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    failure = "cannot set up the decompressor";
  } else {
    bool more = true;
    while (more && failure.empty()) {
      std::string block(kBlock, '\0');
      z.next_out = reinterpret_cast<Bytef*>(block.data());
      z.avail_out = static_cast<uInt>(block.size());
      while (z.avail_out > 0) {
        feed();
        const int r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_STREAM_END) {
          // Members may follow one another; anything else after the last
          // one is not read, as gzip itself does. What follows is looked at
          // in the whole package, not in the piece that zlib holds.
          if (!looks_like_gzip(compressed_.substr(fed - z.avail_in))) {
            more = false;
            break;
          }
          inflateReset(&z);
        } else if (r == Z_BUF_ERROR && z.avail_in == 0) {
          // feed() had nothing left to give: the package itself ends here.
          failure = "the update package ends in the middle of its compressed data";
          break;
        } else if (r != Z_OK) {
          failure = std::string("the update package's compressed data is damaged: ") +
                    (z.msg ? z.msg : "unknown error");
          break;
        }
      }
      block.resize(block.size() - z.avail_out);
      if (!block.empty() && !hand_on(std::move(block))) break;
    }
    inflateEnd(&z);
  }
  {
    const std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
    finished_ = true;
  }
  changed_.notify_all();
}

}  // namespace murravine::self_updater
