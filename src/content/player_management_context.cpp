/*
 * Ties a management request context to this player: the serial number is read once, here, while
 * the server host is looked up at each call.
 */
#include "content/player_management_context.h"

#include "core/identity/serial_number.h"
#include "core/identity/server_host.h"

namespace oblanto {

ManagementRequestContext playerManagementContext(std::function<std::optional<std::string>(std::string_view)> sign) {
  ManagementRequestContext context;
  context.login = getSerialNumber();
  context.serverHost = [] { return getServerHost(); };
  context.sign = std::move(sign);
  return context;
}

}  // namespace oblanto
