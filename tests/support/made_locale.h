#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace oblanto::testing {

// A locale made with localedef in a folder of its own (the machine need not have it installed),
// in force for `category` while the object lives. active() is false when it could not be made.
class ScopedMadeLocale {
 public:
  ScopedMadeLocale(const ScopedMadeLocale&) = delete;
  ScopedMadeLocale& operator=(const ScopedMadeLocale&) = delete;
  ~ScopedMadeLocale() { std::setlocale(category_, old_.c_str()); }

  bool active() const { return active_; }

 protected:
  explicit ScopedMadeLocale(int category) : category_(category) {}
  const TempDir& folder() const { return dir_; }
  // Makes `name` from localedef's `input` (a locale source of the system or a file) and puts it in force.
  void make(const std::string& input, const std::string& name) {
    const std::string command =
        "localedef -c -i '" + input + "' -f UTF-8 '" + (dir_ / name).string() + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());  // it may warn of categories left out
    if (const char* old = std::setlocale(category_, nullptr)) old_ = old;
    active_ = std::setlocale(category_, name.c_str()) != nullptr;
  }

 private:
  int category_;
  TempDir dir_;
  ScopedEnv locpath_{"LOCPATH", dir_.path().string()};
  std::string old_ = "C";
  bool active_ = false;
};

}  // namespace oblanto::testing
