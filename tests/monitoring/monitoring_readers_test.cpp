// The parsing of what the machine's files report, on small texts as the kernel writes them.
#include <gtest/gtest.h>

#include "monitoring/model/cpu_load.h"
#include "monitoring/model/device_lists.h"
#include "monitoring/model/machine_sensors.h"
#include "monitoring/model/memory_state.h"
#include "monitoring/model/mount_table.h"
#include "monitoring/model/os_release.h"
#include "monitoring/model/proxy_environment.h"
#include "monitoring/model/resolv_conf.h"
#include "monitoring/model/version_info.h"
#include "monitoring/model/vpn_output.h"
#include "monitoring/model/wifi_names.h"

namespace oblanto {
namespace {

using nlohmann::json;

TEST(CpuLoad, PercentagesOfTheTicksBetweenTwoSamples) {
  const auto first = parseProcStat(
      "cpu  200 0 200 1600 0 0 0 0 0 0\n"
      "cpu0 100 0 100 800 0 0 0 0 0 0\n"
      "cpu1 100 0 100 800 0 0 0 0 0 0\n"
      "intr 1 2 3\n");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 2u);  // the summary line is not a processor
  // First sample: no period yet.
  const CpuUsage none = cpuUsage(std::nullopt, *first);
  EXPECT_EQ(none.user, 0);
  EXPECT_EQ(none.idle, 0);

  struct Case {
    const char* name;
    const char* next;
    float user, system, idle;
  };
  const std::vector<Case> cases = {
      // user 60+20, system 10+10 (system + irq + softirq), idle 20+70 (idle + iowait), nice 10
      {"two processors", "cpu0 160 10 110 820 0 0 0 0\ncpu1 120 0 105 860 10 5 0 0\n", 80 / 2.0f, 20 / 2.0f, 90 / 2.0f},
      {"a processor added", "cpu0 150 0 100 850 0 0 0 0\ncpu1 150 0 100 850 0 0 0 0\ncpu2 5000 0 0 0 0 0 0 0\n", 50, 0, 50},
      {"a processor gone", "cpu0 150 0 150 900 0 0 0 0\n", 25, 25, 50},
      {"a counter went back", "cpu0 50 0 100 900 0 0 0 0\ncpu1 100 0 100 900 0 0 0 0\n", 0, 0, 100},
      {"nothing happened", "cpu0 100 0 100 800 0 0 0 0\ncpu1 100 0 100 800 0 0 0 0\n", 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto next = parseProcStat(c.next);
    ASSERT_TRUE(next) << c.name;
    const CpuUsage u = cpuUsage(first, *next);
    EXPECT_NEAR(u.user, c.user, 0.01) << c.name;
    EXPECT_NEAR(u.system, c.system, 0.01) << c.name;
    EXPECT_NEAR(u.idle, c.idle, 0.01) << c.name;
  }
  EXPECT_FALSE(parseProcStat(""));
  EXPECT_FALSE(parseProcStat("cpu0 x y z w\n\xff\xfe"));
}

TEST(MemoryState, MeminfoInMiBWithTheUnpageableAsWired) {
  const auto m = parseMeminfo(
      "MemTotal:        8388608 kB\n"
      "MemFree:         1048576 kB\n"
      "Active:          2097152 kB\n"
      "Inactive:        1048576 kB\n"
      "Unevictable:       65536 kB\n"
      "SUnreclaim:        65536 kB\n"
      "KernelStack:       16384 kB\n"
      "PageTables:        49152 kB\n"
      "SwapTotal:       2097152 kB\n"
      "SwapFree:        1572864 kB\n"
      "HugePages_Total:       0\n");
  ASSERT_TRUE(m);
  const MemoryState s = memoryState(*m);
  EXPECT_EQ(s.physical, 8192);
  EXPECT_EQ(s.wired, 192);
  EXPECT_EQ(s.free, 2048);
  EXPECT_EQ(s.used, 2048 + 192);
  EXPECT_EQ(s.total, 1024 + 2048 + 1024 + 192);
  EXPECT_EQ(s.inactive, 1024);
  const auto swap = swapUsage(*m);
  ASSERT_TRUE(swap);
  EXPECT_DOUBLE_EQ(swap->total, 2048);
  EXPECT_DOUBLE_EQ(swap->available, 1536);
  EXPECT_DOUBLE_EQ(swap->used, 512);

  EXPECT_FALSE(parseMeminfo("MemFree: 1 kB\n"));  // no total: not a meminfo
  EXPECT_FALSE(swapUsage(*parseMeminfo("MemTotal: 4 kB\n")));
  EXPECT_EQ(residentMemory("Name:\toblanto\nVmRSS:\t  204800 kB\n"), 200.0);
  EXPECT_FALSE(residentMemory("Name:\toblanto\n"));
}

TEST(OsRelease, QuotedAndPlainValues) {
  auto f = parseOsRelease(
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n# comment\nNAME='Debian'\nVERSION_ID=\"12\"\nID=debian\n"
      "X=\"a \\\"b\\\"\"\nbroken line\n");
  EXPECT_EQ(f["PRETTY_NAME"], "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(f["NAME"], "Debian");
  EXPECT_EQ(f["VERSION_ID"], "12");
  EXPECT_EQ(f["ID"], "debian");
  EXPECT_EQ(f["X"], "a \"b\"");
}

TEST(MachineSensors, KeysFromSensorNamesAndThePackageSensor) {
  EXPECT_EQ(temperatureKey("SOC MTR Temp Sensor0"), "temp_SOC_MTR_Temp_Sensor0");
  EXPECT_EQ(temperatureKey("a  b"), temperatureKey("a b"));
  EXPECT_EQ(temperatureKey(std::string("x\0y", 3)), "temp_xy");
  EXPECT_EQ(temperatureKey("a _b"), "temp_a_b");

  struct Case {
    const char* name;
    std::vector<TemperatureSensor> sensors;
    std::optional<double> die;
  };
  const std::vector<Case> cases = {
      {"intel", {{"acpitz", "temp1", 27.8}, {"coretemp", "Core 0", 40.2}, {"coretemp", "Package id 0", 41.6}}, 42},
      {"amd", {{"k10temp", "Tctl", 55.4}}, 55},
      {"arm board", {{"cpu_thermal", "temp1", 48.5}}, 49},
      {"no package sensor", {{"nvme", "Composite", 33}}, std::nullopt},
      {"none", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto keys = temperatures(c.sensors);
    if (c.die) EXPECT_EQ(keys.at("temp_CPU_0_DIE"), *c.die) << c.name;
    else EXPECT_FALSE(keys.contains("temp_CPU_0_DIE")) << c.name;
    EXPECT_EQ(keys.size(), c.sensors.size() + (c.die ? 1 : 0)) << c.name;
  }
  EXPECT_EQ(temperatures({{"coretemp", "Package id 0", 41.6}}).at("temp_coretemp_Package_id_0"), 42);

  const std::vector<std::pair<std::string, std::int64_t>> trips = {
      {"active", 60000}, {"passive", 80000}, {"critical", 100000}};
  EXPECT_EQ(thermalState({}), 0);
  EXPECT_EQ(thermalState({{45000, trips}}), 0);
  EXPECT_EQ(thermalState({{65000, trips}}), 1);
  EXPECT_EQ(thermalState({{85000, trips}}), 2);
  EXPECT_EQ(thermalState({{45000, trips}, {101000, trips}}), 3);
  EXPECT_EQ(thermalState({{90000, {}}}), 0);
}

TEST(MountTable, DisksOnceWithoutLoopsAndPseudoFileSystems) {
  const auto volumes = parseMountInfo(
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "23 22 0:21 / /proc rw - proc proc rw\n"
      "24 22 8:2 / /media/usb\\040stick rw shared:5 master:1 - vfat /dev/sdb1 rw\n"
      "25 22 7:0 / /snap/core rw - squashfs /dev/loop0 ro\n"
      "26 22 8:1 /home /home rw - ext4 /dev/sda1 rw\n"
      "garbage\n");
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(volumes[0].mountPoint, "/");
  EXPECT_EQ(volumes[0].fileSystemType, "ext4");
  EXPECT_EQ(volumes[0].deviceNumber, "8:1");
  EXPECT_EQ(volumes[1].mountPoint, "/media/usb stick");
  EXPECT_EQ(volumes[1].source, "/dev/sdb1");
}

TEST(ResolvConf, NameServerLines) {
  struct Case {
    const char* text;
    std::vector<std::string> servers;
  };
  const std::vector<Case> cases = {
      {"nameserver 1.1.1.1\nnameserver 9.9.9.9\n", {"1.1.1.1", "9.9.9.9"}},
      {"# nameserver 8.8.8.8\n nameserver 8.8.4.4\nsearch lan\n", {}},
      {"nameserver  1.1.1.1\n", {""}},  // two blanks: an empty piece
      {"nameserver\n", {}},
      {"nameserver fe80::1%eth0 extra\n", {"fe80::1%eth0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(nameServers(c.text), c.servers) << c.text;
  EXPECT_TRUE(onlyResolvedStub({"127.0.0.53"}));
  EXPECT_FALSE(onlyResolvedStub({"127.0.0.53", "1.1.1.1"}));
}

TEST(VpnOutput, TheLinuxAddressLineThenTheIfconfigLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string iface, address, error;
  };
  const std::string filler(150, 'x');
  const std::vector<Case> cases = {
      {"linux", "2026 net_iface_up: set tun0 up\n2026 net_addr_v4_add: 10.8.0.6/24 dev tun0\n", "tun0", "10.8.0.6", ""},
      {"linux, the last line", "net_addr_v4_add: 10.8.0.6/24 dev tun0\nnet_addr_v4_add: 10.9.0.2/24 dev tun1\n", "tun1", "10.9.0.2", ""},
      {"ifconfig", filler + " /sbin/ifconfig utun3 10.8.0.2 10.8.0.1 mtu 1500 netmask", "utun3", "10.8.0.2", ""},
      {"ifconfig at the start", "/sbin/ifconfig utun1 10.1.0.2 10.1.0.1 mtu 1500", "utun1", "10.1.0.2", ""},
      {"no mtu", "nothing here", "", "", "VPN: could not find mtu string in vpn output file"},
      {"ifconfig too far", "/sbin/ifconfig utun1 10.1.0.2 " + filler + " mtu 1500", "", "",
       "VPN: could not find ifconfig string in vpn output file"},
      {"too few pieces", "/sbin/ifconfig mtu", "", "", "VPN info array has not enough entries"},
  };
  for (const auto& c : cases) {
    const VpnInfo info = vpnInfoFromOutput(c.text);
    EXPECT_EQ(info.name, c.iface) << c.name;
    EXPECT_EQ(info.address, c.address) << c.name;
    EXPECT_EQ(info.error, c.error) << c.name;
  }
}

TEST(ProxyEnvironment, ProxyKeysWithoutThePassword) {
  std::map<std::string, std::string> env = {{"http_proxy", "http://kiosk:secret@proxy.lan:3128/"},
                                            {"HTTPS_PROXY", "proxy.lan:3129"},
                                            {"no_proxy", "localhost, 127.0.0.1,,.lan"}};
  const auto lookup = [&](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  const json p = proxyConfiguration(lookup);
  EXPECT_EQ(p["HTTPEnable"], 1);
  EXPECT_EQ(p["HTTPProxy"], "proxy.lan");
  EXPECT_EQ(p["HTTPPort"], 3128);
  EXPECT_EQ(p["proxy_host"], "proxy.lan");
  EXPECT_EQ(p["proxy_port"], 3128);
  EXPECT_EQ(p["proxy_username"], "kiosk");
  EXPECT_EQ(p["HTTPSProxy"], "proxy.lan");
  EXPECT_EQ(p["HTTPSPort"], 3129);
  EXPECT_EQ(p["proxy_excluded"], json({"localhost", "127.0.0.1", ".lan"}));
  EXPECT_EQ(p.dump().find("secret"), std::string::npos);

  env.clear();
  const json none = proxyConfiguration(lookup);
  EXPECT_EQ(none, json({{"HTTPEnable", 0}, {"HTTPSEnable", 0}}));
  env = {{"http_proxy", "http://[fd00::1]:8080"}};
  EXPECT_EQ(proxyConfiguration(lookup)["HTTPProxy"], "fd00::1");
  env = {{"http_proxy", "http://:"}};
  EXPECT_EQ(proxyConfiguration(lookup)["HTTPEnable"], 0);
}

TEST(WifiNames, ModesChannelsAndSignals) {
  EXPECT_EQ(wifiSecurityName(0), "None");
  EXPECT_EQ(wifiSecurityName(4), "WPA2Personal");
  EXPECT_EQ(wifiSecurityName(10), "Enterprise");
  EXPECT_EQ(wifiSecurityName(11), "Unknown");
  EXPECT_EQ(wifiSecurityName(-1), "Unknown");
  EXPECT_EQ(wifiPhyName(5), "802.11ac");
  EXPECT_EQ(wifiPhyName(6), "Unknown");
  EXPECT_EQ(channelBandName(3), "Unknown");
  EXPECT_EQ(channelWidthName(4), "160Mhz");
  EXPECT_EQ(channelWidthName(0), "Unknown");

  struct Case {
    std::uint32_t flags, wpa, rsn;
    const char* name;
  };
  for (const auto& c : std::vector<Case>{{0, 0, 0, "None"},
                                         {1, 0, 0, "WEP"},
                                         {1, 0x188, 0, "WPAPersonal"},
                                         {1, 0x188, 0x188, "WPAPersonalMixed"},
                                         {1, 0, 0x188, "WPA2Personal"},
                                         {1, 0, 0x400, "Personal"},
                                         {1, 0x200, 0, "WPAEnterprise"},
                                         {1, 0x200, 0x200, "WPAEnterpriseMixed"},
                                         {1, 0, 0x200, "WPA2Enterprise"}})
    EXPECT_EQ(wifiSecurityName(wifiSecurityMode(c.flags, c.wpa, c.rsn)), c.name) << c.flags << " " << c.wpa << " " << c.rsn;

  EXPECT_EQ(channelOfFrequency(2412)->number, 1);
  EXPECT_EQ(channelOfFrequency(2484)->number, 14);
  EXPECT_EQ(channelOfFrequency(5180)->number, 36);
  EXPECT_EQ(channelOfFrequency(5180)->band, 2);
  EXPECT_EQ(channelOfFrequency(5955)->band, 3);
  EXPECT_FALSE(channelOfFrequency(900));

  const auto signals = parseProcNetWireless(
      "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
      " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n"
      " wlan0: 0000   56.  -54.  -256        0      0      0      0     21        0\n"
      "  wlp2s0: 0000   70.  -40.  -92.        0      0      0      0      0        0\n");
  ASSERT_EQ(signals.size(), 2u);
  EXPECT_EQ(signals.at("wlan0").rssi, -54);
  EXPECT_FALSE(signals.at("wlan0").noise);
  EXPECT_EQ(signals.at("wlp2s0").noise, -92);
}

TEST(VersionInfo, EntriesUnderPlayerKeys) {
  auto info = versionInfoFromJson(R"({"version": "1.4.2", "build": "abc"})");
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["player_version"], "1.4.2");
  EXPECT_EQ((*info)["player_build"], "abc");
  EXPECT_EQ(playerVersionOf(*info), "1.4.2");
  EXPECT_EQ(playerVersionOf(*versionInfoFromJson(R"({"version": 3})")), "N/A");
  EXPECT_FALSE(versionInfoFromJson("[1, 2]"));
  EXPECT_FALSE(versionInfoFromJson("{\"version\": "));
  EXPECT_FALSE(versionInfoFromJson("\xff\xfe"));
}

TEST(DeviceLists, GroupedCaptureDevicesAndSerialPorts) {
  EXPECT_EQ(groupedCaptureDevices({{"USB Mic", "a"}, {"Cam", "c"}, {"USB Mic", "b"}}),
            json({{"USB Mic", {"a", "b"}}, {"Cam", {"c"}}}));
  EXPECT_EQ(groupedCaptureDevices({}), json::object());
  EXPECT_EQ(reportedSerialPorts({"/dev/ttyUSB0", "/dev/rfcomm-BlueTooth0", "/dev/ttyWLAN1", "/dev/ttyS0"}),
            (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyS0"}));
}

}  // namespace
}  // namespace oblanto
