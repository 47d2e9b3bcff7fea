#pragma once

// The bucket of the object store comes from the management server and becomes part of a host
// name ("<bucket>.s3.<region>.amazonaws.com") or of the path: text that is not a valid bucket
// name could send the signed request somewhere else ("evil.example/", "a#", "..").

#include <string_view>

namespace oblanto {

// The object store's bucket naming rules: 3 to 63 characters of a-z, 0-9, "." and "-", starting
// and ending with a letter or digit, no ".." and no "-." or ".-", not shaped like an IP address.
bool isValidBucketName(std::string_view bucket);

}  // namespace oblanto
