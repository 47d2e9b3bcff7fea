/*
 * Judges a name by its text alone, without asking the disk; both slash kinds are refused on every
 * platform.
 */
#include "components/model/media_file_name.h"

namespace oblanto {

bool isPlainMediaName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

}  // namespace oblanto
