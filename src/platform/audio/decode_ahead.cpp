/*
 * A worker thread puts the decoder's output, passed through the speed changer when one is in use,
 * into a ring of float frames, and read() copies out of that ring on the caller's thread. One
 * mutex guards the ring, its indexes and the flags, while decoding and both callbacks run outside
 * it. The sides wake each other only on a crossing: the reader when the fill drops to half, the
 * worker when an earlier read came up short. The format is announced once, after the first fill.
 */
#include "platform/audio/decode_ahead.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/logging/log.h"
#include "platform/audio/sound_file_decoder.h"
#include "platform/audio/varispeed.h"

namespace oblanto {
namespace {

// How far ahead of the reader the file is decoded; refilled once half of it has been read.
constexpr double kAheadSeconds = 2.0;

}  // namespace

DecodeAhead::DecodeAhead(std::string source, double speed, Ready ready, Refilled refilled)
    : ready_(std::move(ready)), refilled_(std::move(refilled)) {
  thread_ = std::thread([this, source = std::move(source), speed] { run(source, speed); });
}

DecodeAhead::~DecodeAhead() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that the worker cannot check its wait condition, miss the flag and
    // then sleep through the notify.
    stopping_ = true;
  }
  roomMade_.notify_all();
  thread_.join();
}

std::size_t DecodeAhead::read(float* out, std::size_t frames) {
  std::size_t n = 0;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    n = std::min(frames, count_);
    const auto channels = static_cast<std::size_t>(channels_);
    // A read that passes the end of the ring is copied in two parts. With capacity 96000, head
    // 95000 and n 4800, 1000 frames come from the end and 3800 from the start.
    const std::size_t first = std::min(n, capacity_ - head_);
    if (n > 0) {
      std::memcpy(out, ring_.data() + head_ * channels, first * channels * sizeof(float));
      std::memcpy(out + first * channels, ring_.data(), (n - first) * channels * sizeof(float));
    }
    // The capacity is 0 until the format is known, and a modulo by it would divide by zero.
    head_ = capacity_ == 0 ? 0 : (head_ + n) % capacity_;
    const bool wasAboveHalf = count_ > capacity_ / 2;
    count_ -= n;
    wake = wasAboveHalf && count_ <= capacity_ / 2;
    // Remembered for run(), which calls refilled_ once there are new frames or the end is reached.
    if (n < frames && !decodeDone_) starved_ = true;
  }
  if (wake) roomMade_.notify_one();
  return n;
}

bool DecodeAhead::ended() const {
  std::lock_guard lock(mutex_);
  return decodeDone_ && count_ == 0;
}

void DecodeAhead::run(std::string source, double speed) {
  SoundFileDecoder decoder(source);
  if (!decoder.ok()) {
    {
      std::lock_guard lock(mutex_);
      decodeDone_ = true;
    }
    ready_(nullptr, decoder.error());
    return;
  }
  const Format format{decoder.channels(), decoder.rate()};
  const auto channels = static_cast<std::size_t>(format.channels);
  std::unique_ptr<Varispeed> varispeed;
  if (speed != 1.0) {
    varispeed = std::make_unique<Varispeed>(format.channels, speed);
    if (!varispeed->ok()) varispeed.reset();
  }
  {
    std::lock_guard lock(mutex_);
    channels_ = format.channels;
    // At 48000 Hz the ring holds 96000 frames, and the worker sleeps until 48000 of them are free.
    capacity_ = static_cast<std::size_t>(format.rate * kAheadSeconds);
    ring_.resize(capacity_ * channels);
  }

  std::vector<float> decoded;
  std::vector<float> pending;   // converted frames not yet in the ring
  std::size_t pendingFrom = 0;  // frames of `pending` already moved
  bool fileEnded = false;
  bool announced = false;
  while (true) {
    std::size_t room = 0;
    {
      std::unique_lock lock(mutex_);
      if (announced) roomMade_.wait(lock, [&] { return stopping_ || capacity_ - count_ >= capacity_ / 2; });
      if (stopping_) return;
      // Only this thread adds frames, so the room can only grow once the lock is released.
      room = capacity_ - count_;
    }
    while (!fileEnded && pending.size() / channels - pendingFrom < room) {
      // At the file's own speed the decoder writes straight into what waits for the ring.
      std::vector<float>& into = varispeed ? decoded : pending;
      decoded.clear();
      if (decoder.decode(into) == 0) {
        fileEnded = true;
        if (!decoder.error().empty()) LOG_WARNING("AudioChannel: {} stopped decoding: {}", source, decoder.error());
      }
      if (varispeed) varispeed->process(decoded.data(), decoded.size() / channels, fileEnded, pending);
    }

    bool wake = false;
    bool done = false;
    {
      std::lock_guard lock(mutex_);
      const std::size_t n = std::min(pending.size() / channels - pendingFrom, capacity_ - count_);
      const float* from = pending.data() + pendingFrom * channels;
      const std::size_t tail = (head_ + count_) % capacity_;
      const std::size_t first = std::min(n, capacity_ - tail);
      std::memcpy(ring_.data() + tail * channels, from, first * channels * sizeof(float));
      std::memcpy(ring_.data(), from + first * channels, (n - first) * channels * sizeof(float));
      count_ += n;
      pendingFrom += n;
      // Frames still waiting in pending hold the end back; otherwise ended() could be true with
      // sound left to play.
      decodeDone_ = fileEnded && pendingFrom * channels == pending.size();
      done = decodeDone_;
      // The end counts even when it brings no frames, so that a reader left short learns that
      // nothing more comes.
      wake = starved_ && (n > 0 || done);
      if (wake) starved_ = false;
    }
    // Keep only what did not fit.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingFrom * channels));
    pendingFrom = 0;
    if (!announced) {
      announced = true;
      ready_(&format, {});
    } else if (wake) {
      refilled_();
    }
    if (done) return;
  }
}

}  // namespace oblanto
