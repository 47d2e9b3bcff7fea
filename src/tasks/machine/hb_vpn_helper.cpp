/*
 * Renders the OpenVPN unit, has a root script install or update it through sudo, and starts and
 * stops it. startVpn drives the path: prepareUnit checks the folders and the configuration and
 * writes the unit into the temporary folder, the script is handed both files, and only then is the
 * unit started. The playerVpnIsRunning setting ties the two ends together, since stopVpn does
 * nothing unless startVpn has set it.
 */
#include "tasks/machine/hb_vpn_helper.h"

#include "base/atomic_file.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "core/files/hb_file_management_helper.h"
#include "platform/machine/service_units.h"
#include "platform/process/hb_process_helper.h"
#include "platform/process/tool_paths.h"
#include "tasks/model/openvpn_config_check.h"
#include "tasks/model/vpn_unit.h"

namespace oblanto {

std::optional<std::filesystem::path> HBVPNHelper::configurationFile() const {
  using Files = HBFileManagementHelper;
  const std::string serial = env_.serialNumber();
  // The serial becomes both a folder and a file name, so a slash in it would point to another
  // place than the one folder below the VPN folder.
  if (serial.find('/') != std::string::npos || !plainOpenVpnPath(serial)) return std::nullopt;
  const auto vpn = Files::directory(Files::vpnFolder, Files::applicationSupportDirectory());
  if (!vpn) return std::nullopt;
  return *vpn / serial / (serial + ".ovpn");
}

std::filesystem::path HBVPNHelper::prepareUnit() {
  using Files = HBFileManagementHelper;
  // Asked before configurationFile, which answers none for a missing folder as well; the error can
  // so name the directory instead of the file.
  if (!Files::directory(Files::vpnFolder, Files::applicationSupportDirectory())) throw PlistPrepError("VPN directory");
  const auto config = configurationFile();
  // With the error code, a path that cannot be examined counts as no regular file and ends in the
  // same PlistPrepError, not in a filesystem exception.
  std::error_code ec;
  if (!config || !std::filesystem::is_regular_file(*config, ec)) throw PlistPrepError("VPN config file");
  const auto tmp = Files::tmpFilesDirectory();
  if (!tmp) throw PlistPrepError("TMP files directory");
  const auto unit = renderVpnUnit(env_.unitPaths);
  if (!unit) throw std::runtime_error("the VPN unit's folders cannot be written into a unit");
  const auto file = *tmp / kVpnUnitName;
  if (auto failure = writeFileAtomically(file, *unit))
    throw std::runtime_error("could not write the VPN unit: " + failure->reason);
  return file;
}

void HBVPNHelper::startVpn() {
  const auto unit = prepareUnit();
  // Every start: root copies the configuration as it is now and checks the copy, which alone the
  // unit reads; the unit itself is replaced only when it differs.
  const bool installed = std::filesystem::exists(env_.installedUnit);
  const auto script = this->script(installed ? "updateOpenVPN" : "installOpenVPN");
  if (!script) throw PlistPrepError(installed ? "update openvpn script" : "install openvpn script");
  // With -n sudo fails instead of waiting for a password that nobody would type.
  HBProcessHelper::executeCommand(ToolPaths::path(Tool::sudo),
                                  {"-n", "--", "/bin/sh", script->string(), env_.installedUnit.string(), unit.string(),
                                   configurationFile()->string()});
  env_.units.start(kVpnUnitName);
  // Reached only when the start did not throw, so a failed start leaves the setting as it was.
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
  const auto config = configurationFile();
  if (!install || !tmp || !config) return false;
  const auto unit = *tmp / kVpnUnitName;
  // The same arguments in the same order as startVpn passes on a first install, because sudo rules
  // can match on arguments too.
  return ServiceUnits::sudoAllows("/bin/sh",
                                  {install->string(), env_.installedUnit.string(), unit.string(), config->string()}) &&
         ServiceUnits::sudoAllows("/usr/bin/systemctl", {"start", kVpnUnitName});
}

void HBVPNHelper::stopVpn() {
  // A VPN started outside the player is not the player's to stop.
  if (!settings::playerVpnIsRunning.get()) return;
  env_.units.stop(kVpnUnitName);
  // A stop that throws skips this line, so the setting stays true and a later stopVpn tries again.
  settings::playerVpnIsRunning.set(false);
}

}  // namespace oblanto
