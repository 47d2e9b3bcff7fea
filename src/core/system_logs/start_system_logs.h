#pragma once

#include "core/system_logs/cloud_log_gate.h"
#include "core/system_logs/system_log_collector.h"

namespace oblanto {

// Hands the reports of the cloud-log call that pass the gate's rules to the collector, and
// starts the quiet period. Call once at start-up, after logging is configured.
void startSystemLogs(SystemLogCollector& collector = SystemLogCollector::shared(),
                     CloudLogGate& gate = CloudLogGate::shared());

}  // namespace oblanto
