#include "groups/configured_group_key.h"

#include "base/logging/log.h"
#include "base/settings/settings.h"

namespace oblanto {

ConfiguredGroupKey readConfiguredGroupKey() {
  ConfiguredGroupKey result;
  const std::optional<std::string> text = settings::managedConfiguration.text("sync.groupKey");
  if (!text) return result;
  result.configured = true;
  result.key = SyncGroupKey::fromBase64(*text);
  // A group that meant to be closed stays closed: with a broken key nothing goes out or comes in.
  if (!result.key)
    LOG_ERROR("sync.groupKey is not base64 of {} or more bytes: no sync message is sent or taken",
              kMinSyncGroupKeyBytes);
  return result;
}

}  // namespace oblanto
