#include "media/web/model/registrable_domain.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "media/web/model/public_suffixes.h"
#include "platform/plugins/player_plugins.h"

namespace oblanto {
namespace {

bool isAddressLiteral(const std::string& host) {
  if (host.find(':') != std::string::npos) return true;  // IPv6, bracketed or not
  return !host.empty() && std::all_of(host.begin(), host.end(),
                                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
}

// The plugin's entry, loaded with the first name; null, logged once, when it cannot be.
FindRegistrableDomain suffixList() {
  static const FindRegistrableDomain find = [] {
    std::string whyNot;
    return reinterpret_cast<FindRegistrableDomain>(openPlayerPluginEntry(
        "public suffix list", OBLANTO_PUBLIC_SUFFIXES_PLUGIN, kFindRegistrableDomainSymbol, whyNot));
  }();
  return find;
}

}  // namespace

std::string registrableDomain(const std::string& host) {
  std::string name = lowerAscii(host);
  while (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty() || isAddressLiteral(name)) return name;
  // Without the list every host stands for itself alone: a page stays trusted on its own host only.
  std::string domain = name;
  if (const FindRegistrableDomain find = suffixList()) find(name.c_str(), domain);
  return domain;
}

}  // namespace oblanto
