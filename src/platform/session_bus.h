#pragma once

namespace oblanto {

// Without a session bus, the D-Bus library starts one of its own on first use ("autolaunch":
// dbus-launch and a dbus-daemon that outlive the player), whenever a library of the player asks
// for the session bus (accessibility, themes, media). The player uses a session bus only when
// one exists: the user's bus at $XDG_RUNTIME_DIR/bus is named explicitly, and without it the
// address is set to one that connects nowhere. An address already given is left alone.
// Call first thing in main(), before any library or thread starts.
void useSessionBusOnlyWhenOneExists();

}  // namespace oblanto
