#pragma once

#include "content/aws_temp_credential_provider.h"

namespace oblanto {
class HBSigningHelper;
}

namespace oblanto {

// The signed-request context of the running player: its serial as login (taken now), the
// server setting read anew at every request, and its signing key (which must outlive the
// context).
ManagementRequestContext playerManagementContext(const HBSigningHelper& signer);

}  // namespace oblanto
