/*
 * Combines settings into derived answers and reads raw keys that have no setting object. The raw
 * readers fetch the stored value by key and convert it here, for numbers through LenientDouble.
 */
#include "base/settings/settings.h"

namespace oblanto::settings {

std::optional<std::string> startWithoutContentSource() {
  // The local setting wins, and the managed file is read only when it is off.
  if (startWithoutContent.get()) return "local";
  if (managedConfiguration.startWithoutContent()) return "mdm";
  return std::nullopt;
}

double worldSyncDownloadInterval() {
  const double seconds = sync_download_frequency.get();
  // 0.5 stays 0.5; 0 and -3 become 1.0.
  return seconds > 0 ? seconds : 1.0;
}

bool boolForKey(const std::string& key) {
  auto stored = SettingsFile::standard()->object(key);
  if (!stored) return false;
  if (stored->is_string()) {
    // A text answers like the typed read of the defaults: "YES"/"true"/a non-zero number.
    const auto& t = stored->get_ref<const std::string&>();
    // "2" is true through its number; "on" and "0" are false.
    return t == "YES" || t == "yes" || t == "true" || t == "TRUE" || LenientDouble::read(*stored).value_or(0) != 0;
  }
  return LenientDouble::read(*stored).value_or(0) != 0;
}

double doubleForKey(const std::string& key) {
  auto stored = SettingsFile::standard()->object(key);
  return stored ? LenientDouble::read(*stored).value_or(0.0) : 0.0;
}

std::optional<std::string> stringForKey(const std::string& key) {
  auto stored = SettingsFile::standard()->object(key);
  if (!stored) return std::nullopt;
  if (stored->is_string()) return stored->get<std::string>();
  // The number 5 gives "5"; a Boolean gives no value.
  if (stored->is_number()) return stored->dump();
  return std::nullopt;
}

}  // namespace oblanto::settings
