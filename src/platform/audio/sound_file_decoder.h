#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace oblanto {

class SoundCodec;

// Decodes a sound file (or stream URL) in any container and codec the media libraries know (WAV,
// MP3, AAC and M4A, FLAC, Ogg, Opus...) to interleaved float samples at the file's own rate, its
// channels in the file's own order. Not thread-safe: one thread at a time. The decoding itself is
// the decoder plugin's (sound_codec.h), loaded with the first file.
class SoundFileDecoder {
 public:
  // Opens `source` (a path or URL) and finds its first sound stream; error() says why not.
  explicit SoundFileDecoder(const std::string& source);
  ~SoundFileDecoder();
  SoundFileDecoder(const SoundFileDecoder&) = delete;
  SoundFileDecoder& operator=(const SoundFileDecoder&) = delete;

  bool ok() const;
  // Why the file cannot be played; empty while it can.
  const std::string& error() const;
  int channels() const;
  int rate() const;

  // Appends the next decoded frames (at least one) to `out` and returns their number; 0 at the
  // end of the file or when decoding fails on the way (error() then says why).
  std::size_t decode(std::vector<float>& out);

 private:
  std::unique_ptr<SoundCodec> codec_;
  // Why there is no codec: the plugin could not be loaded.
  std::string missing_;
};

}  // namespace oblanto
