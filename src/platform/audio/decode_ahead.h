#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oblanto {

// Decodes a sound file on its own thread, a couple of seconds ahead of whoever reads it, changed
// in speed when asked, so that the output's thread only copies frames and never waits for the
// file. The thread sleeps while the buffer is more than half full, so it wakes about once a
// second.
class DecodeAhead {
 public:
  struct Format {
    int channels = 0;
    int rate = 0;
  };
  // On the decoding thread, once: the format when the first frames are ready, or none and why.
  using Ready = std::function<void(const Format* format, const std::string& error)>;
  // On the decoding thread: frames came after a read() that found fewer than it asked for.
  using Refilled = std::function<void()>;

  // `speed` 1 keeps the file's own speed.
  DecodeAhead(std::string source, double speed, Ready ready, Refilled refilled);
  // Stops decoding and waits for the thread.
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // Copies up to `frames` decoded frames to `out` and returns how many; never waits. Any thread.
  std::size_t read(float* out, std::size_t frames);
  // Every frame of the file has been read (or the file failed).
  bool ended() const;

 private:
  void run(std::string source, double speed);

  Ready ready_;
  Refilled refilled_;
  mutable std::mutex mutex_;
  std::condition_variable roomMade_;
  std::vector<float> ring_;  // capacity_ frames of channels_ samples
  std::size_t capacity_ = 0;
  std::size_t head_ = 0;   // the next frame to read
  std::size_t count_ = 0;  // frames buffered
  int channels_ = 0;
  bool decodeDone_ = false;
  bool starved_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace oblanto
