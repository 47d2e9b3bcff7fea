#pragma once

#include <fstream>

#include "support/made_locale.h"

namespace oblanto::testing {

// A locale whose decimal separator is the comma, in force for LC_NUMERIC while the object lives: a
// number read or written through the C library's locale shows it.
class ScopedCommaLocale : public ScopedMadeLocale {
 public:
  ScopedCommaLocale() : ScopedMadeLocale(LC_NUMERIC) {
    std::ofstream(folder() / "comma.def") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
                                             "END LC_NUMERIC\n";
    make((folder() / "comma.def").string(), "xx_XX.UTF-8");
  }
};

}  // namespace oblanto::testing
