// The "vpnconfig" task: the OpenVPN configuration archive, unpacked safely into the "VPN" folder.
#include <sys/stat.h>

#include "base/file_text.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "core/files/hb_file_management_helper.h"
#include "platform/archive/safe_archive_extract.h"
#include "tasks/hb_task_handler.h"
#include "tasks/machine/hb_vpn_helper.h"
#include "tasks/machine/linux_machine_control.h"
#include "tasks/machine/vpn_folder.h"
#include "tasks/management_requester.h"
#include "tasks/model/openvpn_config_check.h"

namespace oblanto {
namespace {

using Files = HBFileManagementHelper;
namespace fs = std::filesystem;

// A file of the unpacked tree, never through a link.
std::optional<std::string> readInside(const fs::path& folder, const std::string& path) {
  std::error_code ec;
  const auto file = folder / path;
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
  // A configuration and the keys and certificates it names are a few kilobytes each.
  return readFileText(file, 16 * 1024 * 1024);
}

// The first configuration in the unpacked tree that root's openvpn must not read, or none. The
// one the unit uses (<serial>/<serial>.ovpn) must be whole: every file it names is in the
// archive. Root checks its own copy again before the unit reads it.
std::optional<std::string> refuseConfigurations(const fs::path& folder, const std::optional<fs::path>& used) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const auto extension = it->path().extension().string();
    if (!it->is_regular_file() || (extension != ".ovpn" && extension != ".conf")) continue;
    const fs::path own = it->path().parent_path();
    const auto relative = fs::relative(it->path(), folder);
    const auto check = checkOpenVpnConfiguration(it->path().filename().string(),
                                                 [&own](const std::string& path) { return readInside(own, path); });
    if (check.refusal) return relative.string() + ", " + *check.refusal;
    if (!used || relative != *used) continue;
    for (const auto& file : check.files)
      if (!readInside(own, file)) return relative.string() + " names " + file + ", which the archive does not hold";
  }
  return std::nullopt;
}

}  // namespace

void LinuxMachineControl::vpnConfig(const Task& task, const RequestOutcome& answer,
                                    HBTaskHandler::StatusReporter& handler) {
  if (answer.error || answer.status != 200 || answer.body.empty())
    return handler.reportTaskStatus(task, "Error updating VPN config: could not read data", kTaskFailed);
  const auto support = Files::applicationSupportDirectory();
  const auto tmp = Files::directory(Files::tmpFilesFolder, support);
  const auto archive = Files::createFile("vpnconfig.tgz", tmp);
  // The VPN folder holds the client's private keys: the player's alone.
  const auto vpn = Files::directory(Files::vpnFolder, support);
  if (!tmp || !archive || !vpn)
    return handler.reportTaskStatus(task, "Error updating VPN config: could not find config file", kTaskFailed);
  ::chmod(vpn->c_str(), 0700);
  if (!Files::write(answer.body, *archive, 0600))
    return handler.reportTaskStatus(task, "Error updating VPN config: could not write config file", kTaskFailed);

  // The sudo rules the VPN's start needs. A failed update fails the task unless rules that
  // allow the VPN commands are in place already.
  std::optional<std::string> sudoers;
  try {
    sudoers = runUpdateSudoersScript(Files::updateSudoersScript(), env_.getPassword(task));
  } catch (const std::exception& error) {
    sudoers = error.what();
  }
  if (sudoers) {
    LOG_ERROR("Could not update Sudoers: {}", *sudoers);
    if (env_.vpn == nullptr || !env_.vpn->sudoAllowsItsCommands())
      return handler.reportTaskStatus(task, "Error updating VPN config: could not update Sudoers: " + *sudoers,
                                      kTaskFailed);
  }

  // A fresh folder beside the VPN folder, renamed into it only once everything was checked.
  const auto unpacked = *vpn / (".incoming-" + task.uuid);
  std::error_code ec;
  fs::remove_all(unpacked, ec);
  std::optional<std::string> refused = extractArchiveSafely(*archive, unpacked, {16ull << 20, 0600, 0700, 0});
  std::optional<fs::path> used;
  if (env_.vpn != nullptr)
    if (const auto config = env_.vpn->configurationFile()) used = fs::relative(*config, *vpn);
  if (!refused) refused = refuseConfigurations(unpacked, used);
  if (!refused) refused = moveIntoVpnFolder(unpacked, *vpn);
  fs::remove_all(unpacked, ec);
  if (refused) {
    LOG_ERROR("VPN configuration refused: {}", *refused);
    return handler.reportTaskStatus(task, "Error updating VPN config: " + *refused, kTaskFailed);
  }
  // The old output is root's now: the install script clears it when it copies a new configuration.
  settings::playerHasVpnConfiguration.set(true);
  handler.reportTaskStatus(task, "Successfully updated VPN config", kTaskDone);
}

}  // namespace oblanto
