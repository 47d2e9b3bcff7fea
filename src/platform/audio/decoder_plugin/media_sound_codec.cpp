/*
 * Decodes a sound source to interleaved float samples with the FFmpeg libraries, and is created
 * through one exported C function. Opening picks the best audio stream and readies its decoder; a
 * failure there leaves its reason in error_ and sets ended_, so that decode() yields nothing.
 * After that decode() draws frames from the decoder, feeds it packets when it runs dry and passes
 * the frames through a converter. Channel count and rate are fixed at opening, so the output keeps
 * one shape even when the frames change.
 */
#include "platform/audio/sound_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <mutex>

namespace oblanto {
namespace {

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The libraries' own notes (estimated durations, unreadable frames) would go to the terminal; what
// matters is logged by the player.
void quietLibraries() {
  static std::once_flag once;
  // The level is global to the process, so setting it once serves all codec objects.
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

}  // namespace

// A file or stream decoded by the media libraries: any container and codec they know.
class MediaSoundCodec final : public SoundCodec {
 public:
  explicit MediaSoundCodec(const std::string& source) {
    quietLibraries();
    open(source);
  }
  ~MediaSoundCodec() override {
    // These calls accept null pointers and an empty layout, so an object whose opening stopped
    // halfway is released the same way.
    av_channel_layout_uninit(&converterInput_);
    swr_free(&converter_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
  }

  const std::string& error() const override { return error_; }
  int channels() const override { return channels_; }
  int rate() const override { return rate_; }

 private:
  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  SwrContext* converter_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  int channels_ = 0;
  int rate_ = 0;
  // The layout the converter reads; a frame in another one (rare, a changing stream) rebuilds it.
  AVChannelLayout converterInput_{};
  AVSampleFormat converterFormat_ = AV_SAMPLE_FMT_NONE;
  int converterRate_ = 0;
  bool flushing_ = false;
  bool ended_ = false;
  std::string error_;

  // Returns false so that a caller can fail and return in one statement. An empty error() after
  // decode() gave 0 therefore means the normal end of the sound.
  bool fail(const std::string& why) {
    error_ = why;
    ended_ = true;
    return false;
  }

  bool open(const std::string& source) {
    if (int rc = avformat_open_input(&format_, source.c_str(), nullptr, nullptr); rc < 0) return fail(errorText(rc));
    if (int rc = avformat_find_stream_info(format_, nullptr); rc < 0) return fail(errorText(rc));
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || codec == nullptr) return fail("no sound in it");
    decoder_ = avcodec_alloc_context3(codec);
    if (decoder_ == nullptr) return fail("out of memory");
    if (int rc = avcodec_parameters_to_context(decoder_, format_->streams[stream_]->codecpar); rc < 0)
      return fail(errorText(rc));
    if (int rc = avcodec_open2(decoder_, codec, nullptr); rc < 0) return fail(errorText(rc));
    channels_ = decoder_->ch_layout.nb_channels;
    rate_ = decoder_->sample_rate;
    if (channels_ <= 0 || rate_ <= 0) return fail("no channels or rate");
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (packet_ == nullptr || frame_ == nullptr) return fail("out of memory");
    // Only the demuxed sound stream is read.
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
    }
    return true;
  }

  // The converter keeps every channel where it is (the same layout on both sides) and changes only
  // the sample format, or the rate of a stream whose rate changed on the way.
  bool configureFor(const AVFrame& in) {
    if (converter_ != nullptr && av_channel_layout_compare(&converterInput_, &in.ch_layout) == 0 &&
        converterFormat_ == in.format && converterRate_ == in.sample_rate) {
      return true;
    }
    swr_free(&converter_);
    av_channel_layout_uninit(&converterInput_);
    // Callers size their buffers by the count given at opening, so a different one ends the
    // decoding with an error.
    if (in.ch_layout.nb_channels != channels_) return fail("its channel count changed on the way");
    AVChannelLayout layout{};
    // Such a layout has a count but no channel positions, and takes the library's default for that
    // count. The frame's own layout is what is remembered below, so the next frame like it
    // compares equal and keeps the converter.
    if (in.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&layout, channels_);
    } else {
      av_channel_layout_copy(&layout, &in.ch_layout);
    }
    // The output rate stays the one found at opening: in a stream opened at 48000 Hz, a later
    // frame at 44100 Hz is resampled to 48000.
    const int rc = swr_alloc_set_opts2(&converter_, &layout, AV_SAMPLE_FMT_FLT, rate_, &layout,
                                       static_cast<AVSampleFormat>(in.format), in.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (rc < 0 || swr_init(converter_) < 0) {
      swr_free(&converter_);
      return fail("no sample converter_ for it");
    }
    av_channel_layout_copy(&converterInput_, &in.ch_layout);
    converterFormat_ = static_cast<AVSampleFormat>(in.format);
    converterRate_ = in.sample_rate;
    return true;
  }

  std::size_t convert(const AVFrame& in, std::vector<float>& out) {
    if (!configureFor(in)) return 0;
    // An upper bound that includes samples the converter still holds. The output grows by that
    // much and is then cut to what was made: with 2 channels, room for 1100 and 1024 made, 2048
    // floats stay.
    const int room = swr_get_out_samples(converter_, in.nb_samples);
    if (room <= 0) return 0;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(room) * static_cast<std::size_t>(channels_));
    auto* dst = reinterpret_cast<uint8_t*>(out.data() + start);
    const int made = swr_convert(converter_, &dst, room, const_cast<const uint8_t**>(in.extended_data), in.nb_samples);
    // A negative result is an error and counts as nothing made, which puts the output back to its
    // earlier length.
    out.resize(start + static_cast<std::size_t>(std::max(0, made)) * static_cast<std::size_t>(channels_));
    return static_cast<std::size_t>(std::max(0, made));
  }

 public:
  // Appends the samples of one decoded frame and returns its frame count; 0 means the end or a
  // failure. The decoder is emptied before it gets another packet, so that it has room to take it.
  std::size_t decode(std::vector<float>& out) override {
    while (!ended_) {
      const int got = avcodec_receive_frame(decoder_, frame_);
      if (got == 0) {
        const std::size_t made = convert(*frame_, out);
        av_frame_unref(frame_);
        // A frame that gave no samples must not return 0, which the caller would take for the end.
        // If the conversion failed, ended_ stops the loop.
        if (made > 0) return made;
        continue;
      }
      if (got == AVERROR_EOF) {
        ended_ = true;
        break;
      }
      if (got != AVERROR(EAGAIN)) {
        fail(errorText(got));
        break;
      }
      if (flushing_) {
        ended_ = true;
        break;
      }
      const int read = av_read_frame(format_, packet_);
      if (read == AVERROR_EOF) {
        flushing_ = true;
        // A null packet starts draining: the frames the decoder still holds come out of the next
        // receive calls, until it reports the end.
        avcodec_send_packet(decoder_, nullptr);
        continue;
      }
      if (read < 0) {
        fail(errorText(read));
        break;
      }
      if (packet_->stream_index == stream_) {
        // A damaged packet is skipped, as players do; the decoder goes on with the next one.
        const int sent = avcodec_send_packet(decoder_, packet_);
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
          // The break skips the release below, so the packet's data is let go here.
          av_packet_unref(packet_);
          fail(errorText(sent));
          break;
        }
      }
      av_packet_unref(packet_);
    }
    return 0;
  }
};

}  // namespace oblanto

// C linkage keeps the exported name unmangled, so it can be looked up by that name. The caller
// owns the returned object, which is created even when opening failed; error() then says why.
extern "C" __attribute__((visibility("default"))) oblanto::SoundCodec* oblantoOpenSoundCodec(const char* source) {
  return new oblanto::MediaSoundCodec(source);
}
