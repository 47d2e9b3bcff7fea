#include "platform/render_thread_probe.h"

#include <cstdlib>

namespace oblanto {

void skipRenderThreadProbe() {
  // Qt reads the variable's presence, not its value.
  setenv("QT_OPENGL_NO_SANITY_CHECK", "1", 0);
}

}  // namespace oblanto
