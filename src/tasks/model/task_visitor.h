/*
 * Declares the visitor through which code acts on a task by its concrete record type. A subclass
 * must supply visitTask and may override single visits; those it leaves alone end in visitTask
 * with the same object. The overload is picked at compile time from the argument's static type, so
 * a caller needs the concrete record in hand, and the virtual call then picks the subclass.
 */
#pragma once

namespace oblanto {

// Declarations are enough since the visitor only takes references. This keeps the header free of
// the record definitions; code that reads a task's fields has to include them itself.
class Task;
class ScreenshotTask;
class RebootTask;
class RestartMediaBrowserTask;
class ShutdownOSTask;
class StandbyTask;
class EnableVPNTask;
class DisableVPNTask;
class StopTask;
class ShowSystemInfoTask;
class SystemInfoOffTask;
class ActivateSchedulerTask;
class UploadPlaylogTask;
class UpdateAudioSettingsTask;
class UpdatePlayerWindowTask;
class UpdateSyncSettingsTask;
class UpdateFlingosettingsTask;
class UpdateTouchsettingsTask;
class UpdateProxyTask;
class UpdateDisplaysTask;
class VPNConfigTask;
class UpdateRFIDSettingsTask;
class UpdateOnOffSchedulesTask;
class SetHeartbeatURLTask;
class SetSturnTunurlsTask;
class ClientWakeTask;
class PlayerReconfigurationTask;
class DeactivateMonitoringTask;
class ChangeTimezoneTask;
class ChangeDeviceNameTask;
class SetNTPTask;
class WakeupTask;
class InputEventTask;
class UpdateCustomMetaTask;
class UpdatePlayerAppSettingsTask;
class RemovePlayerAppSettingsTask;
class ActivateMonitoringTask;
class PlayTask;
class UpdatePlayerTask;
class ContentDownloadTask;
class UpdateAppContentTask;
class SetPlayerIDsTask;
class UnknownTask;
class ErrorTask;

// Dispatch on a task's record type. Every visit goes to visitTask() unless overridden.
class TaskVisitor {
 public:
  // Virtual so that a visitor can be destroyed through a TaskVisitor pointer.
  virtual ~TaskVisitor() = default;
  // The one method a subclass must write. It sees only the Task base, so work that depends on a
  // record's own fields belongs in the matching visit.
  virtual void visitTask(const Task& task) = 0;

  // None of the visits is pure, so adding one does not break existing subclasses: they send the
  // new type to visitTask. A subclass that declares any visit hides the other overloads for calls
  // made on the subclass type; calls through a TaskVisitor reference still find them all, and a
  // using declaration brings them back.
  virtual void visit(const ScreenshotTask& task);
  virtual void visit(const RebootTask& task);
  virtual void visit(const RestartMediaBrowserTask& task);
  virtual void visit(const ShutdownOSTask& task);
  virtual void visit(const StandbyTask& task);
  virtual void visit(const EnableVPNTask& task);
  virtual void visit(const DisableVPNTask& task);
  virtual void visit(const StopTask& task);
  virtual void visit(const ShowSystemInfoTask& task);
  virtual void visit(const SystemInfoOffTask& task);
  virtual void visit(const ActivateSchedulerTask& task);
  virtual void visit(const UploadPlaylogTask& task);
  virtual void visit(const UpdateAudioSettingsTask& task);
  virtual void visit(const UpdatePlayerWindowTask& task);
  virtual void visit(const UpdateSyncSettingsTask& task);
  virtual void visit(const UpdateFlingosettingsTask& task);
  virtual void visit(const UpdateTouchsettingsTask& task);
  virtual void visit(const UpdateProxyTask& task);
  virtual void visit(const UpdateDisplaysTask& task);
  virtual void visit(const VPNConfigTask& task);
  virtual void visit(const UpdateRFIDSettingsTask& task);
  virtual void visit(const UpdateOnOffSchedulesTask& task);
  virtual void visit(const SetHeartbeatURLTask& task);
  virtual void visit(const SetSturnTunurlsTask& task);
  virtual void visit(const ClientWakeTask& task);
  virtual void visit(const PlayerReconfigurationTask& task);
  virtual void visit(const DeactivateMonitoringTask& task);
  virtual void visit(const ChangeTimezoneTask& task);
  virtual void visit(const ChangeDeviceNameTask& task);
  virtual void visit(const SetNTPTask& task);
  virtual void visit(const WakeupTask& task);
  virtual void visit(const InputEventTask& task);
  virtual void visit(const UpdateCustomMetaTask& task);
  virtual void visit(const UpdatePlayerAppSettingsTask& task);
  virtual void visit(const RemovePlayerAppSettingsTask& task);
  virtual void visit(const ActivateMonitoringTask& task);
  virtual void visit(const PlayTask& task);
  virtual void visit(const UpdatePlayerTask& task);
  virtual void visit(const ContentDownloadTask& task);
  virtual void visit(const UpdateAppContentTask& task);
  virtual void visit(const SetPlayerIDsTask& task);
  virtual void visit(const UnknownTask& task);
  virtual void visit(const ErrorTask& task);
};

}  // namespace oblanto
