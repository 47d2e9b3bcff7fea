#pragma once

#include <optional>
#include <string>

namespace oblanto {

class PlatformIdentity;

// The management host of the monitoring section: the managed configuration's "MDMHost" when it
// is a text, else empty (Linux has no enrolment tool to ask).
std::string getManagementHost();

// The device id of the monitoring section: the managed configuration's "MDMUDID" when it is a
// text, else the machine's UUID (firmware, then the machine id), else none.
std::optional<std::string> getDeviceId();
std::optional<std::string> getDeviceId(const PlatformIdentity& platform);

}  // namespace oblanto
