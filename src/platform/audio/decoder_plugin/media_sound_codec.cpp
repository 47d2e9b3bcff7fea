#include "platform/audio/sound_file_decoder.h"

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
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

}  // namespace

struct SoundFileDecoder::Codec {
  AVFormatContext* format = nullptr;
  AVCodecContext* decoder = nullptr;
  SwrContext* converter = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  int channels = 0;
  int rate = 0;
  // The layout the converter reads; a frame in another one (rare, a changing stream) rebuilds it.
  AVChannelLayout converterInput{};
  AVSampleFormat converterFormat = AV_SAMPLE_FMT_NONE;
  int converterRate = 0;
  bool flushing = false;
  bool ended = false;
  std::string error;

  ~Codec() {
    av_channel_layout_uninit(&converterInput);
    swr_free(&converter);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
  }

  bool fail(const std::string& why) {
    error = why;
    ended = true;
    return false;
  }

  bool open(const std::string& source) {
    if (int rc = avformat_open_input(&format, source.c_str(), nullptr, nullptr); rc < 0) return fail(errorText(rc));
    if (int rc = avformat_find_stream_info(format, nullptr); rc < 0) return fail(errorText(rc));
    const AVCodec* codec = nullptr;
    stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr) return fail("no sound in it");
    decoder = avcodec_alloc_context3(codec);
    if (decoder == nullptr) return fail("out of memory");
    if (int rc = avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar); rc < 0)
      return fail(errorText(rc));
    if (int rc = avcodec_open2(decoder, codec, nullptr); rc < 0) return fail(errorText(rc));
    channels = decoder->ch_layout.nb_channels;
    rate = decoder->sample_rate;
    if (channels <= 0 || rate <= 0) return fail("no channels or rate");
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (packet == nullptr || frame == nullptr) return fail("out of memory");
    // Only the demuxed sound stream is read.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
    }
    return true;
  }

  // The converter keeps every channel where it is (the same layout on both sides) and changes only
  // the sample format, or the rate of a stream whose rate changed on the way.
  bool configureFor(const AVFrame& in) {
    if (converter != nullptr && av_channel_layout_compare(&converterInput, &in.ch_layout) == 0 &&
        converterFormat == in.format && converterRate == in.sample_rate) {
      return true;
    }
    swr_free(&converter);
    av_channel_layout_uninit(&converterInput);
    if (in.ch_layout.nb_channels != channels) return fail("its channel count changed on the way");
    AVChannelLayout layout{};
    if (in.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&layout, channels);
    } else {
      av_channel_layout_copy(&layout, &in.ch_layout);
    }
    const int rc = swr_alloc_set_opts2(&converter, &layout, AV_SAMPLE_FMT_FLT, rate, &layout,
                                       static_cast<AVSampleFormat>(in.format), in.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (rc < 0 || swr_init(converter) < 0) {
      swr_free(&converter);
      return fail("no sample converter for it");
    }
    av_channel_layout_copy(&converterInput, &in.ch_layout);
    converterFormat = static_cast<AVSampleFormat>(in.format);
    converterRate = in.sample_rate;
    return true;
  }

  std::size_t convert(const AVFrame& in, std::vector<float>& out) {
    if (!configureFor(in)) return 0;
    const int room = swr_get_out_samples(converter, in.nb_samples);
    if (room <= 0) return 0;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(room) * static_cast<std::size_t>(channels));
    auto* dst = reinterpret_cast<uint8_t*>(out.data() + start);
    const int made = swr_convert(converter, &dst, room, const_cast<const uint8_t**>(in.extended_data), in.nb_samples);
    out.resize(start + static_cast<std::size_t>(std::max(0, made)) * static_cast<std::size_t>(channels));
    return static_cast<std::size_t>(std::max(0, made));
  }

  std::size_t decode(std::vector<float>& out) {
    while (!ended) {
      const int got = avcodec_receive_frame(decoder, frame);
      if (got == 0) {
        const std::size_t made = convert(*frame, out);
        av_frame_unref(frame);
        if (made > 0) return made;
        continue;
      }
      if (got == AVERROR_EOF) {
        ended = true;
        break;
      }
      if (got != AVERROR(EAGAIN)) {
        fail(errorText(got));
        break;
      }
      if (flushing) {
        ended = true;
        break;
      }
      const int read = av_read_frame(format, packet);
      if (read == AVERROR_EOF) {
        flushing = true;
        avcodec_send_packet(decoder, nullptr);
        continue;
      }
      if (read < 0) {
        fail(errorText(read));
        break;
      }
      if (packet->stream_index == stream) {
        // A damaged packet is skipped, as players do; the decoder goes on with the next one.
        const int sent = avcodec_send_packet(decoder, packet);
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
          av_packet_unref(packet);
          fail(errorText(sent));
          break;
        }
      }
      av_packet_unref(packet);
    }
    return 0;
  }
};

SoundFileDecoder::SoundFileDecoder(const std::string& source) : codec_(std::make_unique<Codec>()) {
  quietLibraries();
  codec_->open(source);
}

SoundFileDecoder::~SoundFileDecoder() = default;

bool SoundFileDecoder::ok() const { return codec_->error.empty(); }
const std::string& SoundFileDecoder::error() const { return codec_->error; }
int SoundFileDecoder::channels() const { return codec_->channels; }
int SoundFileDecoder::rate() const { return codec_->rate; }

std::size_t SoundFileDecoder::decode(std::vector<float>& out) { return codec_->decode(out); }

}  // namespace oblanto
