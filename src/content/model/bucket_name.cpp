/*
 * Checks a bucket name character by character against the naming rules, then refuses names shaped
 * like an IP address.
 */
#include "content/model/bucket_name.h"

namespace oblanto {
namespace {

bool isLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool looksLikeIpAddress(std::string_view text) {
  int dots = 0;
  for (char c : text) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

}  // namespace

bool isValidBucketName(std::string_view bucket) {
  // Comes first, since front() and back() need a text that is not empty.
  if (bucket.size() < 3 || bucket.size() > 63) return false;
  if (!isLowerOrDigit(bucket.front()) || !isLowerOrDigit(bucket.back())) return false;
  for (std::size_t i = 0; i < bucket.size(); ++i) {
    const char c = bucket[i];
    if (!isLowerOrDigit(c) && c != '.' && c != '-') return false;
    if (i > 0 && c == '.' && (bucket[i - 1] == '.' || bucket[i - 1] == '-')) return false;
    if (i > 0 && c == '-' && bucket[i - 1] == '.') return false;
  }
  return !looksLikeIpAddress(bucket);
}

}  // namespace oblanto
