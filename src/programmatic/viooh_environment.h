#pragma once

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "base/model/time_zone.h"
#include "playback/playback_timers.h"

namespace oblanto {

// What the VIOOH client runs on: its timers, its folder, its template data and its bounds.
struct VioohEnvironment {
  PlaybackTimers* timers = nullptr;
  // The VIOOH folder; "viooh" in the folder "external" of the application-support folder by default.
  std::optional<std::filesystem::path> directory;
  // The template data of the manifest URL: the controller's.
  std::function<nlohmann::json()> templateData;
  std::function<TimeZone()> timeZone;
  std::chrono::milliseconds manifestTimeout{60000};
  std::chrono::milliseconds downloadTimeout{60000};
  std::chrono::milliseconds bidTimeout{60000};
  std::chrono::milliseconds proofOfPlayTimeout{10000};
  qint64 maxCreativeBytes = qint64(512) * 1024 * 1024;
  qint64 keepFreeBytes = qint64(1024) * 1024 * 1024;
  qint64 maxManifestBytes = qint64(16) * 1024 * 1024;
  // The retry of kept proofs of play: doubling from the first to the last pause.
  std::chrono::milliseconds firstRetry{30000};
  std::chrono::milliseconds lastRetry{30 * 60 * 1000};
};

}  // namespace oblanto
