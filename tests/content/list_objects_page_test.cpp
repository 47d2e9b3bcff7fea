/*
 * Feeds literal XML to the decoders for object listings and store errors, and checks that optional
 * fields stay apart from zero values and that unsuitable documents give an empty result.
 */
#include <gtest/gtest.h>

#include "content/model/iso8601.h"
#include "content/model/list_objects_page.h"

namespace oblanto {
namespace {

TEST(ListObjectsPage, DecodesObjectsTruncationAndToken) {
  // The three entries differ in what they carry: a complete one, one with size 0, and one with no
  // date or tag and an unusable size.
  auto page = decodeListObjectsPage(R"(<?xml version="1.0" encoding="UTF-8"?>
<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/"><Name>b</Name><Prefix>g/</Prefix>
<KeyCount>3</KeyCount><MaxKeys>3</MaxKeys><IsTruncated>true</IsTruncated>
<NextContinuationToken>abc+/=</NextContinuationToken>
<Contents><Key>g/a &amp; b.xml</Key><LastModified>2026-12-16T16:24:34.000Z</LastModified><ETag>&quot;b19&quot;</ETag><Size>6</Size></Contents>
<Contents><Key>g/dir/</Key><LastModified>2026-12-16T16:24:35.120Z</LastModified><ETag>&quot;d41&quot;</ETag><Size>0</Size></Contents>
<Contents><Key>g/odd</Key><Size>-4</Size></Contents>
</ListBucketResult>)");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->isTruncated);
  EXPECT_EQ(page->nextContinuationToken, "abc+/=");
  ASSERT_EQ(page->objects.size(), 3u);
  EXPECT_EQ(page->objects[0].key, "g/a & b.xml");
  EXPECT_EQ(page->objects[0].size, 6);
  // The quotation marks belong to the tag's value and are kept.
  EXPECT_EQ(page->objects[0].eTag, "\"b19\"");
  // The listing writes the time with a .000 fraction, the expected value has none, and both must
  // give the same instant.
  EXPECT_EQ(page->objects[0].lastModified, parseInternetDateTime("2026-12-16T16:24:34Z", false));
  EXPECT_EQ(page->objects[1].size, 0);
  EXPECT_FALSE(page->objects[2].size);  // a negative size is no size
  EXPECT_FALSE(page->objects[2].eTag);
  EXPECT_FALSE(page->objects[2].lastModified);
}

TEST(ListObjectsPage, RefusesOtherDocuments) {
  // Well-formed XML with another root element is refused just like text that is not XML.
  EXPECT_FALSE(decodeListObjectsPage("<Error><Code>NoSuchBucket</Code></Error>"));
  EXPECT_FALSE(decodeListObjectsPage("not xml <"));
  auto error = decodeS3Error("<Error><Code>ExpiredToken</Code><Message>gone</Message></Error>");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, "ExpiredToken");
  EXPECT_EQ(error->message, "gone");
}

}  // namespace
}  // namespace oblanto
