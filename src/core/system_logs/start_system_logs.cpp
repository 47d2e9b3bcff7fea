/*
 * Starts the quiet period, then installs the handler that filters reports; the collector and gate
 * must outlive that handler.
 */
#include "core/system_logs/start_system_logs.h"

namespace oblanto {

void startSystemLogs(SystemLogCollector& collector, CloudLogGate& gate) {
  gate.markAppStart();
  setCloudLogHandler([&collector, &gate](CloudLogReport report) {
    if (!gate.admits(report)) return;
    collector.addLog(std::move(report.message), report.level, std::move(report.componentName));
  });
}

}  // namespace oblanto
