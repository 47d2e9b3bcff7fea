#pragma once

namespace oblanto {

// The first time a Qt Quick window is made, Qt's X11 OpenGL integration decides whether Qt Quick
// may draw on a thread of its own by making a throw-away context and reading the driver's name:
// on the main thread, before the views are built, and on a software driver that is the driver's
// whole start (tens of milliseconds, more while the web pages' shared context starts the same
// driver beside it). It turns threading down only for drivers this system does not have (Mesa
// before 17, a "Chromium" renderer), so the player skips it and draws on the render thread as it
// would have decided. A value the environment already gives is left alone. Call before the
// application object.
void skipRenderThreadProbe();

}  // namespace oblanto
