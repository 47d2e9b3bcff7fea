#include "platform/session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace oblanto {
namespace {

// A D-Bus address value: the optionally-escaped bytes as they are, every other byte as %XX.
std::string addressValue(const std::string& text) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                       c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

void useSessionBusOnlyWhenOneExists() {
  const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (given != nullptr && *given != '\0') return;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st{};
    if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid()) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + addressValue(socket)).c_str(), 1);
      return;
    }
  }
  // An address of no known transport: every connection attempt fails at once, none launches.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace oblanto
