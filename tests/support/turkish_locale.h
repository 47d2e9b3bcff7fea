#pragma once

#include "support/made_locale.h"

namespace oblanto::testing {

// The Turkish locale, in force for all categories while the object lives: a case folded through
// the C library's locale shows it, as its tolower leaves 'I' as it is (the small letter is the
// dotless ı). Tests whose QCoreApplication took the environment's locale at start need it; the
// Qt-free tests run under it anyway when OBLANTO_TEST_LOCALE names tr_TR.UTF-8.
class ScopedTurkishLocale : public ScopedMadeLocale {
 public:
  ScopedTurkishLocale() : ScopedMadeLocale(LC_ALL) { make("tr_TR", "tr_TR.UTF-8"); }
};

}  // namespace oblanto::testing
