#pragma once

namespace oblanto {

// Qt's own messages (its warnings, those of QML and its engines) go through the player's log, in
// its format and by its levels, instead of raw to standard error. Called once the log is set up;
// while the log is not set up (before, or after its end), Qt's handler writes them as before.
void routeQtMessagesToLog();

}  // namespace oblanto
