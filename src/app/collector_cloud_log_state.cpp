/*
 * Forwards the cloud-log calls to two shared objects: the gate keeps the sleep state and the start
 * date, the collector saves the unsent logs. The class has no fields, so every instance gives the
 * same answers.
 */
#include "app/collector_cloud_log_state.h"

#include "core/system_logs/cloud_log_gate.h"
#include "core/system_logs/system_log_collector.h"

namespace oblanto {

void CollectorCloudLogState::systemWillSleep() { CloudLogGate::shared().systemWillSleep(); }
void CollectorCloudLogState::systemDidWake() { CloudLogGate::shared().systemDidWake(); }
bool CollectorCloudLogState::isSystemSleeping() const { return CloudLogGate::shared().isSystemSleeping(); }
TimePoint CollectorCloudLogState::appStartDate() const { return CloudLogGate::shared().appStartDate(); }
void CollectorCloudLogState::saveUnsentLogs() { SystemLogCollector::shared().saveUnsentLogsAndWait(); }

}  // namespace oblanto
