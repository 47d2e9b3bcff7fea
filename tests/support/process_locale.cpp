// The player runs under the locale Qt takes from the environment at start, all of it (numbers,
// character classes and case, messages); a test process stays in "C" unless OBLANTO_TEST_LOCALE
// names one (de_DE.UTF-8 with its decimal comma, tr_TR.UTF-8 where tolower('I') is 'I'), which it
// then takes whole before any case runs, so that a number read or written, or a case folded,
// through the C library's locale shows. The programs a test starts keep the test's environment. A
// locale that is not installed ends the process: such a run would prove nothing.
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

const bool taken = [] {
  const char* name = std::getenv("OBLANTO_TEST_LOCALE");
  if (name == nullptr || *name == '\0') return false;
  if (std::setlocale(LC_ALL, name) == nullptr) {
    std::fprintf(stderr, "OBLANTO_TEST_LOCALE: the locale %s is not installed\n", name);
    std::_Exit(1);
  }
  return true;
}();

}  // namespace
