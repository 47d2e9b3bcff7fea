#pragma once

#include "content/aws_temp_credential_provider.h"
#include "groups/world_sync_store.h"

namespace oblanto {

// The world-sync store in the object store of the managed configuration: "worldSync.bucket",
// "worldSync.region" and "worldSync.endpoint" (https only, unless "worldSync.allowPlainHttp" is
// true; $OBLANTO_S3_ENDPOINT overrides it). The document goes to
// "player/<serial>/worldSync.json" as text/plain in one PUT, signed with temporary credentials
// from the management server's sync route (payload {"sync": <serial>}), where `management`'s
// requests go.
WorldSyncStoreMaker worldSyncS3StoreMaker(ManagementRequestContext management);

}  // namespace oblanto
