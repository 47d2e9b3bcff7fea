// A sound folder played through a private PulseAudio server's null sink: its monitor is recorded
// and each track is told apart by its own tone.
#include <gtest/gtest.h>

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "content/model/media_file_type.h"
#include "content/model/media_folder_type.h"
#include "content/model/media_folders_type.h"
#include "content/model/media_type.h"
#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "media/audio/audio_folder_view_model.h"
#include "playback/play_control.h"
#include "support/command_output.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/pulse_null_sink.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace oblanto::testing;

// The amplitude of the tone `frequency` in a stretch of samples (Goertzel).
double toneAmplitude(const double* samples, std::size_t n, double frequency) {
  const double w = 2 * M_PI * frequency / MonitorRecording::kRate;
  const double coefficient = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double s = samples[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(n);
}

// The first player in a process loads the media backend, which takes seconds on a busy machine and
// would start the first track late, after the second: it is loaded on a moment of silence first.
void loadMediaBackend(const std::filesystem::path& silence) {
  QAudioOutput output;
  QMediaPlayer player;
  player.setAudioOutput(&output);
  player.setSource(QUrl::fromLocalFile(QString::fromStdString(silence.string())));
  player.play();
  spinUntil(
      [&] {
        return player.position() > 0 || player.mediaStatus() == QMediaPlayer::EndOfMedia ||
               player.error() != QMediaPlayer::NoError;
      },
      30000);
  player.stop();
}

TEST(AudioFolderSound, TrackChangesOverlapForTheFadeAndEachTrackPlaysOnceAPass) {
  if (!onPath("pulseaudio") || !onPath("parec") || !onPath("sox")) GTEST_SKIP() << "pulseaudio or sox missing";
  TempDir media, pulseDir;
  ScopedEnv home("OBLANTO_HOME", media.path().string());
  NullSinkServer server(pulseDir);
  ASSERT_TRUE(server.ready());

  // Three tracks of 3 s, each its own tone.
  const std::map<std::string, double> tones = {{"low.wav", 500}, {"mid.wav", 1000}, {"high.wav", 1500}};
  auto group = std::make_shared<MediaFoldersType>();
  auto folder = std::make_shared<MediaFolderType>();
  folder->id = "music";
  for (const auto& [name, frequency] : tones) {
    commandOutput("sox -n -r 44100 -c 1 '" + (media / name).string() + "' synth 3 sine " + std::to_string(frequency) +
                  " vol 0.3 2>&1");
    auto f = std::make_shared<MediaFileType>();
    f->fileData = std::make_shared<MediaFileDataType>("u-" + name, name, name, std::nullopt, MediaTypeEnum::AUDIO, "",
                                                      0, 0, "", "", "", "");
    folder->file.push_back(f);
  }
  group->folder.push_back(folder);
  MediaType library;
  library.cgFolder.push_back(group);

  QtPlaybackTimers timers;
  DefaultComponentFactory factory;
  VolumeState volume;
  PlaybackEnvironment env;
  env.timers = &timers;
  env.factory = &factory;
  env.volumeState = &volume;
  env.contentDirectory = [&] { return media.path(); };
  PlayControl control(env);

  auto c = element("folder", ComponentType::audiostream);
  c->data->setAudiosource("mediafolder");
  c->data->setMediaFolder("music");
  ContentRef ref = refOf(*c);
  auto m = std::make_shared<AudioFolderViewModel>(std::move(c), ref, control, media.path(), &library);

  const std::filesystem::path silence = pulseDir.path() / "silence.wav";
  commandOutput("sox -n -r 44100 -c 1 '" + silence.string() + "' trim 0 0.3 2>&1");
  loadMediaBackend(silence);

  MonitorRecording recording(pulseDir);
  ASSERT_TRUE(recording.started());
  spinFor(300);
  m->play();
  spinFor(7500);  // the first pass (0 s, 2 s, 4 s) and the start of the next
  const std::vector<double> samples = recording.stop();
  m->stop();

  // Which tones sound in each tenth of a second.
  constexpr std::size_t kWindow = MonitorRecording::kRate / 10;
  std::vector<std::map<double, bool>> windows;
  for (std::size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
    std::map<double, bool> audible;
    for (const auto& [name, frequency] : tones)
      audible[frequency] = toneAmplitude(samples.data() + at, kWindow, frequency) > 0.02;
    windows.push_back(audible);
  }
  ASSERT_GT(windows.size(), 60u) << "too little was recorded";

  // The tones in the order they first sound: the first pass plays each track once.
  std::vector<std::pair<double, std::size_t>> onsets;  // tone, window
  for (std::size_t i = 0; i < windows.size(); ++i)
    for (const auto& [frequency, on] : windows[i]) {
      const double tone = frequency;
      if (on && std::none_of(onsets.begin(), onsets.end(), [&](const auto& o) { return o.first == tone; }))
        onsets.push_back({tone, i});
    }
  // One line per tone, a mark for each tenth of a second it sounds: shown when a check fails.
  std::string picture;
  for (const auto& [name, frequency] : tones) {
    picture += "\n" + std::to_string(static_cast<int>(frequency)) + "\t";
    for (auto& w : windows) picture += w[frequency] ? '#' : '.';
  }
  ASSERT_EQ(onsets.size(), 3u) << "not every track sounded" << picture;

  // Each of the first two tracks sounds in one stretch, and overlaps the next by about the fade.
  for (std::size_t k = 0; k + 1 < onsets.size(); ++k) {
    const double tone = onsets[k].first, next = onsets[k + 1].first;
    // A loaded machine can drop up to a second of sound: a track sounds again only after a longer
    // silence (any other track lasts 2 s).
    constexpr std::size_t kDropout = 10;
    std::size_t runs = 0, overlap = 0, silent = kDropout;
    for (std::size_t i = onsets[k].second; i < onsets[2].second + 10 && i < windows.size(); ++i) {
      const bool on = windows[i][tone];
      if (on && silent >= kDropout) ++runs;
      silent = on ? 0 : silent + 1;
      if (on && windows[i][next]) ++overlap;
    }
    EXPECT_EQ(runs, 1u) << "track " << k << " sounded more than once in the pass" << picture;
    EXPECT_GE(overlap, 4u) << "track " << k << " ended before the next began" << picture;
    EXPECT_LE(overlap, 16u) << "track " << k << " sounded on long after the change" << picture;
  }
}

}  // namespace
}  // namespace oblanto
