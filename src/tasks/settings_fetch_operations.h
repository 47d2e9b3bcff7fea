#pragma once

#include <filesystem>

#include "base/serial_executor.h"
#include "tasks/management_requester.h"
#include "tasks/player_task_operations.h"

namespace oblanto {

// The tasks that fetch new settings from a URL with a signed request and apply the answer.
class SettingsFetchOperations : public PlayerTaskOperations {
 public:
  SettingsFetchOperations(HBTaskHandler& handler, PlayerTaskHooks hooks, ManagementRequester& requester,
                          std::filesystem::path settingsFolder)
      : PlayerTaskOperations(handler, std::move(hooks)), requester_(requester),
        settingsFolder_(std::move(settingsFolder)) {}

  using PlayerTaskOperations::visit;
  void visit(const UpdateCustomMetaTask& task) override;
  void visit(const UpdateAudioSettingsTask& task) override;
  void visit(const UpdatePlayerWindowTask& task) override;
  void visit(const UpdateSyncSettingsTask& task) override;
  void visit(const UpdateFlingosettingsTask& task) override;
  void visit(const UpdateTouchsettingsTask& task) override;
  void visit(const UpdateOnOffSchedulesTask& task) override;

 private:
  using Apply = std::function<void(const RequestOutcome&)>;
  // Signs {"uuid": ...}, reports the start message and POSTs; `apply` then runs on the actor.
  void fetch(const Task& task, const std::string& url, const char* startMessage, const char* paramsError, Apply apply);
  // For the answers read as records: accepted only with status 200 and a body that decodes.
  template <class Record>
  void fetchRecord(const Task& task, const std::string& url, const char* startMessage, const char* failure,
                   std::function<const char*(const Record&)> apply);  // success message, or null to fail

  ManagementRequester& requester_;
  std::filesystem::path settingsFolder_;
  // Machine work of the on/off schedule (its password, its sudo script): never on the actor,
  // which the heartbeat waits for. Goes before the hooks it calls.
  SerialExecutor machineWork_{"on-off-apply"};
};

}  // namespace oblanto
