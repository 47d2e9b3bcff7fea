#include "platform/audio/sound_file_decoder.h"

#include <dlfcn.h>

#include "base/logging/log.h"
#include "platform/audio/sound_codec.h"
#include "platform/plugins/player_plugins.h"

namespace oblanto {
namespace {

// The plugin's entry, loaded on the first sound file; null, logged once, when it cannot be.
OpenSoundCodec loadCodecs(std::string& whyNot) {
  const OpenedPlugin plugin = openPlayerPlugin(OBLANTO_SOUND_DECODER_PLUGIN);
  OpenSoundCodec open = nullptr;
  if (plugin.handle != nullptr) {
    open = reinterpret_cast<OpenSoundCodec>(dlsym(plugin.handle, kOpenSoundCodecSymbol));
    if (open == nullptr) whyNot = std::string("has no ") + kOpenSoundCodecSymbol;
  } else {
    whyNot = plugin.error;
  }
  if (open != nullptr) {
    LOG_INFO("sound decoder loaded from {}", plugin.file.string());
  } else {
    whyNot = std::string("sound decoder plugin ") + OBLANTO_SOUND_DECODER_PLUGIN + " " + whyNot;
    LOG_ERROR("{}", whyNot);
  }
  return open;
}

struct Codecs {
  std::string whyNot;
  OpenSoundCodec open = loadCodecs(whyNot);
};

const Codecs& codecs() {
  static const Codecs loaded;
  return loaded;
}

}  // namespace

SoundFileDecoder::SoundFileDecoder(const std::string& source) {
  const Codecs& loaded = codecs();
  if (loaded.open != nullptr) {
    codec_.reset(loaded.open(source.c_str()));
  } else {
    missing_ = loaded.whyNot;
  }
}

SoundFileDecoder::~SoundFileDecoder() = default;

bool SoundFileDecoder::ok() const { return error().empty(); }
const std::string& SoundFileDecoder::error() const { return codec_ ? codec_->error() : missing_; }
int SoundFileDecoder::channels() const { return codec_ ? codec_->channels() : 0; }
int SoundFileDecoder::rate() const { return codec_ ? codec_->rate() : 0; }

std::size_t SoundFileDecoder::decode(std::vector<float>& out) { return codec_ ? codec_->decode(out) : 0; }

}  // namespace oblanto
