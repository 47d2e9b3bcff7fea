#include "platform/update/release_version.h"

namespace oblanto {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The weight of a sign outside a number; 0 for the end of the text.
int weight(char c) {
  if (c == '~') return -1;
  if (c == '\0' || digit(c)) return 0;
  if (letter(c)) return c;
  return static_cast<unsigned char>(c) + 256;
}

// The sign at i; a "-" that begins a pre-release ("-rc1", "-beta") counts as "~".
char at(std::string_view text, std::size_t i) {
  if (i >= text.size()) return '\0';
  if (text[i] == '-' && i + 1 < text.size() && letter(text[i + 1])) return '~';
  return text[i];
}

}  // namespace

int compareReleaseVersions(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    while ((i < a.size() && !digit(a[i])) || (j < b.size() && !digit(b[j]))) {
      const int wa = i < a.size() ? weight(at(a, i)) : 0, wb = j < b.size() ? weight(at(b, j)) : 0;
      if (wa != wb) return wa - wb;
      ++i;
      ++j;
    }
    while (at(a, i) == '0') ++i;
    while (at(b, j) == '0') ++j;
    int first = 0;
    while (digit(at(a, i)) && digit(at(b, j))) {
      if (first == 0) first = at(a, i) - at(b, j);
      ++i;
      ++j;
    }
    if (digit(at(a, i))) return 1;
    if (digit(at(b, j))) return -1;
    if (first != 0) return first;
  }
  return 0;
}

bool isReleaseVersion(std::string_view text) { return !text.empty() && digit(text.front()); }

}  // namespace oblanto
