#pragma once

#include <string>

namespace oblanto {

class PlaybackComponent;

// A show action's scanned code on a web page: the page's next address, by the rule of
// addressWithScannedCode with the hosts of the setting "showUrlAllowedHosts". False when the
// component is no web page (it is left as it is).
bool showScannedCodeOnWebPage(PlaybackComponent& component, const std::string& code, bool replaceUrlWithCode);

}  // namespace oblanto
