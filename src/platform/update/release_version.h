#pragma once

#include <string_view>

namespace oblanto {

// The order of two release versions ("0.1.0", "2.0.1", "1.0~rc1", "1.0+build2"), as Debian orders
// the upstream part of package versions: runs of digits compare as numbers, the rest letter by
// letter with letters before other signs and "~" before anything, even the end. A "-" before a
// letter begins a pre-release as "~" does ("0.1.0-rc1" comes before "0.1.0"). Below zero when
// `a` is the older release, zero for the same, above zero when `a` is the newer.
int compareReleaseVersions(std::string_view a, std::string_view b);

// Whether the text can be a release's version at all: it begins with a digit ("v0.0.1" is none).
bool isReleaseVersion(std::string_view text);

}  // namespace oblanto
