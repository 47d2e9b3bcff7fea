#pragma once

#include <filesystem>
#include <string>

namespace oblanto {

// The machine's user-facing name: the pretty host name of systemd's "/etc/machine-info"
// (PRETTY_HOSTNAME, what `hostnamectl set-hostname --pretty` writes), else the host name.
// Empty when the machine has neither. Read at every call, so a rename shows at once.
std::string computerName(const std::filesystem::path& machineInfo = "/etc/machine-info");

}  // namespace oblanto
