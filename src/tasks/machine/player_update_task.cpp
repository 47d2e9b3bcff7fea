// The "updateplayer" task: the new release is downloaded with its detached signature, checked
// against the publisher's key, unpacked into a fresh folder and staged; once the server has seen
// the success, the player switches to it and ends, and its unit starts the new release.
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/logging/log.h"
#include "base/logging/own_file.h"
#include "core/files/hb_file_management_helper.h"
#include "platform/archive/safe_archive_extract.h"
#include "platform/network/file_download.h"
#include "platform/update/detached_signature.h"
#include "platform/update/release_folders.h"
#include "platform/update/release_version.h"
#include "tasks/hb_task_handler.h"
#include "tasks/machine/linux_machine_control.h"
#include "tasks/machine/player_update_rules.h"
#include "tasks/model/task_records.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kNotValid = "Error while trying to update player, new app is not valid";
constexpr std::uint64_t kMaxArchiveBytes = 1ull << 30;
constexpr std::uint64_t kMaxUnpackedBytes = 2ull << 30;

// A release's version file and a signature are a few hundred bytes.
std::string readFile(const fs::path& path) { return readOwnFile(path, 64 * 1024).value_or(""); }

// The release's version when the unpacked folder is a player: "oblanto.app" holding the program
// bin/oblanto and share/oblanto/version.json with its version.
std::optional<std::string> releaseVersion(const fs::path& unpacked) {
  const auto app = unpacked / "oblanto.app";
  std::error_code ec;
  const auto program = fs::symlink_status(app / "bin" / "oblanto", ec);
  if (!fs::is_regular_file(program) || (program.permissions() & fs::perms::owner_exec) == fs::perms::none)
    return std::nullopt;
  const auto version = nlohmann::json::parse(readFile(app / "share" / "oblanto" / "version.json"), nullptr, false);
  if (!version.is_object() || !version.contains("version") || !version["version"].is_string()) return std::nullopt;
  const auto text = version["version"].get<std::string>();
  if (!ReleaseFolders::plainVersion(text) || !isReleaseVersion(text)) return std::nullopt;
  return text;
}

}  // namespace

void LinuxMachineControl::updatePlayer(const Task& record, HBTaskHandler::StatusReporter& handler) {
  const auto& task = static_cast<const UpdatePlayerTask&>(record);
  const auto tmp = HBFileManagementHelper::tmpFilesDirectory();
  const std::string url = task.definition.baseUrl + "/oblanto.app.tbz";
  if (!tmp)
    return handler.reportTaskStatus(task, "Failed to update player: could not get tmpFiles directory", kTaskFailed);
  const fs::path archive = *tmp / "oblanto.tbz";
  const fs::path signatureFile = *tmp / "oblanto.tbz.sig";
  // A release made current that the player's unit would not start is no update: the old player
  // would come back, and the task would have said otherwise.
  if (const auto wontStart = releaseStartRefusal()) {
    LOG_ERROR("update refused: {}", *wontStart);
    return handler.reportTaskStatus(
        task, "Error while trying to update player, the new release would not start: " + *wontStart, kTaskFailed);
  }

  UpdatePlayerTask progress = task;
  std::optional<std::int64_t> reported;
  const auto outcome = downloadToFile(url, archive, 60s, kMaxArchiveBytes, [&](double fraction) {
    const auto percent = updatePercent(fraction);
    if (percent == reported) return;  // one report per whole percent
    reported = percent;
    progress.percent = static_cast<double>(percent);
    handler.reportTaskStatus(progress, "Download in progress...", kTaskOpen);
  });
  // Only a whole answer of status 200 is a release; any other status says so.
  if (outcome.status && *outcome.status != 200)
    return handler.reportTaskStatus(
        progress, "Download failed: the server answered with status " + std::to_string(*outcome.status), kTaskFailed);
  if (outcome.error || !outcome.status)
    return handler.reportTaskStatus(progress, "Download failed: " + outcome.error.value_or("no answer"), kTaskFailed);

  // Nothing is unpacked before the publisher's signature over the archive holds.
  const auto signature = downloadToFile(url + ".sig", signatureFile, 60s, 64 * 1024);
  std::optional<std::string> refused;
  const auto key = env_.publisherKey();
  if (signature.error || signature.status != 200) {
    refused = "no signature at " + url + ".sig";
  } else if (!key) {
    refused = "no publisher key is installed";
  } else {
    refused = refuseDetachedSignature(archive, readFile(signatureFile), *key);
  }
  if (refused) {
    LOG_ERROR("update refused: {}", *refused);
    return handler.reportTaskStatus(progress, kNotValid, kTaskFailed);
  }

  const auto partial = env_.releases->makePartialFolder();
  if (!partial)
    return handler.reportTaskStatus(progress, "Error while trying to update player, no room to unpack", kTaskFailed);
  refused = extractArchiveSafely(archive, *partial, {kMaxUnpackedBytes, 0644, 0755, 0755});
  std::optional<std::string> version;
  if (!refused) {
    version = releaseVersion(*partial);
    if (!version) refused = "the archive holds no player";
  }
  // Signed, but not newer than the running release: an older one is a way back to a release with
  // faults mended since, the same one a restart for nothing.
  if (!refused && (env_.runningVersion.empty() || compareReleaseVersions(*version, env_.runningVersion) <= 0)) {
    std::error_code ec;
    fs::remove_all(*partial, ec);
    const std::string why = env_.runningVersion.empty()
                                ? "the running release's version is unknown"
                                : "release " + *version + " is not newer than the running " + env_.runningVersion;
    LOG_ERROR("update refused: {}", why);
    return handler.reportTaskStatus(progress, "Error while trying to update player, " + why, kTaskFailed);
  }
  if (!refused) {
    // The release folder is the inner "oblanto.app"; the rest of the partial folder goes.
    const auto app = partial->string() + ".app";
    std::error_code ec;
    fs::rename(*partial / "oblanto.app", app, ec);
    fs::remove_all(*partial, ec);
    if (auto failure = env_.releases->stage(app, *version)) {
      fs::remove_all(app, ec);
      LOG_ERROR("Error trying to unpack player: {}", *failure);
      return handler.reportTaskStatus(progress, "Error while trying to update player, " + *failure, kTaskFailed);
    }
  } else {
    std::error_code ec;
    fs::remove_all(*partial, ec);
    LOG_ERROR("update refused: {}", *refused);
    return handler.reportTaskStatus(progress, kNotValid, kTaskFailed);
  }
  LOG_INFO("release {} is ready and starts once the server has seen the update", *version);
  handler.reportTaskStatus(progress, "installed new player successfully", kTaskDone);
}

std::optional<std::string> LinuxMachineControl::releaseStartRefusal() const {
  if (!env_.releaseStartRefusal) return std::string("how the player's unit starts it is unknown");
  return env_.releaseStartRefusal();
}

void LinuxMachineControl::switchToUpdatedPlayer(const Task& task) {
  // Only an update that succeeded has a release waiting; nothing is downloaded again.
  if (task.taskdone != kTaskDone) return;
  // Changed since: ending now would start the old player again.
  if (const auto wontStart = releaseStartRefusal()) {
    LOG_ERROR("the new release is not made current, it would not start: {}", *wontStart);
    return;
  }
  if (auto failure = env_.releases->switchToNext()) {
    LOG_ERROR("the new release could not be made current: {}", *failure);
    return;
  }
  LOG_INFO("the player ends to start its new release");
  if (env_.restartPlayer) env_.restartPlayer();
}

}  // namespace oblanto
