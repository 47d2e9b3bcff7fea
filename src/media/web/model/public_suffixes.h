#pragma once

#include <string>

namespace oblanto {

// The public suffix plugin's one entry point (see registrableDomain): sets `domain` to the part of
// the lower-case host name `name` that one owner registers, by the public suffix list, or to the
// name itself when it is a public suffix. Only the plugin links the list's library (and the IDN
// and Unicode libraries it brings), so a player that shows no web page never loads them.
using FindRegistrableDomain = void (*)(const char* name, std::string& domain);
inline constexpr const char* kFindRegistrableDomainSymbol = "oblantoFindRegistrableDomain";

}  // namespace oblanto
