#include "base/model/clock.h"

namespace oblanto {

const SystemClock& SystemClock::shared() {
  // Never destroyed: threads that nobody joins (the log writer) read it while the program ends.
  static const auto* clock = new SystemClock;
  return *clock;
}

}  // namespace oblanto
