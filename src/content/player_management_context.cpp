#include "content/player_management_context.h"

#include "core/identity/serial_number.h"
#include "core/identity/server_host.h"
#include "heartbeat/hb_signing_helper.h"

namespace oblanto {

ManagementRequestContext playerManagementContext(const HBSigningHelper& signer) {
  ManagementRequestContext context;
  context.login = getSerialNumber();
  context.serverHost = [] { return getServerHost(); };
  context.sign = [&signer](std::string_view bytes) { return signer.signData(bytes); };
  return context;
}

}  // namespace oblanto
