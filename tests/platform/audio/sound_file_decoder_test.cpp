#include "platform/audio/sound_file_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "support/mapped_libraries.h"
#include "support/pulse_null_sink.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::mapped;
using testing::onPath;
using testing::run;
using testing::TempDir;

struct Decoded {
  std::vector<float> samples;
  int channels = 0;
  std::size_t frames() const { return channels == 0 ? 0 : samples.size() / static_cast<std::size_t>(channels); }
  // The tone's frequency from its zero crossings in the middle second (the ends of a compressed
  // file carry a little noise).
  double frequency(int channel, int rate) const {
    const auto from = static_cast<std::size_t>(rate / 2);
    const std::size_t to = std::min(frames(), from + static_cast<std::size_t>(rate));
    int crossings = 0;
    for (std::size_t f = from + 1; f < to; ++f) {
      if ((samples[(f - 1) * channels + channel] < 0) != (samples[f * channels + channel] < 0)) ++crossings;
    }
    return to <= from ? 0 : crossings / 2.0 / (double(to - from) / rate);
  }
};

Decoded decodeAll(SoundFileDecoder& decoder) {
  Decoded d;
  d.channels = decoder.channels();
  while (decoder.decode(d.samples) > 0) {
  }
  return d;
}

// Every format the sound files on slides come in, made from the same 2 s of tones, one frequency
// a channel (300 Hz, 400 Hz, ...): WAV by sox, the compressed ones by ffmpeg from it.
TEST(SoundFileDecoder, DecodesEveryFormatWithItsChannelsInOrder) {
  if (!onPath("sox") || !onPath("ffmpeg")) GTEST_SKIP() << "sox or ffmpeg missing";
  TempDir dir;
  struct Case {
    const char* name;
    int channels;
    int rate;
    const char* encode;  // ffmpeg's options from the WAV; none: the WAV itself
  };
  const Case cases[] = {
      {"tones.wav", 4, 48000, nullptr},
      {"tones.flac", 4, 48000, "-c:a flac"},
      {"tones.mp3", 2, 44100, "-c:a libmp3lame -b:a 192k"},
      {"tones.m4a", 2, 44100, "-c:a aac -b:a 192k"},
      {"tones.aac", 2, 48000, "-c:a aac -b:a 192k"},
      {"tones.ogg", 2, 44100, "-c:a libvorbis"},
      {"tones.opus", 2, 48000, "-c:a libopus -b:a 128k"},
  };
  for (const auto& c : cases) {
    const std::string wav =
        (dir / ("source-" + std::to_string(c.channels) + "-" + std::to_string(c.rate) + ".wav")).string();
    std::string synth =
        "sox -n -r " + std::to_string(c.rate) + " -b 16 -c " + std::to_string(c.channels) + " '" + wav + "' synth 2";
    for (int ch = 0; ch < c.channels; ++ch) synth += " sine " + std::to_string(300 + 100 * ch);
    run(synth + " vol 0.5 2>&1");
    const std::string file = (dir / c.name).string();
    if (c.encode == nullptr) {
      run("cp '" + wav + "' '" + file + "'");
    } else {
      run("ffmpeg -v error -y -i '" + wav + "' " + c.encode + " '" + file + "' 2>&1");
    }
    SoundFileDecoder decoder(file);
    ASSERT_TRUE(decoder.ok()) << c.name << ": " << decoder.error();
    EXPECT_EQ(decoder.channels(), c.channels) << c.name;
    EXPECT_EQ(decoder.rate(), c.rate) << c.name;
    const Decoded d = decodeAll(decoder);
    EXPECT_TRUE(decoder.error().empty()) << c.name << ": " << decoder.error();
    // Compressed formats pad a few thousand frames at either end.
    EXPECT_NEAR(double(d.frames()) / c.rate, 2.0, 0.1) << c.name;
    for (int ch = 0; ch < c.channels; ++ch)
      EXPECT_NEAR(d.frequency(ch, c.rate), 300 + 100 * ch, 10) << c.name << " channel " << ch;
    std::vector<float> more;
    EXPECT_EQ(decoder.decode(more), 0u) << c.name << ": the end stays the end";
  }
}

// The media libraries come with the decoder plugin, loaded by the first file: a program that
// decodes none never maps them. Each test runs in a process of its own.
TEST(SoundFileDecoder, LoadsTheMediaLibrariesWithTheFirstFile) {
  if (!onPath("sox")) GTEST_SKIP() << "sox missing";
  TempDir dir;
  const std::string wav = (dir / "tone.wav").string();
  run("sox -n -r 22050 -b 16 -c 1 '" + wav + "' synth 0.5 sine 440 2>&1");
  for (const char* library : {"liboblanto_sound_decoder", "libavformat", "libavcodec"})
    EXPECT_TRUE(mapped(library).empty()) << library << " mapped before any sound file";
  SoundFileDecoder decoder(wav);
  ASSERT_TRUE(decoder.ok()) << decoder.error();
  EXPECT_EQ(decoder.rate(), 22050);
  EXPECT_NEAR(double(decodeAll(decoder).frames()) / 22050, 0.5, 0.01);
  for (const char* library : {"liboblanto_sound_decoder", "libavformat", "libavcodec"})
    EXPECT_FALSE(mapped(library).empty()) << library << " not mapped after a sound file";
}

TEST(SoundFileDecoder, WhatIsNoSoundSaysWhy) {
  TempDir dir;
  std::ofstream(dir / "empty.mp3").close();
  std::ofstream(dir / "text.mp3") << "this is no sound, only text named like one\n";
  for (const std::string name : {"missing.wav", "empty.mp3", "text.mp3"}) {
    SoundFileDecoder decoder((dir / name).string());
    EXPECT_FALSE(decoder.ok()) << name;
    EXPECT_FALSE(decoder.error().empty()) << name;
    std::vector<float> out;
    EXPECT_EQ(decoder.decode(out), 0u) << name;
    EXPECT_TRUE(out.empty()) << name;
  }
}

}  // namespace
}  // namespace oblanto
