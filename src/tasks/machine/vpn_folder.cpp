/*
 * Moves entries one by one, by rename alone. An existing target is first set aside under the name
 * ".replaced-" plus its own, then deleted once the new entry is in place, or renamed back if the
 * move fails. The first failure ends the run, and entries moved before it stay moved.
 */
#include "tasks/machine/vpn_folder.h"

#include "base/logging/log.h"

namespace oblanto {

namespace fs = std::filesystem;

std::optional<std::string> moveIntoVpnFolder(const fs::path& unpacked, const fs::path& vpn) {
  std::error_code ec;
  fs::directory_iterator it(unpacked, ec);
  if (ec) return "could not read the unpacked configuration: " + ec.message();
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const auto target = vpn / name;
    const auto old = vpn / (".replaced-" + name);
    fs::remove_all(old, ec);
    // symlink_status does not follow links, so a link whose target is gone still counts as an
    // entry to set aside.
    const bool replacing = fs::exists(fs::symlink_status(target, ec));
    if (replacing) {
      fs::rename(target, old, ec);
      if (ec) return "could not move the old " + name + " aside: " + ec.message();
    }
    fs::rename(it->path(), target, ec);
    if (ec) {
      const std::string why = "could not move " + name + " into the VPN folder: " + ec.message();
      if (replacing) {
        std::error_code back;
        fs::rename(old, target, back);
        if (back) LOG_ERROR("the old {} stays as {}: {}", name, old.filename().string(), back.message());
      }
      return why;
    }
    fs::remove_all(old, ec);
  }
  // A failed increment turns the iterator into the end one, so the loop stops quietly and its
  // error is still in ec here.
  if (ec) return "could not read the unpacked configuration: " + ec.message();
  return std::nullopt;
}

}  // namespace oblanto
