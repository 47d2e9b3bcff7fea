#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/model/time_zone.h"
#include "playback/model/play_node.h"
#include "playback/model/random_source.h"
#include "playback/playback_component.h"
#include "playback/playback_timers.h"
#include "playback/slide_play_recorder.h"
#include "playback/sync_controller.h"

namespace oblanto {

class PlayControl;
class VolumeState;

// Reads the tree of one content group: (group folder name, folder of the groups) to its root,
// none when the group has no playable tree.
using ContentGroupLoader =
    std::function<std::shared_ptr<const PlayNode>(const std::string& name, const std::filesystem::path& groups)>;

// The services playback runs on and the hooks of its neighbours. Timers and the factory are
// required, and the volume level wherever sounding components play; every hook may be left empty.
struct PlaybackEnvironment {
  PlaybackTimers* timers = nullptr;
  ComponentFactory* factory = nullptr;
  VolumeState* volumeState = nullptr;  // the player's one volume level, owned by the player
  SlidePlayRecorder* playRecorder = nullptr;
  std::function<TimeZone()> timeZone;  // the system's zone when empty
  RandomBelow random;                  // the system's entropy when empty

  std::function<std::filesystem::path()> contentDirectory;  // HBFileManagementHelper's when empty
  ContentGroupLoader loadGroup;
  // Runs `work` off the main thread, then `done` on it; a content load decodes and reads its files
  // in `work`. Both run at once, one after the other, when empty.
  std::function<void(std::function<void()> work, std::function<void()> done)> offMainThread;

  std::function<std::string()> serialNumber;  // getSerialNumber() when empty
  std::function<bool()> isSleeping;
  std::function<void()> cacheCleanup;
  std::function<void()> loadAdSchedulers;
  // Makes, updates and removes the advertising apps from the application settings.
  std::function<void()> loadAdvertisingSettings;
  std::function<void()> loadEPGData;
  std::function<void()> clearFlingos;
  std::function<void(const std::string& sound, float volume)> playSound;
  // The content-driven idle check's sleep: hands the machine's sleep (its wake booked first, or
  // refused) to work off the main thread, and answers false when it cannot.
  std::function<bool(PlayControl&)> sleepCommand;
  // Today's off time, when one is set.
  std::function<std::optional<TimePoint>()> offTime;
  std::function<std::unique_ptr<SyncController>(bool master)> makeSyncController;
};

}  // namespace oblanto
