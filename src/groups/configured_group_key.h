#pragma once

#include <optional>

#include "groups/model/sync_group_key.h"

namespace oblanto {

// The group key of the managed configuration ("sync.groupKey", base64 of 32 or more random
// bytes), read when a sync controller is made.
struct ConfiguredGroupKey {
  bool configured = false;          // the configuration names a key
  std::optional<SyncGroupKey> key;  // none while configured: unusable, nothing is sent or taken

  bool unusable() const { return configured && !key; }
  const SyncGroupKey* get() const { return key ? &*key : nullptr; }
};

// Logs once when the key is there but unusable; the key itself is never logged.
ConfiguredGroupKey readConfiguredGroupKey();

}  // namespace oblanto
