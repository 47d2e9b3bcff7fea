#include "media/audio/audio_folder_view_model.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <cmath>
#include <fstream>

#include "content/model/media_file_type.h"
#include "content/model/media_folder_type.h"
#include "content/model/media_folders_type.h"
#include "content/model/media_type.h"
#include "media/audio/audio_folder_playlist.h"
#include "media/audio/audio_stream_view_model.h"
#include "media/audio/audio_test_files.h"
#include "media/audio/model/audio_folder_pace.h"
#include "media/shared/fake_stream_player.h"
#include "support/component_fixture.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

using testing::makeTone;

std::shared_ptr<MediaFileType> record(const std::string& file, MediaTypeEnum type) {
  auto f = std::make_shared<MediaFileType>();
  f->fileData = std::make_shared<MediaFileDataType>("u-" + file, file, "Upload " + file, std::nullopt, type, "", 0, 0,
                                                    "", "", "", "");
  return f;
}

// A library of one group whose folders are given as (id, files).
MediaType library(const std::vector<std::pair<std::string, std::vector<std::shared_ptr<MediaFileType>>>>& folders) {
  auto group = std::make_shared<MediaFoldersType>();
  for (const auto& [id, files] : folders) {
    auto folder = std::make_shared<MediaFolderType>();
    folder->id = id;
    folder->file = files;
    group->folder.push_back(folder);
  }
  MediaType media;
  media.cgFolder.push_back(group);
  return media;
}

// Picks the first index every time: the permutation is fixed, and differs from the input order.
std::size_t firstIndex(std::size_t) { return 0; }

TEST(AudioFolderPace, TheNextTrackNeverComesSoonerThanASecond) {
  const struct {
    double length, expected;
  } cases[] = {{30, 29}, {2.5, 1.5}, {1.5, 1}, {0.2, 1}, {0, 1}, {NAN, 1}, {INFINITY, 1}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(AudioFolderPace::nextTrackInterval(c.length, 1.0), c.expected) << c.length;
}

TEST(AudioFolderPace, AWholePassWithoutSoundSilencesTheFolderUntilItIsPlayedAgain) {
  // Each row: tracks in the folder, then whether each ending track sounded; the last column is
  // the index of the track after which the folder goes silent (-1: it never does).
  const struct {
    std::size_t tracks;
    std::vector<bool> played;
    int silentAfter;
  } cases[] = {
      {3, {false, false, false}, 2},
      {3, {false, false, true, false, false, false}, 5},  // a sounding track starts the count anew
      {3, {true, true, true, true}, -1},
      {1, {false}, 0},
      {2, {false, true, false, true, false}, -1},
  };
  for (const auto& c : cases) {
    AudioFolderPace pace;
    int silentAt = -1;
    for (std::size_t i = 0; i < c.played.size(); ++i) {
      if (!pace.trackEnded(c.played[i], c.tracks) && silentAt < 0) silentAt = static_cast<int>(i);
    }
    EXPECT_EQ(silentAt, c.silentAfter) << c.tracks << " tracks";
    EXPECT_EQ(pace.silent(), c.silentAfter >= 0);
    pace.restart();
    EXPECT_FALSE(pace.silent());
    EXPECT_TRUE(pace.trackEnded(false, 3));
  }
}

TEST(AudioFolderPlaylist, TheAudioFilesOfTheFirstFolderWithTheId) {
  auto noData = std::make_shared<MediaFileType>();
  const MediaType media = library({
      {"other", {record("x.mp3", MediaTypeEnum::AUDIO)}},
      {"music",
       {record("a.mp3", MediaTypeEnum::AUDIO), record("d.pdf", MediaTypeEnum::PDF), noData,
        record("b.m4a", MediaTypeEnum::AUDIO), record("../up.mp3", MediaTypeEnum::AUDIO),
        record("c.wav", MediaTypeEnum::AUDIO)}},
      {"music", {record("second.mp3", MediaTypeEnum::AUDIO)}},
  });
  EXPECT_EQ(audioFolderFileNames(&media, "music"), (std::vector<std::string>{"a.mp3", "b.m4a", "c.wav"}));
  EXPECT_TRUE(audioFolderFileNames(&media, "none").empty());
  EXPECT_TRUE(audioFolderFileNames(nullptr, "music").empty());
}

class AudioFolderTest : public testing::ComponentFixture {
 protected:
  std::shared_ptr<AudioFolderViewModel> folder(const MediaType& media, RandomBelow random = firstIndex,
                                               bool startPaused = false) {
    auto c = testing::element("folder", ComponentType::audiostream);
    c->data->setAudiosource("mediafolder");
    c->data->setMediaFolder("music");
    if (startPaused) c->data->startpaused = true;
    ContentRef ref = testing::refOf(*c);
    return std::make_shared<AudioFolderViewModel>(std::move(c), ref, *control_, dir_.path(), &media, std::move(random));
  }
  std::string fileOf(const AudioFolderControl& control) {
    return control.model()->url().fileName().toStdString();
  }
  // Seconds from now until the pending track change.
  double untilChange(const AudioFolderControl& control) {
    auto at = control.nextTrackTime();
    return at ? std::chrono::duration<double>(*at - timers_.now()).count() : -1;
  }
};

TEST_F(AudioFolderTest, TracksPlayShuffledAndChangeWithAFadeOneSecondBeforeTheEnd) {
  makeTone(dir_.path(), "a.mp3", 3, "Alpha");
  makeTone(dir_.path(), "b.mp3", 4, "Beta");
  makeTone(dir_.path(), "c.mp3", 5, "Gamma");
  std::ofstream(dir_.path() / "d.pdf") << "%PDF-1.4";
  const MediaType media =
      library({{"music",
                {record("a.mp3", MediaTypeEnum::AUDIO), record("b.mp3", MediaTypeEnum::AUDIO),
                 record("c.mp3", MediaTypeEnum::AUDIO), record("d.pdf", MediaTypeEnum::PDF)}}});
  auto m = folder(media);
  AudioFolderControl& control = *m->playlistControl();
  // Picking the first index each time turns a b c into b c a.
  ASSERT_EQ(control.playlist().size(), 3u);
  std::vector<std::string> order;
  for (const QUrl& u : control.playlist()) order.push_back(u.fileName().toStdString());
  EXPECT_EQ(order, (std::vector<std::string>{"b.mp3", "c.mp3", "a.mp3"}));
  EXPECT_EQ(fileOf(control), "b.mp3");
  EXPECT_FALSE(control.nextTrackTime());  // nothing runs before the folder plays

  int changes = 0;
  QObject::connect(&control, &AudioFolderControl::modelChanged, [&] { ++changes; });
  m->play();
  EXPECT_TRUE(control.model()->isPlaying());
  EXPECT_EQ(control.model()->title(), "Beta");
  // The file's length less the fade (an MP3 runs a few hundredths longer than its tone).
  EXPECT_NEAR(untilChange(control), control.model()->fileLength() - 1.0, 0.001);
  EXPECT_NEAR(untilChange(control), 3.0, 0.15);

  const QString firstId = control.trackId();
  QPointer<AudioViewModel> first = control.model();
  seconds(untilChange(control));
  // The next track starts at once; the ending one sounds on, and fades once the next is heard.
  EXPECT_EQ(changes, 1);
  EXPECT_NE(control.trackId(), firstId);
  EXPECT_EQ(fileOf(control), "c.mp3");
  EXPECT_TRUE(control.model()->isPlaying());
  ASSERT_EQ(control.endingTracks(), 1u);
  EXPECT_TRUE(first->isPlaying());
  emit control.model()->soundStarted();
  EXPECT_TRUE(first->isFading());
  EXPECT_NEAR(untilChange(control), 4.0, 0.15);
  seconds(0.9);
  EXPECT_EQ(control.endingTracks(), 1u);
  seconds(0.3);
  EXPECT_EQ(control.endingTracks(), 0u);  // stopped once its fade has ended, and let go
  EXPECT_TRUE(first.isNull());

  seconds(untilChange(control));
  EXPECT_EQ(fileOf(control), "a.mp3");
  EXPECT_NEAR(untilChange(control), 2.0, 0.15);
  // After the last track the playlist is shuffled again and starts over.
  seconds(untilChange(control));
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(control.index(), 0u);
  EXPECT_EQ(control.playlist().size(), 3u);
  m->stop();
  EXPECT_FALSE(control.nextTrackTime());
  EXPECT_FALSE(control.model()->isPlaying());
  EXPECT_EQ(control.endingTracks(), 0u);
}

// A started track takes a while to be heard: the ending one sounds on at its level until then, at
// most kLongestWaitForSound, so that the listener hears the two cross-fade.
TEST_F(AudioFolderTest, AnEndingTrackFadesOnceTheNextIsHeard) {
  // Long enough that the next change comes after the first track has gone.
  makeTone(dir_.path(), "a.mp3", 5);
  makeTone(dir_.path(), "b.mp3", 5);
  const MediaType media =
      library({{"music", {record("a.mp3", MediaTypeEnum::AUDIO), record("b.mp3", MediaTypeEnum::AUDIO)}}});
  for (const std::optional<double> heardAfter : {std::optional<double>(0.6), std::optional<double>()}) {
    SCOPED_TRACE(heardAfter ? "heard after 0.6 s" : "never heard");
    auto m = folder(media);
    AudioFolderControl& control = *m->playlistControl();
    m->play();
    QPointer<AudioViewModel> first = control.model();
    seconds(untilChange(control));
    ASSERT_NE(control.model(), first);
    const float level = first->currentVolume();
    const double waited = heardAfter.value_or(AudioFolderControl::kLongestWaitForSound);
    seconds(waited - 0.1);
    EXPECT_FALSE(first->isFading());
    EXPECT_FLOAT_EQ(first->currentVolume(), level);
    seconds(0.1);
    if (heardAfter) emit control.model()->soundStarted();
    EXPECT_TRUE(first->isFading());
    seconds(AudioFolderControl::kFadeDuration - 0.1);
    EXPECT_EQ(control.endingTracks(), 1u);
    seconds(0.3);
    EXPECT_EQ(control.endingTracks(), 0u);
    EXPECT_TRUE(first.isNull()) << "the ending track was kept after its fade";
    m->stop();
  }
}

TEST_F(AudioFolderTest, OneFileStartsAgainAtEveryEnd) {
  makeTone(dir_.path(), "only.mp3", 3);
  const MediaType media = library({{"music", {record("only.mp3", MediaTypeEnum::AUDIO)}}});
  auto m = folder(media);
  AudioFolderControl& control = *m->playlistControl();
  m->play();
  AudioViewModel* before = control.model();
  seconds(untilChange(control));
  EXPECT_EQ(control.index(), 0u);
  EXPECT_NE(control.model(), before);  // a new model of the same file, from its beginning
  EXPECT_EQ(fileOf(control), "only.mp3");
  EXPECT_TRUE(control.model()->isPlaying());
  m->stop();
}

TEST_F(AudioFolderTest, APauseKeepsTheTimeLeftToTheChange) {
  makeTone(dir_.path(), "long.mp3", 15);
  makeTone(dir_.path(), "next.mp3", 3);
  const MediaType media =
      library({{"music", {record("next.mp3", MediaTypeEnum::AUDIO), record("long.mp3", MediaTypeEnum::AUDIO)}}});
  auto m = folder(media);
  AudioFolderControl& control = *m->playlistControl();
  ASSERT_EQ(fileOf(control), "long.mp3");
  m->play();
  seconds(untilChange(control) - 10.0);  // 10 s before the fade-out
  m->pause(true);
  EXPECT_FALSE(control.model()->isPlaying());
  EXPECT_FALSE(control.nextTrackTime());
  EXPECT_NEAR(control.remainingDuration(), 10.0, 0.002);
  seconds(60);
  EXPECT_EQ(fileOf(control), "long.mp3");
  m->resume();
  EXPECT_TRUE(control.model()->isPlaying());
  EXPECT_NEAR(untilChange(control), 10.0, 0.002);
  EXPECT_DOUBLE_EQ(control.remainingDuration(), 0);
  seconds(9.9);
  EXPECT_EQ(fileOf(control), "long.mp3");
  seconds(0.1);
  EXPECT_EQ(fileOf(control), "next.mp3");
  m->stop();
}

TEST_F(AudioFolderTest, AFolderThatStartsPausedMovesOnAtThePaceOfItsFiles) {
  makeTone(dir_.path(), "a.mp3", 3);
  makeTone(dir_.path(), "b.mp3", 3);
  const MediaType media =
      library({{"music", {record("a.mp3", MediaTypeEnum::AUDIO), record("b.mp3", MediaTypeEnum::AUDIO)}}});
  auto m = folder(media, firstIndex, /*startPaused=*/true);
  AudioFolderControl& control = *m->playlistControl();
  m->play();
  ASSERT_EQ(fileOf(control), "b.mp3");
  seconds(untilChange(control));
  EXPECT_EQ(fileOf(control), "a.mp3");
  EXPECT_FALSE(control.model()->isPlaying());  // the new track does not start by itself
  EXPECT_NEAR(untilChange(control), 2.0, 0.15);
  m->stop();
}

TEST_F(AudioFolderTest, UnplayableFilesChangeOnceASecondAndFallSilentAfterAPass) {
  // A text named like a sound, an empty file and a file that is not there.
  std::ofstream(dir_.path() / "text.mp3") << "no sound here";
  std::ofstream(dir_.path() / "empty.mp3");
  const MediaType media =
      library({{"music",
                {record("text.mp3", MediaTypeEnum::AUDIO), record("empty.mp3", MediaTypeEnum::AUDIO),
                 record("gone.mp3", MediaTypeEnum::AUDIO)}}});
  testing::LogLines log;
  auto m = folder(media);
  AudioFolderControl& control = *m->playlistControl();
  int changes = 0;
  QObject::connect(&control, &AudioFolderControl::modelChanged, [&] { ++changes; });
  m->play();
  EXPECT_NEAR(untilChange(control), AudioFolderPace::kMinimumInterval, 0.01);
  seconds(0.5);
  EXPECT_EQ(changes, 0);
  seconds(600);
  // Two changes, then the third unplayable track ends the pass: no more changes, one line.
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(control.silent());
  EXPECT_FALSE(control.nextTrackTime());
  EXPECT_EQ(log.count("none of its 3 tracks can be played"), 1);
  // Played again, it tries once more.
  m->play();
  EXPECT_FALSE(control.silent());
  EXPECT_EQ(changes, 3);
  seconds(600);
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(log.count("none of its 3 tracks can be played"), 2);
  m->stop();
}

TEST_F(AudioFolderTest, AFolderWithoutSoundsHasAnEmptyPlaylistAndNoTimer) {
  const MediaType pictures = library({{"music", {record("p.jpg", MediaTypeEnum::IMAGE)}}});
  const MediaType none;
  for (const MediaType* media : {&pictures, &none}) {
    auto m = folder(*media);
    AudioFolderControl& control = *m->playlistControl();
    EXPECT_TRUE(control.playlist().empty());
    ASSERT_NE(control.model(), nullptr);
    EXPECT_FALSE(control.model()->hasSound());
    m->play();
    m->pause(true);
    m->resume();
    EXPECT_FALSE(control.nextTrackTime());
    seconds(10);
    m->stop();
  }
}

TEST_F(AudioFolderTest, TheFactoryMakesAStreamOrAFolderByTheSource) {
  factory_.setStreamPlayerMaker([] { return std::make_shared<testing::FakeStreamPlayer>(); });
  const struct {
    std::optional<std::string> source;
    bool folder;
  } cases[] = {{std::nullopt, false}, {"url", false}, {"mediafolder", true}, {"", true}};
  for (const auto& c : cases) {
    auto content = testing::element("sound", ComponentType::audiostream);
    content->data->setAudiosource(c.source);
    content->data->setUrl("http://127.0.0.1:9/none.mp3");
    auto made = factory_.make(content, testing::refOf(*content), *control_, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(dynamic_cast<AudioFolderViewModel*>(made.get()) != nullptr, c.folder) << c.source.value_or("none");
    EXPECT_EQ(dynamic_cast<AudioStreamViewModel*>(made.get()) != nullptr, !c.folder) << c.source.value_or("none");
  }
}

}  // namespace
}  // namespace oblanto
