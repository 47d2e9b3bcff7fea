#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace oblanto::testing {

// The Turkish locale, made with localedef in a folder of its own (the machine need not have it
// installed), in force for all categories while the object lives: a case folded through the C
// library's locale shows it, as its tolower leaves 'I' as it is (the small letter is the dotless
// ı). Tests whose QCoreApplication took the environment's locale at start need it; the Qt-free
// tests run under it anyway when OBLANTO_TEST_LOCALE names tr_TR.UTF-8. active() is false when it
// could not be made.
class ScopedTurkishLocale {
 public:
  ScopedTurkishLocale() {
    const std::string make = "localedef -c -i tr_TR -f UTF-8 '" + (dir_ / "tr_TR.UTF-8").string() + "' >/dev/null 2>&1";
    (void)std::system(make.c_str());
    if (const char* old = std::setlocale(LC_ALL, nullptr)) old_ = old;
    active_ = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
  }
  ~ScopedTurkishLocale() { std::setlocale(LC_ALL, old_.c_str()); }
  ScopedTurkishLocale(const ScopedTurkishLocale&) = delete;
  ScopedTurkishLocale& operator=(const ScopedTurkishLocale&) = delete;

  bool active() const { return active_; }

 private:
  TempDir dir_;
  ScopedEnv locpath_{"LOCPATH", dir_.path().string()};
  std::string old_ = "C";
  bool active_ = false;
};

}  // namespace oblanto::testing
