/*
 * Works out which Qt platform will be used and, where that is plain xcb or left open without
 * Wayland, tries a short connection to the X server.
 */
#include "platform/display_reachable.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace oblanto {
namespace {

// The command line wins over the environment; an empty result means that neither names a platform.
std::string chosenPlatform(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i + 1 < arguments.size(); ++i)
    if (arguments[i] == "-platform" || arguments[i] == "--platform") return arguments[i + 1];
  const char* variable = std::getenv("QT_QPA_PLATFORM");
  return variable != nullptr ? variable : "";
}

}  // namespace

bool displayReachable(const std::vector<std::string>& arguments) {
  const std::string platform = chosenPlatform(arguments);
  if (platform.empty()) {
    // Qt prefers Wayland where a compositor runs.
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland != nullptr && *wayland != '\0') return true;
  } else if (std::string_view(platform).substr(0, platform.find(':')) != "xcb") {
    return true;  // another platform, or xcb with fall-backs after it ("xcb;offscreen")
  }
  // xcb_connect returns an object even when it fails, so the error is asked for separately and the
  // object is released either way.
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool reachable = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reachable;
}

}  // namespace oblanto
