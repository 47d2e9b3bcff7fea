/*
 * Forwards the heartbeat's calls to the monitoring handler, the identity functions and the log
 * collector, keeping no state of its own. Results and errors pass through unchanged.
 */
#include "heartbeat/monitoring_section_link.h"

#include "core/identity/serial_number.h"
#include "core/identity/server_host.h"
#include "core/system_logs/system_log_collector.h"
#include "monitoring/hb_monitoring_handler.h"

namespace oblanto {

nlohmann::json MonitoringSectionLink::getPayload() { return handler_.getPayload(); }
void MonitoringSectionLink::resetChangedValues() { handler_.resetChangedValues(); }
void MonitoringSectionLink::recordHeartbeat(std::int64_t sizeBytes, double latencySeconds) {
  handler_.recordHeartbeat(sizeBytes, latencySeconds);
}
bool MonitoringSectionLink::deltaMode() const { return handler_.store().deltaMode(); }
void MonitoringSectionLink::setDeltaMode(bool on) { handler_.store().setDeltaMode(on); }
// The namespace qualifier is needed here and in getServerHost: unqualified, the name would find
// this member function and call itself without end.
std::string MonitoringSectionLink::getSerialNumber() { return oblanto::getSerialNumber(); }
std::string MonitoringSectionLink::getServerHost() { return oblanto::getServerHost(); }

std::optional<nlohmann::json> SystemLogLink::getLogsToBeSentViaHeartbeat() { return collector_.getLogsToBeSentViaHeartbeat(); }
void SystemLogLink::cleanUpLogs() { collector_.cleanUpLogs(); }
void SystemLogLink::saveUnsentLogs() { collector_.saveUnsentLogs(); }

}  // namespace oblanto
