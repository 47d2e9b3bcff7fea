#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace oblanto {

// One sound file opened by the decoder plugin (see SoundFileDecoder). Only the plugin links the
// media libraries, a third of the player's shared libraries, so a player that plays no sound file
// never loads them.
class SoundCodec {
 public:
  virtual ~SoundCodec() = default;
  // Why the file cannot be played; empty while it can.
  virtual const std::string& error() const = 0;
  virtual int channels() const = 0;
  virtual int rate() const = 0;
  virtual std::size_t decode(std::vector<float>& out) = 0;
};

// The plugin's one entry point: opens `source` (a path or URL); never null, error() says when it
// did not open.
using OpenSoundCodec = SoundCodec* (*)(const char* source);
inline constexpr const char* kOpenSoundCodecSymbol = "oblantoOpenSoundCodec";

}  // namespace oblanto
