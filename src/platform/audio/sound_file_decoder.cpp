/*
 * Forwards decoding calls to a codec object made by a plugin that is loaded once per process. The
 * constructor either gets a codec or copies the reason the plugin is missing, and the other
 * methods then choose between the two by testing codec_.
 */
#include "platform/audio/sound_file_decoder.h"

#include "platform/audio/sound_codec.h"
#include "platform/plugins/player_plugins.h"

namespace oblanto {
namespace {

// The plugin's entry, loaded on the first sound file; null, logged once, when it cannot be.
OpenSoundCodec loadCodecs(std::string& whyNot) {
  return reinterpret_cast<OpenSoundCodec>(
      openPlayerPluginEntry("sound decoder", OBLANTO_SOUND_DECODER_PLUGIN, kOpenSoundCodecSymbol, whyNot));
}

struct Codecs {
  std::string whyNot;
  // Must stay declared after whyNot: members are initialised in declaration order, and
  // loadCodecs() writes its reason into that string.
  OpenSoundCodec open = loadCodecs(whyNot);
};

const Codecs& codecs() {
  // Initialised once even with several threads; a failed load is kept too and not tried again.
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
