/*
 * Feeds two-channel sine tones through Varispeed and measures the output's length and pitch, then
 * checks which speeds canPlay accepts. The input goes in as consecutive pieces whose output
 * gathers in one vector, with the final piece flagged as the end.
 */
#include "platform/audio/varispeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace oblanto {
namespace {

constexpr int kRate = 48000;

// `seconds` of two channels: 400 Hz on the left, 600 Hz on the right.
std::vector<float> stereoTones(double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * kRate);
  std::vector<float> out(frames * 2);
  for (std::size_t f = 0; f < frames; ++f) {
    out[2 * f] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 400 * double(f) / kRate));
    out[2 * f + 1] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 600 * double(f) / kRate));
  }
  return out;
}

// A sine changes sign twice a cycle, so half the crossings divided by the duration is the
// frequency. One second at 800 Hz has about 1600 crossings: 1600 / 2 / 1 = 800.
double frequency(const std::vector<float>& samples, int channel) {
  const std::size_t frames = samples.size() / 2;
  int crossings = 0;
  for (std::size_t f = 1; f < frames; ++f) {
    if ((samples[(f - 1) * 2 + channel] < 0) != (samples[f * 2 + channel] < 0)) ++crossings;
  }
  return frames == 0 ? 0 : crossings / 2.0 / (double(frames) / kRate);
}

// Like a tape at another speed: length and pitch change together, each channel on its own.
TEST(Varispeed, ChangesLengthAndPitchTogetherInPiecesAsAtOnce) {
  struct Case {
    double speed;
    std::size_t piece;  // frames handed over at a time
  };
  // The input is 96000 frames, so a piece of 4800 takes 20 calls and the last case hands over
  // everything at once.
  for (const Case c : {Case{2.0, 4800}, Case{0.5, 4800}, Case{1.25, 1000}, Case{2.0, 96000}}) {
    const std::vector<float> in = stereoTones(2.0);
    Varispeed varispeed(2, c.speed);
    ASSERT_TRUE(varispeed.ok());
    std::vector<float> out;
    const std::size_t frames = in.size() / 2;
    for (std::size_t f = 0; f < frames; f += c.piece) {
      const std::size_t n = std::min(c.piece, frames - f);
      varispeed.process(in.data() + f * 2, n, f + n == frames, out);
    }
    // At speed 1.25, 96000 frames should become 76800, give or take 480.
    EXPECT_NEAR(double(out.size() / 2), 2.0 * kRate / c.speed, 0.01 * kRate) << c.speed;
    EXPECT_NEAR(frequency(out, 0), 400 * c.speed, 8) << c.speed;
    EXPECT_NEAR(frequency(out, 1), 600 * c.speed, 8) << c.speed;
  }
}

TEST(Varispeed, PlaysOnlySpeedsItsConverterCan) {
  EXPECT_TRUE(Varispeed::canPlay(1.5));
  EXPECT_TRUE(Varispeed::canPlay(0.25));
  // NaN compares false with everything, so a check for values outside a range would let it
  // through.
  for (const double speed :
       {0.0, -1.0, 1000.0, 0.001, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(Varispeed::canPlay(speed)) << speed;
  }
}

}  // namespace
}  // namespace oblanto
