/*
 * Writes the stored user id, serial and both collection switches to the log as one info line.
 */
#include "platform/crash_reporter.h"

#include "base/logging/log.h"

namespace oblanto {

void NullCrashReporter::logConfiguration() const {
  LOG_INFO("crash reporting: no reporting service on this platform (user id \"{}\", serial \"{}\", analytics {}, "
           "crash collection {})",
           userId, serial, analytics ? "on" : "off", crashes ? "on" : "off");
}

}  // namespace oblanto
