#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace oblanto {

// The name the player's folders, files and keys are known by.
inline constexpr const char* kBundleIdentifier = "oblanto";

// Kept in the data root by the running player: the lock that allows one player per set of
// folders, and the web engine's storage (cookies, caches) of its pages.
inline constexpr const char* kInstanceLockName = "oblanto.lock";
inline constexpr const char* kWebStorageFolder = "web";
// The proxy of the player's own requests, in the key folder, or in the data root when there is no
// usable key folder.
inline constexpr const char* kProxyStoreName = "proxy.json";

// Roots of the player's files (XDG). OBLANTO_HOME, when set, holds all three, so that tests never
// touch a real home: $OBLANTO_HOME/data, $OBLANTO_HOME/config, $OBLANTO_HOME/state.
std::filesystem::path dataRoot();    // $XDG_DATA_HOME/oblanto
std::filesystem::path configRoot();  // $XDG_CONFIG_HOME/oblanto
std::filesystem::path stateRoot();   // $XDG_STATE_HOME/oblanto

// The data root of a player whose environment `variable` answers (the value, empty when unset):
// the folder of another process's player, such as the one the user's service manager starts.
std::filesystem::path dataRootIn(const std::function<std::string(const char*)>& variable);

// The folder of the rolling log files.
std::filesystem::path logDirectory();

}  // namespace oblanto
