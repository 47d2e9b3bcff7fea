// The whole monitoring section on fixture machines: every key with its wire type, then a delta;
// a bare machine without /sys entries; and this machine against free and nproc.
#include "monitoring/hb_monitoring_handler_linux.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "base/text.h"
#include "monitoring/model/hb_cloud_monitoring_helper.h"
#include "platform/network/network_services.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using oblanto::testing::ScopedEnv;
using oblanto::testing::TempDir;

// Writes a file below `root`, making its directories and replacing older content. The leading
// slash of `file` must go: joining a path with an absolute one drops the left side, and the write
// would then aim at this machine's real /proc or /sys. The stream is a temporary, closed at the
// end of the statement, so the next read finds the text complete.
void put(const std::filesystem::path& root, const std::string& file, const std::string& text) {
  const auto path = root / file.substr(1);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A small desktop machine: two processors, 8 GiB, an Intel package sensor, a disk, Wi-Fi.
void writeMachine(const std::filesystem::path& root) {
  // The "cpu" line of totals deliberately disagrees with the lines of the two processors; the load
  // is expected from the latter.
  put(root, "/proc/stat", "cpu  1 2 3 4\ncpu0 100 0 100 800 0 0 0 0\ncpu1 100 0 100 800 0 0 0 0\n");
  // In kB, while the payload counts in MiB. Wired memory is 65536 + 16384 + 16384 + 0 = 98304 kB,
  // that is 96. Used swap is 1048576 - 524288 = 524288 kB, that is 512.
  put(root, "/proc/meminfo",
      "MemTotal: 8388608 kB\nMemFree: 1048576 kB\nActive: 2097152 kB\nInactive: 1048576 kB\n"
      "Unevictable: 0 kB\nSUnreclaim: 65536 kB\nKernelStack: 16384 kB\nPageTables: 16384 kB\n"
      "SwapTotal: 1048576 kB\nSwapFree: 524288 kB\n");
  // Seconds since the start; the payload gives the whole seconds in milliseconds, 3725000.
  put(root, "/proc/uptime", "3725.42 7000.11\n");
  put(root, "/proc/loadavg", "0.52 0.40 0.30 1/200 1234\n");
  put(root, "/proc/self/status", "Name:\toblanto\nVmRSS:\t  153600 kB\n");
  // The device number 8:1 leads to the disk's model under /sys/dev/block.
  put(root, "/proc/self/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n23 22 0:5 / /proc rw - proc proc rw\n");
  // The level becomes wifi_0_rssi (-54) and the next column wifi_0_noise (-90).
  put(root, "/proc/net/wireless",
      "Inter-| sta-|   Quality        |\n face | tus | link level noise |\n wlan0: 0000   56.  -54.  -90.  0 0 0 0 0 0\n");
  put(root, "/etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n");
  put(root, "/etc/machine-info", "PRETTY_HOSTNAME=\"Lobby screen\"\n");
  // This names only the local stub of systemd-resolved. The servers behind it stand in the file
  // written next, and those are the ones to report.
  put(root, "/etc/resolv.conf", "nameserver 127.0.0.53\noptions edns0\n");
  put(root, "/run/systemd/resolve/resolv.conf", "nameserver 192.168.1.1\nnameserver 9.9.9.9\n");
  put(root, "/proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
  put(root, "/sys/class/dmi/id/product_name", "OptiPlex 7090\n");
  put(root, "/sys/class/dmi/id/board_name", "0K6CP8\n");
  // In kHz, so 4800000 is reported as "4800" MHz.
  put(root, "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "4800000\n");
  put(root, "/sys/class/hwmon/hwmon0/name", "coretemp\n");
  // Thousandths of a degree: 41600 is 41.6 and is reported rounded, as 42.
  put(root, "/sys/class/hwmon/hwmon0/temp1_input", "41600\n");
  put(root, "/sys/class/hwmon/hwmon0/temp1_label", "Package id 0\n");
  put(root, "/sys/class/hwmon/hwmon0/temp2_input", "39000\n");
  put(root, "/sys/class/hwmon/hwmon0/temp2_label", "Core 0\n");
  // 85 degrees lies above the passive trip point of 80, which gives thermal_state 2.
  put(root, "/sys/class/thermal/thermal_zone0/temp", "85000\n");
  put(root, "/sys/class/thermal/thermal_zone0/trip_point_0_type", "passive\n");
  put(root, "/sys/class/thermal/thermal_zone0/trip_point_0_temp", "80000\n");
  // The trailing space is there on purpose; the model is expected without it.
  put(root, "/sys/dev/block/8:1/device/model", "Samsung SSD 870 \n");
}

// The player as the handler sees it. A test changes `reading` between two payloads to make
// something happen in the player.
class FakePlayer final : public MonitoringPlayerView {
 public:
  std::optional<PlayerReading> read(bool withLocation) override {
    PlayerReading r = reading;
    // The position is handed out only when asked for, so a payload without one shows that the
    // handler did not ask.
    if (!withLocation) r.location.reset();
    return r;
  }
  std::string deviceToken() override { return "ab12"; }
  PlayerReading reading;
};

// Stands for the network service; `info` can be changed between refreshes, for instance to take
// the Wi-Fi interface away.
class FakeNetworkManager final : public NetworkServices {
 public:
  std::optional<NetworkServiceInfo> read() override { return info; }
  std::optional<NetworkServiceInfo> info;
};

// The fixture machine, player and network service, which the tests alter before or between
// payloads. The temporary directories are new for each test, so settings written by one do not
// reach another.
class LinuxMonitoring : public ::testing::Test {
 protected:
  LinuxMonitoring() {
    writeMachine(machine_.path());
    put(home_.path(), "/version.json", R"({"version": "1.2.3", "build": "abc1234"})");
    // The order matters, as the fields are filled by position: "Lobby" arrives as playing_program,
    // "slide-7" as last_played and "active" as scheduler_mode.
    player_.reading.playing = {"Lobby", "Channel 1", "Welcome", "slide-7", "scheduler", "active", "none"};
    player_.reading.infobarVisible = true;
    player_.reading.screensWidth = 3840;
    player_.reading.screensHeight = 1080;
    player_.reading.microphones = {{"USB Mic", "mic-1"}};
    player_.reading.location = GeoPosition{52.52, 13.405};
    WifiInterfaceInfo wifi;
    wifi.interfaceName = "wlan0";
    // The byte is no valid UTF-8, which JSON text must be. It is expected as the replacement
    // character U+FFFD, the bytes EF BF BD.
    wifi.ssid = std::string("Caf\xe9 Net");  // Latin-1 bytes, not UTF-8
    wifi.bssid = "aa:bb:cc:dd:ee:ff";
    wifi.flags = 1;
    wifi.rsnFlags = 0x188;
    // Channel 36 of the 5 GHz band: (5180 - 5000) / 5.
    wifi.frequencyMHz = 5180;
    wifi.bitrateMbps = 433.3;
    network_.info = NetworkServiceInfo{{}, {wifi}};
  }

  // The sources are made new on each call, but they point to the fixture's player and network
  // service. Changes to those reach a handler that already exists, and the fixture has to outlive
  // the handler.
  MonitoringSources sources() {
    MonitoringSources s;
    s.root = SystemRoot(machine_.path());
    s.player = &player_;
    s.networkServices = &network_;
    // The Bluetooth port is listed to be dropped: the payload names only /dev/ttyUSB0.
    s.serialPorts = [] { return std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyBluetooth"}; };
    s.hardwareVolume = [] { return std::optional<float>(40.0f); };
    // Answers for one variable alone, so the proxy settings of the machine running the test have
    // no effect. The payload's proxy_host is the bare name, without scheme and port. The return
    // type is spelled out because the two returns differ in type.
    s.environment = [](const char* name) -> std::optional<std::string> {
      if (std::string(name) == "http_proxy") return "http://proxy.lan:3128";
      return std::nullopt;
    };
    s.versionFile = home_ / "version.json";
    s.vpnOutputFile = home_ / "vpn.out";
    return s;
  }

  TempDir home_;
  TempDir machine_;
  // Must stay below home_: members are built in the order of their declaration, and this one needs
  // the path. They go in reverse order, so the variable is restored before the directory is
  // removed.
  ScopedEnv env_{"OBLANTO_HOME", home_.path().string()};
  ScopedEnv managed_{"OBLANTO_MANAGED_CONFIG", (home_ / "managed.json").string()};
  ManualClock clock_{TimePoint{std::chrono::milliseconds(1797415200123)}};
  HBCloudMonitoringHelper sessions_{clock_};
  PayloadStore store_;
  FakePlayer player_;
  FakeNetworkManager network_;
};

// The JSON types a key may have on the wire. `number` takes whole and fractional values, `integer`
// whole ones only.
enum class Wire { text, integer, number, boolean, object, list, textOrNull };

// A whole number passes as `number` as well, since is_number() is true for both kinds. That suits
// values such as the memory sizes, which may come out either way.
bool hasType(const json& v, Wire w) {
  switch (w) {
    case Wire::text: return v.is_string();
    case Wire::integer: return v.is_number_integer();
    case Wire::number: return v.is_number();
    case Wire::boolean: return v.is_boolean();
    case Wire::object: return v.is_object();
    case Wire::list: return v.is_array();
    case Wire::textOrNull: return v.is_string() || v.is_null();
  }
  // Not reached for the values listed; it gives the function a result on every path.
  return false;
}

// The keys of the monitoring section and their wire types (the version entries and the
// dictionaries' keys are checked on their own).
const std::vector<std::pair<const char*, Wire>> kKeys = {
    {"playing_program", Wire::text}, {"playing_channel", Wire::text}, {"playing_slide", Wire::text},
    {"playing_mode", Wire::text}, {"scheduler_mode", Wire::text}, {"playing_syncmode", Wire::text},
    {"last_played", Wire::text}, {"device_name", Wire::text}, {"device_type", Wire::text}, {"device_id", Wire::text},
    {"machine_name", Wire::text}, {"machine_model", Wire::text}, {"serial_number", Wire::text},
    {"os_version", Wire::text}, {"os_name", Wire::text}, {"os_build", Wire::text}, {"uptime", Wire::integer},
    {"runtime_player", Wire::number}, {"local_time", Wire::text}, {"timezone", Wire::text}, {"load", Wire::number},
    {"microphones", Wire::object}, {"cameras", Wire::object}, {"playerwindow_", Wire::object},
    {"cpu_sys", Wire::number}, {"cpu_user", Wire::number}, {"cpu_idle", Wire::number},
    {"memory_free", Wire::number}, {"memory_physical", Wire::number}, {"memory_inactive", Wire::number},
    {"memory_total", Wire::number}, {"memory_used", Wire::number}, {"memory_wired", Wire::number},
    {"network_0_ip4", Wire::text}, {"network_0_ip6", Wire::text}, {"mdm_host", Wire::text}, {"mdm_id", Wire::text},
    {"mdm_app_identifier", Wire::text}, {"startWithoutContent", Wire::boolean}, {"apn_devicetoken", Wire::text},
    {"geo_longitude", Wire::number}, {"geo_latitude", Wire::number}, {"player_bundle_identifier", Wire::text},
    {"player_api_version", Wire::text}, {"audiovolume", Wire::number}, {"menu_size", Wire::number},
    {"advancedLogging", Wire::boolean}, {"onScreenMenuEnabled", Wire::boolean},
    {"webservicesApiEnabled", Wire::boolean}, {"onWebsiteError", Wire::text}, {"swipeEnabled", Wire::boolean},
    {"infobar", Wire::boolean}, {"contentDrivenSchedule", Wire::boolean}, {"hasCommandProxy", Wire::textOrNull},
    {"isCommandProxy", Wire::boolean}, {"use_live_coordinates", Wire::boolean}, {"playOnStart", Wire::text},
    {"homeKitEnabled", Wire::boolean}, {"monitoring_enabled", Wire::boolean}, {"monitoring_until", Wire::number},
    {"thermal_state", Wire::integer}, {"login", Wire::text},
    // the machine's own
    {"board_id", Wire::text}, {"hardwarevolume", Wire::number}, {"serialports", Wire::list}, {"cpu_type", Wire::text},
    {"cpu_cores", Wire::text}, {"cpu_mhz", Wire::text}, {"dns_servers", Wire::list}, {"vpn_0_name", Wire::text},
    {"vpn_0_ip", Wire::text}, {"memory_player", Wire::number}, {"memory_swap", Wire::number},
    {"memory_swap_avail", Wire::number}, {"memory_swap_total", Wire::number}, {"airserverEnabled", Wire::boolean},
};

// Goes through a whole reporting cycle with one handler: a full section, a heartbeat recorded as
// sent, changes to the machine, then a payload with the changes alone.
TEST_F(LinuxMonitoring, FirstSectionHoldsEveryKeyWithItsTypeThenADelta) {
  // Without this setting the position is left out, and the two geo keys of the table would be
  // missing.
  put(home_.path(), "/config/settings.json", R"({"activateGeolocation": true})");
  HBMonitoringHandlerLinux handler(clock_, sessions_, sources(), store_);
  const json first = handler.getPayload();
  for (const auto& [key, wire] : kKeys) {
    // Must be an ASSERT: `first` is const, and reading a missing key of a const json with [] is
    // undefined, so the test has to stop here.
    ASSERT_TRUE(first.contains(key)) << key;
    EXPECT_TRUE(hasType(first[key], wire)) << key << " = " << first[key];
  }
  // The manual clock's time in milliseconds, taken over unchanged.
  EXPECT_EQ(first["timenow"], 1797415200123);
  // There is nothing to tell before the first recordHeartbeat(); the delta below has the key.
  EXPECT_FALSE(first.contains("last_heartbeat_size"));
  // What plays and what the player shows.
  EXPECT_EQ(first["playing_program"], "Lobby");
  EXPECT_EQ(first["last_played"], "slide-7");
  EXPECT_EQ(first["scheduler_mode"], "active");
  EXPECT_EQ(first["infobar"], true);
  EXPECT_EQ(first["playerwindow_"], json({{"max_width", 3840}, {"max_height", 1080}}));
  // Each device name maps to a list of ids, which leaves room for several devices of the same
  // name.
  EXPECT_EQ(first["microphones"], json({{"USB Mic", {"mic-1"}}}));
  EXPECT_EQ(first["apn_devicetoken"], "ab12");
  EXPECT_EQ(first["geo_latitude"], 52.52);
  // The machine.
  EXPECT_EQ(first["device_type"], "linux_player");
  // From PRETTY_HOSTNAME in machine-info, whereas machine_name and machine_model both come from
  // the product name of the DMI data.
  EXPECT_EQ(first["device_name"], "Lobby screen");
  EXPECT_EQ(first["machine_name"], "OptiPlex 7090");
  EXPECT_EQ(first["machine_model"], "OptiPlex 7090");
  EXPECT_EQ(first["board_id"], "0K6CP8");
  EXPECT_EQ(first["os_name"], "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(first["os_version"], "12");
  EXPECT_EQ(first["os_build"], "6.1.0-18-amd64");
  EXPECT_EQ(first["uptime"], 3725000);
  EXPECT_EQ(first["load"], 0.52);
  EXPECT_EQ(first["cpu_sys"], 0.0);  // no period yet
  EXPECT_EQ(first["cpu_mhz"], "4800");
  EXPECT_EQ(first["memory_physical"], 8192);
  EXPECT_EQ(first["memory_wired"], 96);
  EXPECT_EQ(first["memory_player"], 150);
  EXPECT_EQ(first["memory_swap_total"], 1024);
  EXPECT_EQ(first["memory_swap"], 512);
  EXPECT_EQ(first["thermal_state"], 2);
  // The sensor labelled "Package id 0" gets a fixed key of its own. "Core 0" goes by chip and
  // label, with the space turned into an underscore.
  EXPECT_EQ(first["temp_CPU_0_DIE"], 42);
  EXPECT_EQ(first["temp_coretemp_Core_0"], 39);
  EXPECT_EQ(first["volume_0_name"], "/");
  EXPECT_EQ(first["volume_0_type"], "ext4");
  EXPECT_EQ(first["volume_0_model"], "Samsung SSD 870");
  EXPECT_TRUE(first["volume_0_total"].is_number());
  EXPECT_TRUE(first["volume_0_used"].is_number_integer());
  EXPECT_EQ(first["dns_servers"], json({"192.168.1.1", "9.9.9.9"}));  // behind the resolved stub
  EXPECT_EQ(first["proxy_host"], "proxy.lan");
  EXPECT_EQ(first["serialports"], json({"/dev/ttyUSB0"}));
  EXPECT_EQ(first["hardwarevolume"], 40.0);
  EXPECT_EQ(first["vpn_0_name"], "");  // no VPN running
  EXPECT_EQ(first["wifi_0_name"], "wlan0");
  EXPECT_EQ(first["wifi_0_ssid"], "Caf\xef\xbf\xbd Net");
  EXPECT_EQ(first["wifi_0_security"], "WPA2Personal");
  EXPECT_EQ(first["wifi_0_channel"], 36);
  EXPECT_EQ(first["wifi_0_channel_band"], "5Ghz");
  EXPECT_EQ(first["wifi_0_rssi"], -54);
  EXPECT_EQ(first["wifi_0_noise"], -90);
  EXPECT_EQ(first["wifi_0_tx"], 433.3);
  EXPECT_EQ(first["wifi_0_phy"], "None");  // no link told by the machine
  EXPECT_EQ(first["player_version"], "1.2.3");
  EXPECT_EQ(first["player_build"], "abc1234");
  EXPECT_TRUE(first["mdm_id"].is_string());
  // Two pairs of keys carry one value each: device_id repeats mdm_id, and login repeats
  // serial_number.
  EXPECT_EQ(first["device_id"], first["mdm_id"]);
  EXPECT_EQ(first["login"], first["serial_number"]);
  // The whole section serialises.
  EXPECT_NO_THROW(first.dump());

  // A verified heartbeat, then a refresh where some things changed.
  handler.recordHeartbeat(2048, 0.2);
  // Sets the point from which changes count. With delta mode switched on after it, the next
  // payload holds what has changed since and leaves out the rest.
  handler.resetChangedValues();
  store_.setDeltaMode(true);
  clock_.advance(30s);
  // cpu0 gains 60 user, 20 system and 20 idle ticks, cpu1 gains 100 idle ones. That is 60 and 0
  // percent user time, 30 over both. The line of totals is gone, so the figures can come from the
  // processors' lines alone.
  put(machine_.path(), "/proc/stat", "cpu0 160 0 120 820 0 0 0 0\ncpu1 100 0 100 900 0 0 0 0\n");
  std::filesystem::remove(machine_.path() / "sys/class/hwmon/hwmon0/temp2_input");
  player_.reading.playing.slide = "Menu";
  network_.info->wifi.clear();
  const json delta = handler.getPayload();
  EXPECT_EQ(delta["last_heartbeat_size"], 2048);
  EXPECT_EQ(delta["playing_slide"], "Menu");
  EXPECT_NEAR(delta["cpu_user"].get<double>(), 30.0, 0.01);
  // In a delta a missing key means "unchanged", so a value that has gone must be sent as empty
  // text. The same holds for the Wi-Fi name below.
  EXPECT_EQ(delta["temp_coretemp_Core_0"], "");  // the sensor went away
  EXPECT_EQ(delta["wifi_0_name"], "");
  EXPECT_TRUE(delta.contains("runtime_player"));
  // These were read again and came out the same, so they must not be sent a second time.
  for (const char* unchanged : {"os_name", "memory_physical", "board_id", "dns_servers", "playing_program", "network_0_ip4",
                                "volume_0_total", "player_version", "cpu_cores"})
    EXPECT_FALSE(delta.contains(unchanged)) << unchanged;
}

// A clock rate that cannot be read this time (cpufreq going away with its driver) is not news.
TEST_F(LinuxMonitoring, TheClockRateKeepsItsLastValueWhenAReadFails) {
  // The same handler and store serve all the steps; the last good rate has to outlive the reads
  // that fail.
  HBMonitoringHandlerLinux handler(clock_, sessions_, sources(), store_);
  EXPECT_EQ(handler.getPayload()["cpu_mhz"], "4800");
  std::filesystem::remove_all(machine_.path() / "sys/devices/system/cpu/cpu0/cpufreq");
  // Still a full payload: the key is there with the old rate, not empty.
  EXPECT_EQ(handler.getPayload()["cpu_mhz"], "4800");
  // Needed before delta mode, so that the 4800 already given does not count as a change still to
  // be told.
  handler.resetChangedValues();
  store_.setDeltaMode(true);
  EXPECT_FALSE(handler.getPayload().contains("cpu_mhz"));
  // A readable rate that differs is news again, in MHz as before: 3600000 kHz is "3600".
  put(machine_.path(), "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3600000\n");
  EXPECT_EQ(handler.getPayload()["cpu_mhz"], "3600");
}

// An empty root and no player, network service or callbacks. Measurements that cannot be read have
// no key at all, while some basic keys stay with an empty text or 0, so a missing file must not be
// confused with a measured zero.
TEST_F(LinuxMonitoring, ABareMachineLeavesWhatItCannotTell) {
  TempDir bare;
  MonitoringSources s;
  s.root = SystemRoot(bare.path());
  s.versionFile = bare / "missing.json";
  s.vpnOutputFile = bare / "vpn.out";
  // The VPN is said to run but its output file does not exist, so the VPN keys must come out empty
  // rather than fail.
  put(home_.path(), "/config/settings.json", R"({"playerVpnIsRunning": true})");
  HBMonitoringHandlerLinux handler(clock_, sessions_, s, store_);
  json payload;
  ASSERT_NO_THROW(payload = handler.getPayload());
  for (const char* absent : {"cpu_sys", "memory_physical", "memory_swap", "memory_player", "geo_latitude",
                             "player_version", "wifi_0_name", "temp_CPU_0_DIE", "dns_servers", "volume_0_name",
                             "board_id"})
    EXPECT_FALSE(payload.contains(absent)) << absent;
  EXPECT_EQ(payload["machine_name"], "");
  EXPECT_EQ(payload["cpu_mhz"], "");
  EXPECT_EQ(payload["thermal_state"], 0);
  EXPECT_EQ(payload["uptime"], 0);
  // The fallback name when there is no os-release.
  EXPECT_EQ(payload["os_name"], "Linux");
  EXPECT_EQ(payload["playing_program"], "");
  EXPECT_EQ(payload["scheduler_mode"], "inactive");
  EXPECT_EQ(payload["playerwindow_"], json({{"max_width", 0}, {"max_height", 0}}));
  EXPECT_EQ(payload["vpn_0_name"], "");
  EXPECT_EQ(payload["mdm_id"].is_string(), true);

  // Broken files give the same, and a later good read fills the keys.
  put(bare.path(), "/proc/stat", "cpu0 a b c d\n");
  // The broken files are given to the same handler, so this also shows that a failed read does not
  // get in the way of the good one at the end.
  put(bare.path(), "/proc/meminfo", "\xff\xfe garbage\n");
  put(bare.path(), "/proc/uptime", "not a number\n");
  put(bare.path(), "/sys/class/hwmon/hwmon0/name", "coretemp\n");
  put(bare.path(), "/sys/class/hwmon/hwmon0/temp1_input", "hot\n");
  // C3 announces a second byte that 28 cannot be, so this is no UTF-8. The machine's name then is
  // empty, unlike the network's name, where the bad byte alone is replaced.
  put(bare.path(), "/sys/class/dmi/id/product_name", "\xc3\x28\n");
  ASSERT_NO_THROW(payload = handler.getPayload());
  EXPECT_FALSE(payload.contains("cpu_sys"));
  EXPECT_FALSE(payload.contains("memory_physical"));
  EXPECT_EQ(payload["machine_name"], "");
  put(bare.path(), "/proc/meminfo", "MemTotal: 1048576 kB\n");
  // 1048576 kB are 1024 MiB. The key comes back with the first good read, without a new handler.
  EXPECT_EQ(handler.getPayload()["memory_physical"], 1024);
}

// The link's PHY mode and channel width, as nl80211 tells them; the width only with a channel.
// An interface without a link or an access point's security flags still names both, as mode 0.
TEST_F(LinuxMonitoring, TheWifiLinkGivesThePhyAndTheChannelWidth) {
  // The two numbers of a WifiLink are the mode and the width, and each row shows the names
  // expected for them: {5, 3} is "802.11ac" and "80Mhz". `channel` and `securityFlags` say whether
  // the network service knows the frequency and the access point's flags.
  struct Case {
    const char* name;
    std::optional<WifiLink> link;
    bool channel;
    bool securityFlags;
    const char* phy;
    const char* width;  // nullptr: no key
    const char* security;
  } cases[] = {
      {"a link", WifiLink{5, 3}, true, true, "802.11ac", "80Mhz", "WPA2Personal"},
      {"no channel", WifiLink{4, 2}, false, true, "802.11n", nullptr, "WPA2Personal"},
      {"no link", std::nullopt, true, true, "None", nullptr, "WPA2Personal"},
      {"a link without a mode", WifiLink{std::nullopt, std::nullopt}, true, true, "None", nullptr, "WPA2Personal"},
      {"no access point", std::nullopt, false, false, "None", nullptr, "None"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A reference into the fixture, which keeps its values from case to case; that is why all
    // three fields are set anew each time, the empty ones included.
    WifiInterfaceInfo& wifi = network_.info->wifi[0];
    wifi.frequencyMHz = c.channel ? std::optional<std::uint32_t>(5180) : std::nullopt;
    wifi.flags = c.securityFlags ? std::optional<std::uint32_t>(1) : std::nullopt;
    wifi.rsnFlags = c.securityFlags ? std::optional<std::uint32_t>(0x188) : std::nullopt;
    MonitoringSources s = sources();
    std::vector<std::string> asked;
    // Notes who was asked for. `asked` is captured by reference and declared before the handler,
    // so it is still there whenever the handler calls; the link is copied from the row.
    s.wifiLink = [&asked, link = c.link](const std::string& name) {
      asked.push_back(name);
      return link;
    };
    // A store for each case, so that a key put in for one case, such as the width, cannot show up
    // in the next.
    PayloadStore store;
    HBMonitoringHandlerLinux handler(clock_, sessions_, std::move(s), store);
    const json payload = handler.getPayload();
    // One payload asks for the link once, by the interface's name.
    EXPECT_EQ(asked, std::vector<std::string>{"wlan0"});
    EXPECT_EQ(payload["wifi_0_phy"], c.phy);
    EXPECT_EQ(payload["wifi_0_security"], c.security);
    EXPECT_EQ(payload.contains("wifi_0_channel"), c.channel);
    // nullptr cannot be compared as text; it means that the key must be absent, not empty.
    if (c.width) {
      EXPECT_EQ(payload["wifi_0_channel_width"], c.width);
    } else {
      EXPECT_FALSE(payload.contains("wifi_0_channel_width"));
    }
    // The bit rate comes from the network service and does not depend on the link or the channel.
    EXPECT_EQ(payload["wifi_0_tx"], 433.3);
  }
}

// The fake player does have a position, so its absence here is due to the setting alone.
TEST_F(LinuxMonitoring, NoPositionWhileTheSettingIsOff) {
  HBMonitoringHandlerLinux handler(clock_, sessions_, sources(), store_);
  const json payload = handler.getPayload();
  EXPECT_FALSE(payload.contains("geo_latitude"));
  EXPECT_FALSE(payload.contains("geo_longitude"));
  EXPECT_EQ(payload["use_live_coordinates"], false);
}

TEST_F(LinuxMonitoring, VpnAddressFromTheVpnProgramsOutput) {
  put(home_.path(), "/config/settings.json", R"({"playerVpnIsRunning": true})");
  put(home_.path(), "/vpn.out", "2026-12-17 net_addr_v4_add: 10.8.0.6/24 dev tun0\n");
  HBMonitoringHandlerLinux handler(clock_, sessions_, sources(), store_);
  const json payload = handler.getPayload();
  EXPECT_EQ(payload["vpn_0_name"], "tun0");
  EXPECT_EQ(payload["vpn_0_ip"], "10.8.0.6");
}

// What a shell command prints, line ends included. If it cannot be started the result is empty,
// which the callers check before they turn it into a number.
std::string run(const char* command) {
  std::string out;
  if (FILE* p = popen(command, "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    // Closes the pipe and waits for the command, so no child process is left behind.
    pclose(p);
  }
  return out;
}

// This machine, against the tools that read it independently.
TEST_F(LinuxMonitoring, ThisMachineAsFreeAndNprocTellIt) {
  // With default sources the handler reads the machine the test runs on.
  HBMonitoringHandlerLinux handler(clock_, sessions_, {}, store_);
  const json payload = handler.getPayload();
  const std::string free = run("free -b | awk '/^Mem:/ {print $2}'");
  ASSERT_FALSE(free.empty());
  // free gives bytes, and the payload whole MiB. Both sides have to round to the nearest in the
  // same way, or they would differ by one on some machines.
  EXPECT_EQ(payload["memory_physical"], std::llround(std::stod(free) / 1048576.0));
  const std::string nproc = run("nproc");
  ASSERT_FALSE(nproc.empty());
  // stoi stops at the line end that nproc prints; turning the number back into text gives the form
  // used in the payload.
  EXPECT_EQ(payload["cpu_cores"], std::to_string(std::stoi(nproc)));
  EXPECT_EQ(payload["cpu_type"], std::string(trimmed(run("uname -m"))));
}

}  // namespace
}  // namespace oblanto
