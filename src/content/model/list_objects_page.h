#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/model/s3_object.h"

namespace oblanto {

// One answer page of ListObjectsV2.
struct ListObjectsPage {
  std::vector<S3Object> objects;
  bool isTruncated = false;
  std::optional<std::string> nextContinuationToken;
};

// Nothing when the text is no ListBucketResult document.
std::optional<ListObjectsPage> decodeListObjectsPage(std::string_view xml);

// The error document of the object store: <Error><Code>..</Code><Message>..</Message></Error>.
struct S3ErrorDocument {
  std::string code;
  std::string message;
};
std::optional<S3ErrorDocument> decodeS3Error(std::string_view xml);

}  // namespace oblanto
