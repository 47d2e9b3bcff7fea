/*
 * Resamples interleaved float frames with libsamplerate to change their speed. The converter in
 * state_ carries its history from one process() call to the next, so blocks must come in order,
 * with `last` set only on the final one. Without a converter process() appends nothing, so callers
 * check ok() first.
 */
#include "platform/audio/varispeed.h"

#include <samplerate.h>

#include <cmath>

#include "base/logging/log.h"

namespace oblanto {

bool Varispeed::canPlay(double speed) {
  return std::isfinite(speed) && speed > 0 && src_is_valid_ratio(1.0 / speed) != 0;
}

Varispeed::Varispeed(int channels, double speed) : channels_(channels) {
  if (channels <= 0 || !canPlay(speed)) return;
  // The ratio is output frames per input frame: speed 2 gives 0.5.
  ratio_ = 1.0 / speed;
  int error = 0;
  state_ = src_new(SRC_SINC_FASTEST, channels, &error);
  if (state_ == nullptr)
    LOG_WARNING("AudioChannel: no rate converter ({}); playing at the file's own speed", src_strerror(error));
}

Varispeed::~Varispeed() {
  if (state_ != nullptr) src_delete(state_);
}

void Varispeed::process(const float* in, std::size_t frames, bool last, std::vector<float>& out) {
  if (state_ == nullptr) return;
  const auto channels = static_cast<std::size_t>(channels_);
  // Room for this input's share of output plus the converter's delay, in a few rounds at most.
  const auto room = static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * ratio_)) + 1024;
  // Each round offers the same room: 1000 frames at speed 2 give 500 + 1024 = 1524 frames.
  while (true) {
    const std::size_t start = out.size();
    out.resize(start + room * channels);
    SRC_DATA data{};
    data.data_in = in;
    data.input_frames = static_cast<long>(frames);
    data.data_out = out.data() + start;
    data.output_frames = static_cast<long>(room);
    data.src_ratio = ratio_;
    data.end_of_input = last ? 1 : 0;
    const int error = src_process(state_, &data);
    const auto made = error == 0 ? static_cast<std::size_t>(data.output_frames_gen) : 0;
    // Cuts off the unfilled part, or the whole round after an error.
    out.resize(start + made * channels);
    if (error != 0) {
      LOG_WARNING("AudioChannel: rate conversion failed: {}", src_strerror(error));
      return;
    }
    const auto used = static_cast<std::size_t>(data.input_frames_used);
    in += used * channels;
    frames -= used;
    // Done once the input is taken and, at the end, the converter has nothing more to give.
    if (frames == 0 && (!last || made == 0)) return;
    // No progress on either side would otherwise loop forever.
    if (used == 0 && made == 0) return;
  }
}

}  // namespace oblanto
