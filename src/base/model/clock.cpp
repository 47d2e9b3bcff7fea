#include "base/model/clock.h"

namespace oblanto {

const SystemClock& SystemClock::shared() {
  static const SystemClock clock;
  return clock;
}

}  // namespace oblanto
