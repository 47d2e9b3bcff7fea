#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace oblanto {

// Where a stream plays: the sink's name and its channels, whose positions the stream takes over
// so that the stream's channel k is the device's channel k, named or not (aux channels).
struct PlaybackDevice {
  std::string sink;
  int channels = 0;
};

// Plays float frames on a sink of the sound server (PulseAudio, or PipeWire's Pulse server) with a
// large buffer: the server asks for nearly half a second at a time, so the thread that fills it
// wakes about twice a second. Volume, pause and resume are done by the server, so they are
// heard at once whatever the buffer holds. The connection runs on its own thread; every call is
// safe from any thread except from inside the source's callbacks. A lost server is logged and
// leaves the stream closed (silence) until the next open().
class PulsePlaybackStream {
 public:
  // Called on the stream's thread.
  class Source {
   public:
    virtual ~Source() = default;
    // The stream is about to open on `device`; pull() fills frames of `device.channels`.
    virtual void opening(const PlaybackDevice& device) = 0;
    // Writes up to `frames` interleaved frames to `out` and returns how many: fewer when no more
    // are ready yet, 0 at the end.
    virtual std::size_t pull(float* out, std::size_t frames) = 0;
    // No frame will ever come again: what is buffered is played without waiting for more.
    virtual bool ended() = 0;
  };
  struct Events {
    // The stream plays (or waits, paused) on this sink. On the stream's thread.
    std::function<void(const PlaybackDevice& device)> opened;
  };

  explicit PulsePlaybackStream(Events events);
  ~PulsePlaybackStream();
  PulsePlaybackStream(const PulsePlaybackStream&) = delete;
  PulsePlaybackStream& operator=(const PulsePlaybackStream&) = delete;

  // Closes any open stream and opens one on `sink` (empty: the server's default) at `rate` frames
  // a second, fed by `source` (which must outlive the stream, that is until close() or the next
  // open()), paused unless `playing`.
  void open(const std::string& sink, std::uint32_t rate, bool playing, float volume, Source* source);
  // Stops and drops the stream with what it still holds; source is no longer called afterwards.
  void close();
  // True from open() until close() or a failure.
  bool isOpen() const;
  void setPlaying(bool playing);
  // 0...1, for every channel.
  void setVolume(float level);
  // The source has frames again after a pull() that came short: they are written now.
  void refill();

  // Frames the server has read from the open stream (played, or in the device's own buffer), as
  // last heard; each call asks the server again, so the figure is a round trip old. 0 without a
  // stream. Nothing is asked unless someone calls.
  std::size_t framesTaken() const;

  // The buffer the server keeps for the stream, once it is open: {target length, request size} in
  // bytes; zeros before.
  struct Buffering {
    std::uint32_t targetBytes = 0;
    std::uint32_t requestBytes = 0;
  };
  Buffering buffering() const;

  struct Connection;

 private:
  std::unique_ptr<Connection> connection_;
};

}  // namespace oblanto
