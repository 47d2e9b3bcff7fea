/*
 * Checks how SystemAudio turns volume and mute requests into calls on an AudioHardware, and which
 * messages it emits on the way, without touching a real device. Each case builds a fresh fixture,
 * alters the fake device through the shared pointer, calls SystemAudio, then compares the fake's
 * state and the collected lines. The lines are compared as whole lists, so an extra, missing or
 * reordered message fails a case just as a wrong level does.
 */
#include "platform/audio/system_audio.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_hardware.h"

namespace oblanto {
namespace {

// One device whose controls a test switches on and off.
class FakeHardware final : public AudioHardware {
 public:
  // The id 1 is what the expected messages print as 0x1.
  DefaultDevice device{DefaultDeviceStatus::ok, 1};
  bool hasVolume = true;
  bool hasMute = true;
  // An empty optional is a third answer besides yes and no: the query itself gave no result.
  // SetVolumeFailures expects it to be handled like a volume that cannot be set.
  std::optional<bool> volumeSettable = true;
  std::optional<bool> muteSettable = true;
  std::optional<float> volume = 0.3f;
  bool muted = false;
  bool failVolumeWrite = false;
  bool failMuteWrite = false;
  int volumeWrites = 0;
  int muteWrites = 0;

  DefaultDevice defaultOutputDevice() override { return device; }
  // The device id is ignored, and whatever is not the volume property is answered as mute.
  bool hasProperty(uint32_t, AudioProperty p) override { return p == AudioProperty::volume ? hasVolume : hasMute; }
  std::optional<bool> isSettable(uint32_t, AudioProperty p) override {
    return p == AudioProperty::volume ? volumeSettable : muteSettable;
  }
  std::optional<float> readVolume(uint32_t) override { return volume; }
  std::optional<bool> readMute(uint32_t) override { return muted; }
  bool writeVolume(uint32_t, float v) override {
    // Counted before the failure check, so a refused write still counts as an attempt while the
    // stored level stays as it was.
    ++volumeWrites;
    if (failVolumeWrite) return false;
    volume = v;
    return true;
  }
  bool writeMute(uint32_t, bool m) override {
    ++muteWrites;
    if (failMuteWrite) return false;
    muted = m;
    return true;
  }
};

struct Fixture {
  std::shared_ptr<FakeHardware> hardware = std::make_shared<FakeHardware>();
  std::vector<std::string> lines;
  // Declared last because its initializer uses the other two members: they are built before it and
  // destroyed after it. The callback holds this fixture's address, so a copied or moved fixture
  // would still log into the first one.
  SystemAudio audio{hardware, [this](const std::string& line) { lines.push_back(line); }};
};

TEST(SystemAudio, DefaultDeviceRules) {
  Fixture f;
  EXPECT_EQ(f.audio.defaultOutputDevice(), 1u);
  // The status decides, not the id: 7 comes with a status other than ok, so the result is 0.
  f.hardware->device = {AudioHardware::DefaultDeviceStatus::unavailable, 7};
  EXPECT_EQ(f.audio.defaultOutputDevice(), 0u);
  f.hardware->device = {AudioHardware::DefaultDeviceStatus::readFailed, 0};
  EXPECT_EQ(f.audio.defaultOutputDevice(), 0u);
  EXPECT_EQ(f.lines, (std::vector<std::string>{"Unable to get default audio device", "Unable to get output audio device"}));
}

TEST(SystemAudio, ReadsVolume) {
  struct Row {
    const char* name;
    bool noDevice, hasVolume;
    std::optional<float> stored;
    float expected;
    const char* line;
  };
  // A device without a volume control counts as full level, 1.0, while a missing device or a
  // failed read gives 0.0.
  const Row rows[] = {
      {"plain", false, true, 0.3f, 0.3f, nullptr},
      {"above one is limited", false, true, 1.5f, 1.0f, nullptr},
      {"no device", true, true, 0.3f, 0.0f, "Unable to get default audio device"},
      {"no volume control", false, false, 0.3f, 1.0f, "No volume control for device 0x1"},
      {"read fails", false, true, std::nullopt, 0.0f, "Unable to read volume for device 0x1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    if (row.noDevice) f.hardware->device = {AudioHardware::DefaultDeviceStatus::unavailable, 0};
    f.hardware->hasVolume = row.hasVolume;
    f.hardware->volume = row.stored;
    EXPECT_FLOAT_EQ(f.audio.getSystemVolume(), row.expected);
    if (row.line) {
      EXPECT_EQ(f.lines, std::vector<std::string>{row.line});
    } else {
      EXPECT_TRUE(f.lines.empty());
    }
  }
}

TEST(SystemAudio, SetsVolume) {
  struct Row {
    const char* name;
    float request;
    bool unmute, startMuted;
    float volumeAfter;
    bool mutedAfter;
    std::vector<std::string> lines;
  };
  // The request is limited to 0..1 first and compared with the 0.01 threshold afterwards: -1.0
  // becomes 0.00, which is below it, so the device is muted and its level stays 0.3. Numbers in
  // the message are padded to five characters, hence the space in "( 1.50)" but none in "(-1.00)".
  const Row rows[] = {
      {"out of range", 1.5f, true, false, 1.0f, false, {"Tentative volume ( 1.50) was out of range; reset to  1.00"}},
      {"below threshold mutes, level kept", 0.005f, true, false, 0.3f, true, {}},
      {"at threshold sets the level", 0.01f, true, false, 0.01f, false, {}},
      {"unmutes a muted device", 0.5f, true, true, 0.5f, false, {}},
      {"stays muted without unmute", 0.5f, false, true, 0.5f, true, {}},
      {"negative mutes", -1.0f, true, false, 0.3f, true, {"Tentative volume (-1.00) was out of range; reset to  0.00"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    f.hardware->muted = row.startMuted;
    f.audio.setSystemVolume(row.request, row.unmute);
    EXPECT_FLOAT_EQ(*f.hardware->volume, row.volumeAfter);
    EXPECT_EQ(f.hardware->muted, row.mutedAfter);
    EXPECT_EQ(f.lines, row.lines);
  }
}

TEST(SystemAudio, SetVolumeFailures) {
  {
    Fixture f;
    f.hardware->device = {AudioHardware::DefaultDeviceStatus::unavailable, 0};
    f.audio.setSystemVolume(0.5f);
    EXPECT_EQ(f.lines, (std::vector<std::string>{"Unable to get default audio device", "Audio Device unknown"}));
  }
  {
    Fixture f;
    f.hardware->hasVolume = false;
    f.audio.setSystemVolume(0.5f);
    EXPECT_EQ(f.lines, std::vector<std::string>{"The device 0x1 does not have a volume to set"});
  }
  {
    Fixture f;
    // No answer on whether the volume is settable must end the call just as a plain no does.
    f.hardware->volumeSettable = std::nullopt;
    f.audio.setSystemVolume(0.5f);
    EXPECT_EQ(f.lines, std::vector<std::string>{"The volume of device 0x1 cannot be set"});
  }
  {
    Fixture f;
    // A request of 0.0 means mute. With the switch not settable, two lines follow and the device
    // stays unmuted; a switch that is settable but whose write fails, as in the next block, gives
    // a single different line.
    f.hardware->muteSettable = false;
    f.audio.setSystemVolume(0.0f);
    EXPECT_FALSE(f.hardware->muted);
    EXPECT_EQ(f.lines, (std::vector<std::string>{"Should mute device 0x1 but did not succeed",
                                                 "The volume of device 0x1 cannot be set"}));
  }
  {
    Fixture f;
    f.hardware->failMuteWrite = true;
    f.audio.setSystemVolume(0.0f);
    EXPECT_EQ(f.lines, std::vector<std::string>{"The device 0x1 was not muted"});
  }
  {
    Fixture f;
    f.hardware->failVolumeWrite = true;
    // Passing false keeps unmuting out of the call, so both lines stem from the one failed level
    // write.
    f.audio.setSystemVolume(0.5f, false);
    EXPECT_EQ(f.lines, (std::vector<std::string>{"The device 0x1 was unable to set volume",
                                                 "Unable to set volume for device 0x1"}));
  }
}

// A device without a mute switch: the level is set and no failure is reported for it.
TEST(SystemAudio, DeviceWithoutMuteReportsNoFailureForASuccessfulLevel) {
  Fixture f;
  f.hardware->hasMute = false;
  f.audio.setSystemVolume(0.6f, true);
  EXPECT_FLOAT_EQ(*f.hardware->volume, 0.6f);
  EXPECT_EQ(f.hardware->muteWrites, 0);
  EXPECT_TRUE(f.lines.empty());
}

TEST(SystemAudio, MuteReadAndWrite) {
  Fixture f;
  f.audio.applyMute(true);
  EXPECT_TRUE(f.audio.isMuted());
  f.audio.applyMute(false);
  EXPECT_FALSE(f.audio.isMuted());

  f.hardware->muted = true;
  f.hardware->muteSettable = false;
  // A mute that cannot be set reads as not muted, even though the fake holds true.
  EXPECT_FALSE(f.audio.isMuted());
  f.audio.applyMute(false);
  // The two writes are those of the first two applyMute calls; the third stopped before the
  // hardware. It also logged nothing, since the list checked below holds only the later failure.
  EXPECT_EQ(f.hardware->muteWrites, 2);

  f.hardware->muteSettable = true;
  f.hardware->failMuteWrite = true;
  f.audio.applyMute(false);
  EXPECT_EQ(f.lines, std::vector<std::string>{"Cannot change mute status of device 0x1"});

  f.lines.clear();
  f.hardware->device = {AudioHardware::DefaultDeviceStatus::readFailed, 0};
  EXPECT_FALSE(f.audio.isMuted());
  f.audio.applyMute(true);
  // isMuted and applyMute each log the same pair, the device lookup's line first.
  EXPECT_EQ(f.lines, (std::vector<std::string>{"Unable to get output audio device", "Audio device unknown",
                                               "Unable to get output audio device", "Audio device unknown"}));
}

}  // namespace
}  // namespace oblanto
