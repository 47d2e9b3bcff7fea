// The player runs under the locale Qt takes from the environment at start; a test process stays
// in "C" unless OBLANTO_TEST_LOCALE names one (de_DE.UTF-8, with its decimal comma), whose
// numbers it then takes before any case runs, so that a number read or written through the C
// library's locale shows. A locale that is not installed ends the process: such a run would
// prove nothing.
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

const bool taken = [] {
  const char* name = std::getenv("OBLANTO_TEST_LOCALE");
  if (name == nullptr || *name == '\0') return false;
  if (std::setlocale(LC_NUMERIC, name) == nullptr) {
    std::fprintf(stderr, "OBLANTO_TEST_LOCALE: the locale %s is not installed\n", name);
    std::_Exit(1);
  }
  return true;
}();

}  // namespace
