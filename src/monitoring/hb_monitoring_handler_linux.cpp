/*
 * Reads the machine's state from files under /proc, /sys and /etc, from the environment and from
 * the callbacks in sources(), and turns it into heartbeat keys. updatePayload() drives it: the
 * common refresh comes first, then networkServiceInfo_ is read once and shared by the network and
 * Wi-Fi collectors, then the other collectors run in turn. A collector only returns its result;
 * assigning that to a property member is what reaches the store. Where a collector answers none,
 * updatePayload() skips the assignment.
 */
#include "monitoring/hb_monitoring_handler_linux.h"

#include <cmath>
#include <cstdlib>

#include "base/logging/log.h"
#include "base/number_text.h"
#include "base/settings/settings.h"
#include "base/text.h"
#include "monitoring/model/machine_sensors.h"
#include "monitoring/model/mount_table.h"
#include "monitoring/model/proxy_environment.h"
#include "monitoring/model/resolv_conf.h"
#include "monitoring/model/vpn_output.h"
#include "monitoring/model/wifi_names.h"
#include "platform/system_info/file_system_usage.h"
#include "platform/system_info/sysctl.h"

namespace oblanto {
namespace {

// Files of sysfs end their value with a newline, so the text is cut there first and blanks are
// trimmed afterwards: " ABC 1 \n" gives "ABC 1". Text of blanks alone gives "".
std::string firstLine(std::string text) {
  if (auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  return text.substr(start);
}

// The disk model of a block device "major:minor": its own device folder, else its parent's (a
// partition's disk).
std::optional<std::string> diskModel(const SystemRoot& root, const std::string& deviceNumber) {
  // An entry of /sys/dev/block is a symbolic link into the device's real folder, so ".." leads the
  // kernel from a partition such as 8:1 to its disk. Shortening the path as text beforehand would
  // lose that step.
  for (const char* file : {"/device/model", "/../device/model"}) {
    if (auto text = root.readText("/sys/dev/block/" + deviceNumber + file)) {
      std::string model = firstLine(*text);
      // A model file that is blank counts as missing, so the parent is still tried.
      if (!model.empty()) return model;
    }
  }
  return std::nullopt;
}

// Walks each hwmon chip and collects its readable temperature inputs. A chip without a name, or an
// input that can't be read as a finite number, is left out without failing the rest.
std::vector<TemperatureSensor> hwmonSensors(const SystemRoot& root) {
  std::vector<TemperatureSensor> sensors;
  for (const auto& chip : root.list("/sys/class/hwmon")) {
    const std::string folder = "/sys/class/hwmon/" + chip + "/";
    auto name = root.readText(folder + "name");
    if (!name) continue;
    for (const auto& file : root.list(folder)) {
      // "temp1_input" has 11 characters, the shortest name with something between "temp" and
      // "_input". The size test must stay before compare(), because size() - 6 would wrap around
      // for a shorter name.
      if (file.rfind("temp", 0) != 0 || file.size() < 11 || file.compare(file.size() - 6, 6, "_input") != 0) continue;
      // "temp1_input" becomes "temp1", which leads to "temp1_label" and serves as the label itself
      // when that file is absent.
      const std::string sensor = file.substr(0, file.size() - 6);
      auto value = root.readText(folder + file);
      if (!value) continue;
      const auto milli = leadingFloat64(*value);
      if (!milli || !std::isfinite(*milli)) continue;
      auto label = root.readText(folder + sensor + "_label");
      // hwmon gives thousandths of a degree Celsius: 45500 becomes 45.5.
      sensors.push_back({firstLine(*name), label ? firstLine(*label) : sensor, *milli / 1000.0});
    }
  }
  return sensors;
}

}  // namespace

// The properties are bound to the same store as those of the base class, so one copy of it carries
// both sets of keys. `sources` is moved into the base, so later code has to go through sources().
HBMonitoringHandlerLinux::HBMonitoringHandlerLinux(const Clock& clock, HBCloudMonitoringHelper& sessions,
                                                   MonitoringSources sources, PayloadStore& store)
    : HBMonitoringHandler(clock, sessions, std::move(sources), store),
      boardId_("board_id", "", store),
      temps_(nlohmann::json::object(), store),
      displays_(nlohmann::json::object(), store),
      hardwareVolume_("hardwarevolume", 0.0f, store),
      serialPorts_("serialports", {}, store),
      cpuType_("cpu_type", "", store),
      cpuCores_("cpu_cores", "", store),
      cpuClockRateInMhz_("cpu_mhz", "", store),
      staticVolumeParams_(nlohmann::json::object(), store),
      dynamicVolumeParams_(nlohmann::json::object(), store),
      staticNetworkParams_(nlohmann::json::object(), store),
      dynamicNetworkParams_(nlohmann::json::object(), store),
      staticWifiParams_(nlohmann::json::object(), store),
      dynamicWifiParams_(nlohmann::json::object(), store),
      proxyConfiguration_(nlohmann::json::object(), store),
      dnsServers_("dns_servers", {}, store),
      vpnName_("vpn_0_name", "", store),
      vpnIp_("vpn_0_ip", "", store),
      memoryPlayer_("memory_player", 0.0, store),
      swapMemoryUsed_("memory_swap", 0.0, store),
      swapMemoryAvailable_("memory_swap_avail", 0.0, store),
      swapMemoryTotal_("memory_swap_total", 0.0, store) {}

// Works on what the running refresh has gathered: the interface records and routes of the base
// class and networkServiceInfo_. Called outside updatePayload(), it uses the values of the last
// refresh.
std::pair<nlohmann::json, nlohmann::json> HBMonitoringHandlerLinux::getNetworkParams() {
  const auto methods = networkServiceInfo_ ? networkServiceInfo_->ipv4Methods : std::map<std::string, std::string>{};
  return HBIPAddressHelper::networkParams(
      ipAddressHelper_.updateNetworkStatus(interfaceRecords(), defaultRoutes(), methods, clock().now()));
}

// Takes the interfaces from the network services when these answered, else from the names in
// /proc/net/wireless, and gives none when both are unavailable. Signal values come from
// /proc/net/wireless in either case.
std::optional<std::pair<nlohmann::json, nlohmann::json>> HBMonitoringHandlerLinux::getWifiParams() {
  const SystemRoot& root = sources().root;
  auto wireless = root.readText("/proc/net/wireless");
  const auto signals = wireless ? parseProcNetWireless(*wireless) : std::map<std::string, WifiSignal>{};
  std::vector<WifiInterfaceInfo> interfaces;
  // An answer with an empty Wi-Fi list still counts as an answer and yields two empty objects, not
  // the fallback.
  if (networkServiceInfo_) {
    interfaces = networkServiceInfo_->wifi;
  } else if (wireless) {
    // Only the name is known here, so the keys for SSID, BSSID, channel and bitrate stay out.
    for (const auto& [name, signal] : signals) {
      WifiInterfaceInfo w;
      w.interfaceName = name;
      interfaces.push_back(std::move(w));
    }
  } else {
    return std::nullopt;
  }
  nlohmann::json fixed = nlohmann::json::object(), dynamic = nlohmann::json::object();
  for (std::size_t n = 0; n < interfaces.size(); ++n) {
    const WifiInterfaceInfo& w = interfaces[n];
    // Keys are numbered by position in the list: the second interface gets "wifi_1_name",
    // "wifi_1_phy" and so on.
    const std::string p = "wifi_" + std::to_string(n) + "_";
    fixed[p + "name"] = w.interfaceName;
    // An SSID is a run of arbitrary bytes, while the JSON library by default throws when it
    // serialises a string that isn't valid UTF-8.
    if (w.ssid) fixed[p + "ssid"] = validUtf8(*w.ssid);
    if (w.bssid) fixed[p + "bssid"] = *w.bssid;
    // Every interface has both: no security flags is an open network (mode 0), no link PHY mode 0.
    fixed[p + "security"] =
        wifiSecurityName(wifiSecurityMode(w.flags.value_or(0), w.wpaFlags.value_or(0), w.rsnFlags.value_or(0)));
    const std::optional<WifiLink> link = sources().wifiLink ? sources().wifiLink(w.interfaceName) : std::nullopt;
    fixed[p + "phy"] = wifiPhyName(link ? link->phyMode.value_or(0) : 0);
    if (w.frequencyMHz)
      if (auto channel = channelOfFrequency(*w.frequencyMHz)) {
        // The three channel keys depend on a frequency that maps to a channel; a known link width
        // alone adds none of them.
        fixed[p + "channel_band"] = channelBandName(channel->band);
        if (link && link->channelWidth) fixed[p + "channel_width"] = channelWidthName(*link->channelWidth);
        fixed[p + "channel"] = channel->number;
      }
    if (auto s = signals.find(w.interfaceName); s != signals.end()) {
      if (s->second.noise) dynamic[p + "noise"] = *s->second.noise;
      if (s->second.rssi) dynamic[p + "rssi"] = *s->second.rssi;
    }
    if (w.bitrateMbps) dynamic[p + "tx"] = *w.bitrateMbps;
  }
  return std::make_pair(fixed, dynamic);
}

// None means that /etc/resolv.conf was unreadable; an empty list means that it was read and named
// no server. If the upstream file can't be read, the stub's own address stays in the answer.
std::optional<std::vector<std::string>> HBMonitoringHandlerLinux::getDnsServers() const {
  auto text = sources().root.readText("/etc/resolv.conf");
  if (!text) return std::nullopt;
  auto servers = nameServers(*text);
  // systemd-resolved's stub forwards to the servers of its own file.
  if (onlyResolvedStub(servers))
    if (auto upstream = sources().root.readText("/run/systemd/resolve/resolv.conf")) servers = nameServers(*upstream);
  return servers;
}

nlohmann::json HBMonitoringHandlerLinux::getProxyConfiguration() const {
  // A lookup supplied by the sources replaces the process environment entirely; the two are not
  // mixed.
  if (sources().environment) return proxyConfiguration(sources().environment);
  return proxyConfiguration([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    // A variable that is set but empty gives an empty string, an unset one gives none.
    return value ? std::optional<std::string>(value) : std::nullopt;
  });
}

// A missing path, an unreadable file and invalid UTF-8 end alike, with a log entry and two empty
// strings. The path is resolved from "/", not from the sources' root that the /proc and /sys
// readers use.
std::pair<std::string, std::string> HBMonitoringHandlerLinux::getVpnInfo() const {
  const auto& file = sources().vpnOutputFile;
  auto text = file ? SystemRoot("/").readText(file->string()) : std::nullopt;
  if (!text || !isValidUtf8(*text)) {
    LOG_ERROR("could not get vpn output file");
    return {"", ""};
  }
  const VpnInfo info = vpnInfoFromOutput(*text);
  // An error in the output is only logged; whatever name and address were parsed are still
  // returned.
  if (!info.error.empty()) LOG_ERROR("{}", info.error);
  return {info.name, info.address};
}

std::optional<double> HBMonitoringHandlerLinux::getPlayerMemoryFootprint() const {
  auto status = sources().root.readText("/proc/self/status");
  auto resident = status ? residentMemory(*status) : std::nullopt;
  if (!resident) LOG_WARNING("error trying to get memory usage of player: {}", status ? "no VmRSS" : "no /proc/self/status");
  return resident;
}

std::optional<SwapUsage> HBMonitoringHandlerLinux::getSwapUsage() const {
  auto text = sources().root.readText("/proc/meminfo");
  auto meminfo = text ? parseMeminfo(*text) : std::nullopt;
  return meminfo ? swapUsage(*meminfo) : std::nullopt;
}

std::optional<std::pair<nlohmann::json, nlohmann::json>> HBMonitoringHandlerLinux::getVolumeParams() const {
  const SystemRoot& root = sources().root;
  auto text = root.readText("/proc/self/mountinfo");
  if (!text) return std::nullopt;
  nlohmann::json fixed = nlohmann::json::object(), dynamic = nlohmann::json::object();
  const auto volumes = parseMountInfo(*text);
  for (std::size_t n = 0; n < volumes.size(); ++n) {
    const MountedVolume& v = volumes[n];
    // The mount point is mapped through the root, so usage is asked of the same tree that the
    // mount list was read from.
    auto usage = fileSystemUsage(root(v.mountPoint));
    if (!usage) continue;  // its number stays unused
    // With three mounts of which the second can't be measured, the keys start with "volume_0_" and
    // "volume_2_".
    const std::string p = "volume_" + std::to_string(n) + "_";
    fixed[p + "name"] = validUtf8(v.mountPoint);
    fixed[p + "total"] = usage->totalBytes;
    dynamic[p + "used"] = std::int64_t(usage->totalBytes - usage->freeBytes);
    fixed[p + "type"] = validUtf8(v.fileSystemType);
    if (auto model = diskModel(root, v.deviceNumber)) fixed[p + "model"] = validUtf8(*model);
  }
  return std::make_pair(fixed, dynamic);
}

nlohmann::json HBMonitoringHandlerLinux::getTemperatures() const {
  nlohmann::json keys = nlohmann::json::object();
  for (const auto& [key, value] : temperatures(hwmonSensors(sources().root))) keys[validUtf8(key)] = value;
  return keys;
}

// Turns the exception into none, since an exception leaving here would break off the whole
// refresh.
std::optional<std::string> HBMonitoringHandlerLinux::getBoardId() const {
  try {
    return Sysctl::hwBoardName(sources().root);
  } catch (const SysctlError&) {
    return std::nullopt;
  }
}

std::vector<std::string> HBMonitoringHandlerLinux::getSerialPorts() const {
  return sources().serialPorts ? reportedSerialPorts(sources().serialPorts()) : std::vector<std::string>{};
}

void HBMonitoringHandlerLinux::updatePayload() {
  // Has to come first: getNetworkParams() below uses the interface records and routes that belong
  // to this refresh.
  HBMonitoringHandler::updatePayload();
  const SystemRoot& root = sources().root;
  // Read before the network and Wi-Fi collectors, which both use it. A failed read clears the
  // previous answer, so they never mix in old service data.
  networkServiceInfo_ = sources().networkServices ? sources().networkServices->read() : std::nullopt;
  // 1.-5. The network.
  auto [fixed, dynamic] = getNetworkParams();
  staticNetworkParams_ = fixed;
  dynamicNetworkParams_ = dynamic;
  if (auto wifi = getWifiParams()) {
    staticWifiParams_ = wifi->first;
    dynamicWifiParams_ = wifi->second;
  }
  if (auto servers = getDnsServers()) dnsServers_ = *servers;
  proxyConfiguration_ = getProxyConfiguration();
  // With the VPN off, both values are set to empty, so the name and address of an ended connection
  // are not kept.
  if (settings::playerVpnIsRunning.get()) {
    auto [name, address] = getVpnInfo();
    vpnName_ = name;
    vpnIp_ = address;
  } else {
    vpnName_ = std::string();
    vpnIp_ = std::string();
  }
  // 6.-8. The processors.
  try {
    cpuCores_ = std::to_string(Sysctl::hwAvailCPU());
  } catch (const SysctlError&) {
  }
  try {
    // Integer division drops the fraction: 2419200000 Hz is stored as "2419".
    cpuClockRateInMhz_ = std::to_string(Sysctl::hwCpuFrequency(root) / 1000000);
  } catch (const SysctlError&) {
    // The last rate read, "" before any (no cpufreq in virtual machines); stored again so that a
    // full section still carries it.
    cpuClockRateInMhz_ = std::string(cpuClockRateInMhz_.value());
  }
  try {
    cpuType_ = Sysctl::hwMachine();
  } catch (const SysctlError&) {
  }
  // 9.-13. Memory, disks, sensors, board.
  if (auto footprint = getPlayerMemoryFootprint()) memoryPlayer_ = std::round(*footprint);
  if (auto swap = getSwapUsage()) {
    swapMemoryUsed_ = swap->used;
    swapMemoryAvailable_ = swap->available;
    swapMemoryTotal_ = swap->total;
  }
  if (auto volumes = getVolumeParams()) {
    staticVolumeParams_ = volumes->first;
    dynamicVolumeParams_ = volumes->second;
  }
  // Assigned even when no sensor was found, as an empty object.
  temps_ = getTemperatures();
  if (auto board = getBoardId()) boardId_ = *board;
  // 15.-16. Output volume and serial ports (the AirServer flag is mirrored with the settings).
  if (sources().hardwareVolume)
    if (auto volume = sources().hardwareVolume()) hardwareVolume_ = *volume;
  serialPorts_ = getSerialPorts();
  // 17. The displays.
  if (sources().displayProfile) displays_ = sources().displayProfile();
}

}  // namespace oblanto
