#include "media/web/model/public_suffixes.h"

#include <libpsl.h>

namespace {

// The newer of the list built into the library and the system's copy.
const psl_ctx_t* suffixList() {
  static const psl_ctx_t* list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? latest : psl_builtin();
  }();
  return list;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void oblantoFindRegistrableDomain(const char* name,
                                                                                    std::string& domain) {
  const psl_ctx_t* list = suffixList();
  const char* found = list ? psl_registrable_domain(list, name) : nullptr;
  domain = found ? std::string(found) : std::string(name);
}
