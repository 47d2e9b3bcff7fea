#include "input/web_page_code.h"

#include "base/settings/settings.h"
#include "input/model/scanned_code_address.h"
#include "media/web/web_view_model.h"

namespace oblanto {
namespace {

// The hosts besides a page's own whose scanned addresses may replace the page's.
const settings::Storage<settings::Strings> showUrlAllowedHosts{"showUrlAllowedHosts", settings::Strings{}};

}  // namespace

bool showScannedCodeOnWebPage(PlaybackComponent& component, const std::string& code, bool replaceUrlWithCode) {
  auto* page = dynamic_cast<WebViewModel*>(&component);
  if (page == nullptr) return false;
  page->setUrlString(addressWithScannedCode(page->templatedURL(), code, replaceUrlWithCode, showUrlAllowedHosts.get()));
  return true;
}

}  // namespace oblanto
