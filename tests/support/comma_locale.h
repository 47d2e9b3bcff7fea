#pragma once

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace oblanto::testing {

// A locale whose decimal separator is the comma, made with localedef in a folder of its own (the
// machine need not have one installed), in force for LC_NUMERIC while the object lives: a number
// read or written through the C library's locale shows it. active() is false when it could not be
// made.
class ScopedCommaLocale {
 public:
  ScopedCommaLocale() {
    std::ofstream(dir_ / "comma.def") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
                                         "END LC_NUMERIC\n";
    const std::string make = "localedef -c -i '" + (dir_ / "comma.def").string() + "' -f UTF-8 '" +
                             (dir_ / "xx_XX.UTF-8").string() + "' >/dev/null 2>&1";
    (void)std::system(make.c_str());  // it warns of the categories left out
    if (const char* old = std::setlocale(LC_NUMERIC, nullptr)) old_ = old;
    active_ = std::setlocale(LC_NUMERIC, "xx_XX.UTF-8") != nullptr;
  }
  ~ScopedCommaLocale() { std::setlocale(LC_NUMERIC, old_.c_str()); }
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

  bool active() const { return active_; }

 private:
  TempDir dir_;
  ScopedEnv locpath_{"LOCPATH", dir_.path().string()};
  std::string old_ = "C";
  bool active_ = false;
};

}  // namespace oblanto::testing
