#pragma once

#include <QString>

class QObject;

namespace oblanto {

// The engine profiles of web pages, kept for the life of the program. The user agent belongs to a
// profile, so each agent has its own: a persistent one (its cookies and storage under the
// player's data folder: "web" for the player's own agent, whatever its version, else named by the
// agent) and an off-the-record one. Every
// profile refuses requests to file: addresses and to the player's own local API at every name and
// address of this machine (the network access rule).
// None when the web engine cannot be loaded.
class WebProfiles {
 public:
  static QObject* profile(bool persistent, const QString& userAgent, bool playerAgent);
};

}  // namespace oblanto
