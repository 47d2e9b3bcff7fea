/*
 * Gathers what the player and its machine are doing into one JSON payload. The members are values
 * tied to keys in a shared PayloadStore; a refresh assigns them step by step, and the payload is a
 * snapshot of that store plus the current time. Processor usage is worked out against the sample
 * of the previous refresh, so that sample is carried along. One mutex covers refreshing, clearing
 * and recording a heartbeat, which may therefore come from different threads.
 */
#include "monitoring/hb_monitoring_handler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/logging/log.h"
#include "base/model/player_paths.h"
#include "base/model/time_zone.h"
#include "base/number_text.h"
#include "base/settings/settings.h"
#include "core/files/hb_file_management_helper.h"
#include "monitoring/model/hb_cloud_monitoring_helper.h"
#include "monitoring/model/hb_ip_address_helper.h"
#include "monitoring/model/machine_sensors.h"
#include "monitoring/model/os_release.h"
#include "monitoring/model/version_info.h"
#include "platform/computer_name/computer_name.h"
#include "platform/system_info/sysctl.h"

#ifndef OBLANTO_BUILT_VERSION_JSON
#define OBLANTO_BUILT_VERSION_JSON ""
#endif

namespace oblanto {
namespace {

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
double roundedHalfAway(double v) { return std::round(v); }

std::optional<double> firstNumber(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto value = leadingFloat64(*text);
  // Infinity and NaN count as no number, since some callers cast the result to an integer, which
  // is undefined for them.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::string hourMinute(TimePoint now) {
  const LocalDateTime local = TimeZone::current().toLocal(now);
  // Room for five characters such as "09:05" and the terminator; snprintf would cut anything
  // longer.
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", local.hour, local.minute);
  return text;
}

std::map<std::string, std::string> osRelease(const SystemRoot& root) {
  auto text = root.readText("/etc/os-release");
  // The copy in /etc takes precedence; the one in /usr/lib is read only when that is unreadable.
  // With neither, the map is empty.
  if (!text) text = root.readText("/usr/lib/os-release");
  return text ? parseOsRelease(*text) : std::map<std::string, std::string>{};
}

std::vector<ThermalZone> thermalZones(const SystemRoot& root) {
  std::vector<ThermalZone> zones;
  for (const auto& name : root.list("/sys/class/thermal")) {
    // The folder also lists cooling devices, so only names that begin with "thermal_zone" are
    // taken.
    if (name.rfind("thermal_zone", 0) != 0) continue;
    const std::string folder = "/sys/class/thermal/" + name + "/";
    auto temp = firstNumber(root.readText(folder + "temp"));
    // A zone whose temperature cannot be read is left out altogether, trip points included.
    if (!temp) continue;
    ThermalZone zone{std::int64_t(*temp), {}};
    // Trip points are numbered from 0 with no count given, so the first index without a type file
    // ends the loop. One with a type but no positive limit is skipped, and the search goes on.
    for (int i = 0;; ++i) {
      const std::string trip = folder + "trip_point_" + std::to_string(i) + "_";
      auto type = root.readText(trip + "type");
      auto limit = firstNumber(root.readText(trip + "temp"));
      if (!type) break;
      // Kernel text files end in a newline, so "passive\n" has to be trimmed to "passive" before
      // it can serve as a name.
      std::string t(*type);
      while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
      if (limit && *limit > 0) zone.trips.emplace_back(t, std::int64_t(*limit));
    }
    zones.push_back(std::move(zone));
  }
  return zones;
}

}  // namespace

HBMonitoringHandler::HBMonitoringHandler(const Clock& clock, HBCloudMonitoringHelper& sessions, PayloadStore& store)
    : HBMonitoringHandler(clock, sessions, MonitoringSources{}, store) {}

// First values are not published: the first refresh writes every key whose source answers.
HBMonitoringHandler::HBMonitoringHandler(const Clock& clock, HBCloudMonitoringHelper& sessions,
                                         MonitoringSources sources, PayloadStore& store)
    : clock_(clock),
      sessions_(sessions),
      sources_(std::move(sources)),
      store_(store),
      started_(clock.now()),
      mirrored_(store),
      playingProgram_("playing_program", "", store),
      playingChannel_("playing_channel", "", store),
      playingSlide_("playing_slide", "", store),
      playingMode_("playing_mode", "", store),
      schedulerMode_("scheduler_mode", "", store),
      playingSyncMode_("playing_syncmode", "", store),
      lastPlayed_("last_played", "", store),
      deviceName_("device_name", "", store),
      deviceType_("device_type", "", store),
      deviceId_("device_id", "", store),
      machineName_("machine_name", "", store),
      machineModel_("machine_model", "", store),
      osVersion_("os_version", "", store),
      osName_("os_name", "", store),
      osBuild_("os_build", "", store),
      upTime_("uptime", 0, store),
      runtimePlayer_("runtime_player", 0.0, store),
      localTime_("local_time", "", store),
      timezone_("timezone", "", store),
      load_("load", 0.0, store),
      microphones_("microphones", nlohmann::json::object(), store),
      cameras_("cameras", nlohmann::json::object(), store),
      playerwindow_("playerwindow_", nlohmann::json::object(), store),
      cpuSystem_("cpu_sys", 0.0f, store),
      cpuUser_("cpu_user", 0.0f, store),
      cpuIdle_("cpu_idle", 0.0f, store),
      memoryFree_("memory_free", 0.0, store),
      memoryPhysical_("memory_physical", 0.0, store),
      memoryInactive_("memory_inactive", 0.0, store),
      memoryTotal_("memory_total", 0.0, store),
      memoryUsed_("memory_used", 0.0, store),
      memoryWired_("memory_wired", 0.0, store),
      network0IPv4_("network_0_ip4", "", store),
      network0IPv6_("network_0_ip6", "", store),
      lastHeartbeatSize_("last_heartbeat_size", 0, store),
      lastHeartbeatLatency_("last_heartbeat_latency", 0.0, store),
      mdmAppIdentifier_("mdm_app_identifier", "", store),
      apnDeviceToken_("apn_devicetoken", "", store),
      lng_("geo_longitude", 0.0, store),
      lat_("geo_latitude", 0.0, store),
      bundleIdentifier_("player_bundle_identifier", "", store),
      playerApiVersion_("player_api_version", "", store),
      versionInfo_(nlohmann::json::object(), store),
      monitoringEnabled_("monitoring_enabled", false, store),
      monitoringUntil_("monitoring_until", -1.0, store),
      thermalState_("thermal_state", 0, store),
      login_("login", "", store) {
  // Read once here; later refreshes publish this copy and do not open the file again.
  versionJson_ = getVersionInfo();
}

PlayingState HBMonitoringHandler::getPlayingState(const std::optional<PlayerReading>& reading) {
  // No player, or one without a reading, reports an inactive state, so the last programme does not
  // stay in the payload as if it still played.
  if (!reading) return PlayingState{"", "", "", "", "", "inactive", "none"};
  return reading->playing;
}

std::optional<CpuUsage> HBMonitoringHandler::getCpuUsage() {
  auto text = sources_.root.readText("/proc/stat");
  auto sample = text ? parseProcStat(*text) : std::nullopt;
  if (!sample) {
    LOG_WARNING("Error getting CPU load. Result is: {}", text ? "no processor lines in /proc/stat" : "/proc/stat unreadable");
    return std::nullopt;
  }
  // The counters in /proc/stat run up from boot, so usage over a period needs two samples. On the
  // first call there is no previous one to pass.
  const CpuUsage usage = cpuUsage(prevCpuInfo_, *sample);
  // Replaced only after the usage is computed. A failed read returns earlier and keeps the old
  // sample, so the next usage spans the longer gap.
  prevCpuInfo_ = std::move(sample);
  return usage;
}

std::optional<MemoryState> HBMonitoringHandler::getMemoryState() const {
  auto text = sources_.root.readText("/proc/meminfo");
  auto meminfo = text ? parseMeminfo(*text) : std::nullopt;
  if (!meminfo) {
    LOG_WARNING("Failed to fetch vm statistics {}", text ? "(no MemTotal in /proc/meminfo)" : "(/proc/meminfo unreadable)");
    return std::nullopt;
  }
  return memoryState(*meminfo);
}

std::optional<std::int64_t> HBMonitoringHandler::getUptime() const {
  auto seconds = firstNumber(sources_.root.readText("/proc/uptime"));
  if (!seconds || *seconds < 0) return std::nullopt;
  // Milliseconds, but cut to whole seconds first: 350.73 gives 350000.
  return std::int64_t(*seconds) * 1000;
}

// A missing VERSION_ID gives an empty string, because the map's operator[] inserts one.
std::string HBMonitoringHandler::getOSVersion() const { return osRelease(sources_.root)["VERSION_ID"]; }

std::string HBMonitoringHandler::getOSName() const {
  auto fields = osRelease(sources_.root);
  // PRETTY_NAME is preferred, then NAME, then the plain word "Linux", so the name is never empty.
  if (!fields["PRETTY_NAME"].empty()) return fields["PRETTY_NAME"];
  return fields["NAME"].empty() ? "Linux" : fields["NAME"];
}

std::optional<nlohmann::json> HBMonitoringHandler::getVersionInfo() const {
  return readVersionInfo(sources_.versionFile);
}

std::optional<nlohmann::json> HBMonitoringHandler::readVersionInfo(
    const std::optional<std::filesystem::path>& versionFile) {
  // Three places in rising precedence, each overwriting the one before: the path built in,
  // version.json in the resources folder if it exists, and the file the caller names. Only the
  // last choice is read; if it fails, the others are not tried.
  std::filesystem::path file = OBLANTO_BUILT_VERSION_JSON;
  if (auto resources = HBFileManagementHelper::resourcesDirectory(); resources && SystemRoot(*resources).exists("version.json"))
    file = *resources / "version.json";
  if (versionFile) file = *versionFile;
  // Read from the real root, not from sources_.root, which this static method cannot reach.
  auto text = file.empty() ? std::nullopt : SystemRoot("/").readText(file.string(), 1 << 20);
  auto info = text ? versionInfoFromJson(*text) : std::nullopt;
  if (!info) {
    LOG_WARNING("no or invalid version.json");
    return std::nullopt;
  }
  // A side effect to know about: a successful read also stores the player version in the settings.
  // A failed one leaves the setting as it was.
  settings::playerVersion.set(playerVersionOf(*info));
  return info;
}

// Takes no lock itself and relies on getPayload holding the mutex. An exception ends the refresh
// at that step: values assigned before it stay, and the later ones are not updated.
void HBMonitoringHandler::updatePayload() {
  const SystemRoot& root = sources_.root;
  const bool geolocation = settings::activateGeolocation.get();
  std::optional<PlayerReading> reading;
  // The player is asked once per refresh, so the playing state, location, screens and devices
  // below come from the same reading.
  if (sources_.player) reading = sources_.player->read(geolocation);

  // 1. What plays.
  const PlayingState playing = getPlayingState(reading);
  playingProgram_ = playing.program;
  playingChannel_ = playing.channel;
  playingSlide_ = playing.slide;
  playingMode_ = playing.playingMode;
  schedulerMode_ = playing.schedulerMode;
  playingSyncMode_ = playing.syncMode;
  lastPlayed_ = playing.slideId;
  // 2. CPU, 3. memory: left as they were when unreadable.
  if (auto cpu = getCpuUsage()) {
    cpuSystem_ = cpu->system;
    cpuUser_ = cpu->user;
    cpuIdle_ = cpu->idle;
  }
  if (auto memory = getMemoryState()) {
    memoryPhysical_ = roundedHalfAway(memory->physical);
    memoryFree_ = roundedHalfAway(memory->free);
    memoryUsed_ = roundedHalfAway(memory->used);
    memoryTotal_ = roundedHalfAway(memory->total);
    memoryInactive_ = roundedHalfAway(memory->inactive);
    memoryWired_ = roundedHalfAway(memory->wired);
  }
  // 4. Addresses.
  records_ = readInterfaceAddresses();
  // Unreadable routes count as no routes, and the address lookup still runs.
  routes_ = readDefaultRoutes().value_or(std::vector<DefaultRoute>{});
  if (!records_) LOG_WARNING("Could not get ip addresses");
  network0IPv4_ = HBIPAddressHelper::getIPAddress(records_, routes_, true);
  network0IPv6_ = HBIPAddressHelper::getIPAddress(records_, routes_, false);
  // 5.-8. Identity and management.
  mdmAppIdentifier_ = std::string(kBundleIdentifier);
  bundleIdentifier_ = std::string(kBundleIdentifier);
  // Has to come before mdm_id and serial_number are read further down, or the device id and login
  // would lag one refresh behind.
  mirrored_.refresh(reading ? std::optional<bool>(reading->infobarVisible) : std::nullopt);
  deviceId_ = mirrored_.mdm_id.value();
  // 9. Location, only while the setting allows and a position is known.
  if (geolocation && reading && reading->location) {
    lng_ = reading->location->longitude;
    lat_ = reading->location->latitude;
  }
  // 10.-13.
  playerApiVersion_ = std::string("2.0");
  const TimePoint now = clock_.now();
  localTime_ = hourMinute(now);
  if (versionJson_) versionInfo_ = *versionJson_;
  // Whole milliseconds since this handler was constructed, not since the machine started.
  runtimePlayer_ = std::round(std::chrono::duration<double, std::milli>(now - started_).count());
  // 14.-22. The machine.
  deviceName_ = computerName(root("/etc/machine-info"));
  deviceType_ = std::string("linux_player");
  // Without a readable model both names become empty and the refresh goes on. Uncaught, the error
  // would end it in getPayload and skip every step below.
  try {
    machineName_ = Sysctl::hwModel(root);
    machineModel_ = Sysctl::hwModel(root);
  } catch (const SysctlError&) {
    machineName_ = std::string();
    machineModel_ = std::string();
  }
  osVersion_ = getOSVersion();
  osName_ = getOSName();
  // The file begins with the one-minute average, so "0.42 0.35 0.30 1/512 9876" gives 0.42. When
  // it is unreadable, the last value stays.
  if (auto loadText = root.readText("/proc/loadavg"); auto load = firstNumber(loadText)) load_ = *load;
  try {
    // On failure the previous build text is kept, unlike the model names above, which are emptied.
    osBuild_ = Sysctl::kernOSRelease(root);
  } catch (const SysctlError&) {
  }
  // An unreadable uptime is reported as 0, not as the last known value.
  upTime_ = getUptime().value_or(0);
  // 25. The time zone (settings of 23, 24, 26, 28-30 are mirrored above).
  timezone_ = TimeZone::current().name();
  // 31. Monitoring sessions.
  sessions_.removeExpiredSessions();
  // Taken after the expired sessions are removed, so the flag and the end time below do not count
  // those.
  const auto sessions = sessions_.monitoringSessions();
  monitoringEnabled_ = !sessions.empty();
  // The latest end among the sessions, in seconds since the epoch: ends at 1000 and 1600 give
  // 1600. With no session it stays -1.
  double until = -1.0;
  for (const auto& s : sessions) until = std::max(until, std::chrono::duration<double>(s.monitorUntil.time_since_epoch()).count());
  monitoringUntil_ = until;
  // 32. Thermal state from the thermal zones' trip points.
  thermalState_ = std::int64_t(thermalState(thermalZones(root)));
  // 33. Identity.
  login_ = mirrored_.serial_number.value();
  // 34.-38. Screens, token, devices.
  apnDeviceToken_ = sources_.player ? sources_.player->deviceToken() : std::string();
  // Without a reading an empty list is grouped, so devices from an earlier refresh do not linger.
  microphones_ = groupedCaptureDevices(reading ? reading->microphones : std::vector<CaptureDevice>{});
  playerwindow_ = nlohmann::json{{"max_width", reading ? reading->screensWidth : 0.0},
                                 {"max_height", reading ? reading->screensHeight : 0.0}};
  cameras_ = groupedCaptureDevices(reading ? reading->cameras : std::vector<CaptureDevice>{});
}

nlohmann::json HBMonitoringHandler::getPayload() {
  std::lock_guard lock(mutex_);
  // A refresh that fails midway still yields a payload: the steps already done are new, the rest
  // is whatever the store held before.
  try {
    updatePayload();
  } catch (const std::exception& error) {
    LOG_ERROR("monitoring refresh stopped early: {}", error.what());
  }
  nlohmann::json copy = store_.snapshot();
  // Added to the copy and not to the store, so the time, in whole milliseconds since the epoch, is
  // set anew for each payload.
  copy["timenow"] = std::int64_t(std::llround(std::chrono::duration<double, std::milli>(clock_.now().time_since_epoch()).count()));
  return copy;
}

void HBMonitoringHandler::resetChangedValues() {
  std::lock_guard lock(mutex_);
  // The two heartbeat figures are spared because no refresh assigns them; once cleared, they would
  // be missing until the next recordHeartbeat.
  store_.clearExcept({"last_heartbeat_size", "last_heartbeat_latency"});
}

void HBMonitoringHandler::recordHeartbeat(std::int64_t sizeBytes, double latencySeconds) {
  // Both figures are set under one lock, so a payload cannot pair the size of one heartbeat with
  // the latency of another.
  std::lock_guard lock(mutex_);
  lastHeartbeatLatency_ = latencySeconds;
  lastHeartbeatSize_ = sizeBytes;
}

}  // namespace oblanto
