#pragma once

#include "content/aws_temp_credential_provider.h"

namespace oblanto {

// The signed-request context of the running player: its serial as login (taken now), the
// server setting read anew at every request, and `sign`, the player key's signature over bytes
// (what it signs with must outlive the context).
ManagementRequestContext playerManagementContext(std::function<std::optional<std::string>(std::string_view)> sign);

}  // namespace oblanto
