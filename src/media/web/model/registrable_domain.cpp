#include "media/web/model/registrable_domain.h"

#include <libpsl.h>

#include <algorithm>
#include <cctype>

namespace oblanto {
namespace {

// The newer of the list built into the library and the system's copy.
const psl_ctx_t* suffixList() {
  static const psl_ctx_t* list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? latest : psl_builtin();
  }();
  return list;
}

bool isAddressLiteral(const std::string& host) {
  if (host.find(':') != std::string::npos) return true;  // IPv6, bracketed or not
  return !host.empty() && std::all_of(host.begin(), host.end(),
                                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
}

}  // namespace

std::string registrableDomain(const std::string& host) {
  std::string name = host;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  while (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty() || isAddressLiteral(name)) return name;
  const psl_ctx_t* list = suffixList();
  const char* domain = list ? psl_registrable_domain(list, name.c_str()) : nullptr;
  return domain ? std::string(domain) : name;
}

}  // namespace oblanto
