/*
 * Supplies the default bodies that make every typed visit fall back to one visitTask call. The
 * record arrives under its own type and is passed on as a plain Task reference, so a subclass can
 * treat the tasks it has no special handling for in one place. task_records.h is needed here
 * because the conversion to the base class requires the full record types, which the visitor's
 * header only declares.
 */
#include "tasks/model/task_visitor.h"

#include "tasks/model/task_records.h"

namespace oblanto {

// visitTask is virtual, so this runs the subclass's version. An override of a visit replaces the
// fallback for that one type: visitTask is then not called for it unless the override does so
// itself. PlayerTaskOperations relies on this, overriding for example the visit for
// UpdateAppContentTask.
void TaskVisitor::visit(const ScreenshotTask& task) { visitTask(task); }
void TaskVisitor::visit(const RebootTask& task) { visitTask(task); }
void TaskVisitor::visit(const RestartMediaBrowserTask& task) { visitTask(task); }
void TaskVisitor::visit(const ShutdownOSTask& task) { visitTask(task); }
void TaskVisitor::visit(const StandbyTask& task) { visitTask(task); }
void TaskVisitor::visit(const EnableVPNTask& task) { visitTask(task); }
void TaskVisitor::visit(const DisableVPNTask& task) { visitTask(task); }
void TaskVisitor::visit(const StopTask& task) { visitTask(task); }
void TaskVisitor::visit(const ShowSystemInfoTask& task) { visitTask(task); }
void TaskVisitor::visit(const SystemInfoOffTask& task) { visitTask(task); }
void TaskVisitor::visit(const ActivateSchedulerTask& task) { visitTask(task); }
void TaskVisitor::visit(const UploadPlaylogTask& task) { visitTask(task); }
void TaskVisitor::visit(const UpdateAudioSettingsTask& task) { visitTask(task); }
void TaskVisitor::visit(const UpdatePlayerWindowTask& task) { visitTask(task); }
void TaskVisitor::visit(const UpdateSyncSettingsTask& task) { visitTask(task); }
void TaskVisitor::visit(const UpdateFlingosettingsTask& task) { visitTask(task); }
void TaskVisitor::visit(const UpdateTouchsettingsTask& task) { visitTask(task); }
void TaskVisitor::visit(const UpdateProxyTask& task) { visitTask(task); }
void TaskVisitor::visit(const UpdateDisplaysTask& task) { visitTask(task); }
void TaskVisitor::visit(const VPNConfigTask& task) { visitTask(task); }
void TaskVisitor::visit(const UpdateRFIDSettingsTask& task) { visitTask(task); }
void TaskVisitor::visit(const UpdateOnOffSchedulesTask& task) { visitTask(task); }
void TaskVisitor::visit(const SetHeartbeatURLTask& task) { visitTask(task); }
void TaskVisitor::visit(const SetSturnTunurlsTask& task) { visitTask(task); }
void TaskVisitor::visit(const ClientWakeTask& task) { visitTask(task); }
void TaskVisitor::visit(const PlayerReconfigurationTask& task) { visitTask(task); }
void TaskVisitor::visit(const DeactivateMonitoringTask& task) { visitTask(task); }
void TaskVisitor::visit(const ChangeTimezoneTask& task) { visitTask(task); }
void TaskVisitor::visit(const ChangeDeviceNameTask& task) { visitTask(task); }
void TaskVisitor::visit(const SetNTPTask& task) { visitTask(task); }
void TaskVisitor::visit(const WakeupTask& task) { visitTask(task); }
void TaskVisitor::visit(const InputEventTask& task) { visitTask(task); }
void TaskVisitor::visit(const UpdateCustomMetaTask& task) { visitTask(task); }
void TaskVisitor::visit(const UpdatePlayerAppSettingsTask& task) { visitTask(task); }
void TaskVisitor::visit(const RemovePlayerAppSettingsTask& task) { visitTask(task); }
void TaskVisitor::visit(const ActivateMonitoringTask& task) { visitTask(task); }
void TaskVisitor::visit(const PlayTask& task) { visitTask(task); }
void TaskVisitor::visit(const UpdatePlayerTask& task) { visitTask(task); }
void TaskVisitor::visit(const ContentDownloadTask& task) { visitTask(task); }
void TaskVisitor::visit(const UpdateAppContentTask& task) { visitTask(task); }
void TaskVisitor::visit(const SetPlayerIDsTask& task) { visitTask(task); }
// UnknownTask and ErrorTask take the same path as the others, so a visitTask that assumes a task
// it can carry out has to tell these two apart itself.
void TaskVisitor::visit(const UnknownTask& task) { visitTask(task); }
// A new record type needs its declaration and its virtual visit in the header as well as a body
// here; without the body the program does not link.
void TaskVisitor::visit(const ErrorTask& task) { visitTask(task); }

}  // namespace oblanto
