#include "tasks/machine/hb_vpn_helper.h"

#include <fstream>

#include "base/atomic_file.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "core/files/hb_file_management_helper.h"
#include "platform/machine/service_units.h"
#include "platform/process/hb_process_helper.h"
#include "platform/process/tool_paths.h"
#include "tasks/model/vpn_unit.h"

namespace oblanto {
namespace {

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::filesystem::path HBVPNHelper::prepareUnit() {
  using Files = HBFileManagementHelper;
  const auto vpn = Files::directory(Files::vpnFolder, Files::applicationSupportDirectory());
  if (!vpn) throw PlistPrepError("VPN directory");
  const std::string serial = env_.serialNumber();
  const auto serialFolder = *vpn / serial;
  const std::string configName = serial + ".ovpn";
  std::error_code ec;
  if (serial.empty() || !std::filesystem::is_regular_file(serialFolder / configName, ec))
    throw PlistPrepError("VPN config file");
  const auto tmp = Files::tmpFilesDirectory();
  if (!tmp) throw PlistPrepError("TMP files directory");
  const auto out = Files::createFile("oblanto_vpn.out", tmp);
  if (!out) throw PlistPrepError("VPN Output File");
  const auto err = Files::createFile("oblanto_vpn.err", tmp);
  if (!err) throw PlistPrepError("VPN Error File");
  const auto unit = renderVpnUnit({serialFolder.string(), configName, out->string(), err->string()});
  if (!unit) throw std::runtime_error("the VPN paths cannot be written into a unit: " + serialFolder.string());
  const auto file = *tmp / kVpnUnitName;
  if (auto failure = writeFileAtomically(file, *unit))
    throw std::runtime_error("could not write the VPN unit: " + failure->reason);
  return file;
}

void HBVPNHelper::startVpn() {
  const auto unit = prepareUnit();
  if (readFile(unit) != readFile(env_.installedUnit)) {
    const bool installed = std::filesystem::exists(env_.installedUnit);
    const auto script = this->script(installed ? "updateOpenVPN" : "installOpenVPN");
    if (!script) throw PlistPrepError(installed ? "update openvpn script" : "install openvpn script");
    // The script is root's: it checks the unit is this player's form before it puts it in place.
    HBProcessHelper::executeCommand(ToolPaths::path(Tool::sudo), {"-n", "--", "/bin/sh", script->string(),
                                                                  env_.installedUnit.string(), unit.string()});
  }
  env_.units.start(kVpnUnitName);
  settings::playerVpnIsRunning.set(true);
}

std::optional<std::filesystem::path> HBVPNHelper::script(const std::string& name) const {
  if (!env_.scriptsFolder) return HBFileManagementHelper::scriptPath(name);
  const auto path = *env_.scriptsFolder / (name + ".sh");
  if (!std::filesystem::exists(path)) return std::nullopt;
  return path;
}

bool HBVPNHelper::sudoAllowsItsCommands() {
  const auto install = script("installOpenVPN");
  const auto tmp = HBFileManagementHelper::tmpFilesDirectory();
  if (!install || !tmp) return false;
  const auto unit = *tmp / kVpnUnitName;
  return ServiceUnits::sudoAllows("/bin/sh", {install->string(), env_.installedUnit.string(), unit.string()}) &&
         ServiceUnits::sudoAllows("/usr/bin/systemctl", {"start", kVpnUnitName});
}

void HBVPNHelper::stopVpn() {
  // A VPN started outside the player is not the player's to stop.
  if (!settings::playerVpnIsRunning.get()) return;
  env_.units.stop(kVpnUnitName);
  settings::playerVpnIsRunning.set(false);
}

}  // namespace oblanto
