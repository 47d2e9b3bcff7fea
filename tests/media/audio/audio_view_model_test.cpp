/*
 * Tests sound files in three layers, from plain functions up to the player's model. The functions
 * that pick a title, look up a library name and work out the loop interval get small tables of
 * values. The tag reader gets real tones that ffmpeg writes into a temporary directory, and files
 * that hold no sound. The view model tests build a model on such a file and follow its play state
 * and its next restart, measured against timers_ and moved on with seconds().
 */
#include "media/audio/audio_view_model.h"

#include <gtest/gtest.h>

#include <fstream>

#include "content/model/media_file_type.h"
#include "content/model/media_folder_type.h"
#include "content/model/media_folders_type.h"
#include "content/model/media_type.h"
#include "factory/default_component_factory.h"
#include "media/audio/audio_file_tags.h"
#include "media/audio/audio_test_files.h"
#include "support/component_fixture.h"
#include "support/log_lines.h"
#include "support/mapped_libraries.h"

namespace oblanto {
namespace {

using testing::makeTone;

// An empty tag counts as no title, but for the library only nullopt does: an empty library name
// still wins over the file name. So the second row gives "Evening Upload", the third "a1b2.mp3"
// and the last an empty title.
TEST(AudioTitle, TheFileTitleThenTheLibraryNameThenTheFileName) {
  struct Case {
    std::string tag;
    std::optional<std::string> library;
    std::string expected;
  } cases[] = {
      {"Morning Song", std::string("morning.mp3 upload"), "Morning Song"},
      {"", std::string("Evening Upload"), "Evening Upload"},
      {"", std::nullopt, "a1b2.mp3"},
      {"", std::string(""), ""},  // the library's name is taken as it is
  };
  for (const auto& c : cases) {
    SoundFileTags tags;
    tags.title = c.tag;
    EXPECT_EQ(audioTitle("a1b2.mp3", c.library, tags), c.expected) << c.tag;
  }
}

TEST(AudioTitle, TheLibraryNameComesFromTheFirstFolderWithTheId) {
  // The first argument gets a "u-" prefix so that it differs from the file name: a lookup that
  // compared the wrong field would find nothing.
  auto record = [](const std::string& file, const std::string& original) {
    auto f = std::make_shared<MediaFileType>();
    f->fileData = std::make_shared<MediaFileDataType>("u-" + file, file, original, std::nullopt, MediaTypeEnum{}, "",
                                                      0, 0, "", "", "", "");
    return f;
  };
  auto folder = [](const std::string& id) {
    auto f = std::make_shared<MediaFolderType>();
    f->id = id;
    return f;
  };
  auto first = folder("music");
  // Placed ahead of a.mp3 so that the search has to get past an entry without fileData before its
  // match.
  first->file.push_back(std::make_shared<MediaFileType>());  // no record: skipped
  first->file.push_back(record("a.mp3", "First A"));
  auto second = folder("music");
  second->file.push_back(record("b.mp3", "Second B"));
  auto group = std::make_shared<MediaFoldersType>();
  // The order matters: "other" has to be passed over, and of the two folders named "music" the one
  // with a.mp3 comes first.
  group->folder = {folder("other"), first, second};
  MediaType library;
  library.cgFolder.push_back(group);

  EXPECT_EQ(libraryOriginalName(&library, "music", "a.mp3"), std::optional<std::string>("First A"));
  EXPECT_EQ(libraryOriginalName(&library, "music", "b.mp3"), std::nullopt);  // only the first "music" is searched
  // An unknown folder and a null library both give nullopt, not an empty string, which lets
  // audioTitle go on to the file name.
  EXPECT_EQ(libraryOriginalName(&library, "none", "a.mp3"), std::nullopt);
  EXPECT_EQ(libraryOriginalName(nullptr, "music", "a.mp3"), std::nullopt);
}

// The rest of the file is length minus cut, here 30 - 5 = 25. A play time of 12 is shorter and
// wins, one of 40 is not, and without one the rest alone counts. In the last row 3 - 5 = -2 is
// raised to 0.
TEST(AudioLoopInterval, TheShorterOfThePlayTimeAndTheRestOfTheFile) {
  struct Case {
    std::optional<double> duration;
    double length, cut, expected;
  } cases[] = {
      {12.0, 30, 5, 12}, {std::nullopt, 30, 5, 25}, {40.0, 30, 5, 25}, {std::nullopt, 30, 0, 30},
      {std::nullopt, 3, 5, 0},  // a cut past the end restarts at once
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(audioLoopInterval(c.duration, c.length, c.cut), c.expected) << c.length << " " << c.cut;
}

class AudioFiles : public ::testing::Test {
 protected:
  testing::TempDir dir_;
};

TEST_F(AudioFiles, TagsGiveTitleArtworkAndLength) {
  const auto tagged = makeTone(dir_.path(), "tagged.mp3", 2, "Tone Title", true);
  const auto plain = makeTone(dir_.path(), "plain.wav", 1);
  auto tags = readSoundFileTags(tagged);
  EXPECT_TRUE(tags.readable);
  EXPECT_EQ(tags.title, "Tone Title");
  // Decoding the bytes proves more than a size check: fromData gives a null image for data that is
  // no picture.
  EXPECT_FALSE(QImage::fromData(QByteArrayView(tags.artwork)).isNull());
  // MP3 stores sound in whole frames, so the length can differ a little from the two seconds asked
  // for.
  EXPECT_NEAR(tags.lengthSeconds, 2.0, 0.2);
  tags = readSoundFileTags(plain);
  EXPECT_TRUE(tags.readable);
  EXPECT_TRUE(tags.title.empty());
  EXPECT_TRUE(tags.artwork.empty());
  EXPECT_NEAR(tags.lengthSeconds, 1.0, 0.2);
}

// The tag library comes with the tag reader plugin, loaded by the first file that has tags to read:
// a player that shows no sound file never maps it. Each test runs in a process of its own.
TEST_F(AudioFiles, LoadsTheTagLibraryWithTheFirstFile) {
  // ffmpeg runs as a process of its own, so making the tone maps no library into this one.
  const auto tone = makeTone(dir_.path(), "tone.mp3", 1, "Loaded Late");
  // This check has to come before the first readSoundFileTags call. After another test that reads
  // tags in the same process it would fail.
  for (const char* library : {"liboblanto_sound_tags", "libtag."})
    EXPECT_TRUE(testing::mapped(library).empty()) << library << " mapped before any sound file";
  EXPECT_EQ(readSoundFileTags(tone).title, "Loaded Late");
  for (const char* library : {"liboblanto_sound_tags", "libtag."})
    EXPECT_FALSE(testing::mapped(library).empty()) << library << " not mapped after a sound file";
}

TEST_F(AudioFiles, WhatIsNoSoundFileIsNotReadable) {
  std::ofstream(dir_ / "empty.mp3");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // reader opens the file.
  std::ofstream(dir_ / "text.mp3") << "this is not a sound, only text named like one\n";
  for (const char* name : {"missing.mp3", "empty.mp3", "text.mp3"}) {
    const auto tags = readSoundFileTags(dir_ / name);
    EXPECT_FALSE(tags.readable) << name;
    EXPECT_TRUE(tags.artwork.empty()) << name;
  }
}

class AudioViewModelTest : public testing::ComponentFixture {
 protected:
  std::shared_ptr<AudioViewModel> audio(const std::string& file, bool loop, std::optional<float> cut = {}) {
    auto c = testing::element("sound", ComponentType::audio);
    c->data->setMediaFile(file);
    c->data->setCutbeginning(cut);
    c->params->time.loop = loop;
    // Taken before the element is moved into the model, because c is empty after that.
    ContentRef ref = testing::refOf(*c);
    return std::make_shared<AudioViewModel>(std::move(c), ref, *control_, std::nullopt, dir_.path(), nullptr);
  }
  // Seconds from the current time of timers_ to the planned restart, or nullopt when none is
  // planned. Tests assert that there is a value before they dereference it.
  std::optional<double> untilRestart(const AudioViewModel& m) const {
    if (!m.nextLoopRestart()) return std::nullopt;
    return std::chrono::duration<double>(*m.nextLoopRestart() - timers_.now()).count();
  }
};

TEST_F(AudioViewModelTest, AFileThatIsNoSoundIsSilentAndSaysSo) {
  std::ofstream(dir_ / "text.mp3") << "not a sound\n";
  testing::LogLines log;
  auto m = audio("text.mp3", false);
  EXPECT_FALSE(m->hasSound());
  EXPECT_EQ(m->title(), "text.mp3");
  // Counted before play(), so the message doesn't depend on anyone starting the sound.
  EXPECT_EQ(log.count("could not create AudioPlayer for url file://" + (dir_ / "text.mp3").string()), 1);
  m->play();  // nothing sounds, nothing breaks
  EXPECT_TRUE(m->isPlaying());
  m->stop();
  EXPECT_FALSE(m->isPlaying());
}

TEST_F(AudioViewModelTest, ARoutedFileThatIsNoSoundIsSilentAndSaysSo) {
  std::ofstream(dir_ / "empty.mp3");
  std::ofstream(dir_ / "text.mp3") << "not a sound\n";
  for (const char* name : {"missing.mp3", "empty.mp3", "text.mp3"}) {
    // A new log for each file, so that a count of 1 means once for this file and not once over the
    // whole loop.
    testing::LogLines log;
    auto c = testing::element("sound", ComponentType::audio);
    c->data->setMediaFile(name);
    c->data->setAudiochannel(AudioChannelsType{{{0, 2}, {1, 3}}, {}});
    ContentRef ref = testing::refOf(*c);
    auto m = std::make_shared<AudioViewModel>(std::move(c), ref, *control_, std::nullopt, dir_.path(), nullptr);
    const std::string url = "file://" + (dir_ / name).string();
    EXPECT_FALSE(m->hasSound()) << name;
    EXPECT_EQ(m->engine(), nullptr) << name;
    // A routed file that can't be opened leaves two messages, one naming AudioPlayer and one
    // naming AudioChannel, each with the same url.
    EXPECT_EQ(log.count("could not create AudioPlayer for url " + url), 1) << name;
    EXPECT_EQ(log.count("AudioChannel canot create AVAudioFile " + url), 1) << name;
    m->play();  // the slide goes on in silence
    EXPECT_TRUE(m->isPlaying()) << name;
    m->stop();
  }
}

TEST_F(AudioViewModelTest, AnEmptyChannelListPlaysOnTheFilePath) {
  makeTone(dir_.path(), "tone.wav", 2);
  auto c = testing::element("sound", ComponentType::audio);
  c->data->setMediaFile("tone.wav");
  // The list is set but holds no channels, which must count as no routing: there is no engine, and
  // the player's source is the file itself.
  c->data->setAudiochannel(AudioChannelsType{});
  ContentRef ref = testing::refOf(*c);
  AudioViewModel m(std::move(c), ref, *control_, std::nullopt, dir_.path(), nullptr);
  EXPECT_TRUE(m.hasSound());
  EXPECT_EQ(m.engine(), nullptr);
  EXPECT_EQ(m.player().source().fileName(), "tone.wav");
}

// With 5 seconds cut from a file of 30, a pass lasts 25. After 4 seconds the pause drops the
// planned restart but keeps the 21 seconds left, and the resume plans with those, however long the
// pause was.
TEST_F(AudioViewModelTest, TheLooperRestartsAfterTheRestOfTheFileAndKeepsItsTimeOverAPause) {
  makeTone(dir_.path(), "long.wav", 30);
  auto m = audio("long.wav", true, 5.0f);
  ASSERT_TRUE(m->hasSound());
  m->play();
  ASSERT_TRUE(untilRestart(*m));
  EXPECT_NEAR(*untilRestart(*m), 25, 0.01);
  seconds(4);
  m->pause(true);
  EXPECT_FALSE(untilRestart(*m));
  EXPECT_FALSE(m->isPlaying());
  seconds(60);  // paused: no restart
  m->resume();
  EXPECT_TRUE(m->isPlaying());
  ASSERT_TRUE(untilRestart(*m));
  EXPECT_NEAR(*untilRestart(*m), 21, 0.01);
  // Exactly the time that was left, so the restart falls due here and the next one is a full 25
  // seconds away.
  seconds(21);
  ASSERT_TRUE(untilRestart(*m));  // restarted, the next pass planned
  EXPECT_NEAR(*untilRestart(*m), 25, 0.01);
  // Called right at the start of a pass, so the new plan is again 25 seconds. Moving on by 25
  // reaches that restart, and the one after it is planned in turn.
  m->play();  // a new pass replaces the pending restart
  seconds(25);
  ASSERT_TRUE(untilRestart(*m));
  EXPECT_NEAR(*untilRestart(*m), 25, 0.01);
  m->stop();
  EXPECT_FALSE(untilRestart(*m));
}

TEST_F(AudioViewModelTest, TheFactoryMakesTheAudioModel) {
  auto c = testing::element("sound", ComponentType::audio);
  c->data->setMediaFile("song.mp3");
  auto made = DefaultComponentFactory().make(c, testing::refOf(*c), *control_, nullptr);
  // Borrowed from made, which owns the model and has to outlive this pointer.
  auto* m = dynamic_cast<AudioViewModel*>(made.get());
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->loops());
  EXPECT_FALSE(m->hasSound());  // no slide, so no media folder: silent
}

}  // namespace
}  // namespace oblanto
