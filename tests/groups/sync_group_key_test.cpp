/*
 * Tests the keyed tag that group members append to an encoded message, and the guard that turns
 * away repeated or badly timed messages. Signing is compared with the openssl command and with
 * protoc, then altered copies of one signed message go through verify and readSyncDatagram, which
 * must agree. The replay test is a single timeline on one guard, so its steps depend on those
 * before them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/encoding.h"
#include "groups/model/sync_codec.h"
#include "groups/model/sync_group_key.h"
#include "groups/model/sync_limits.h"
#include "protoc_oracle.h"
#include "support/command_output.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::toHex;

const std::string kKeyBytes(32, '\x5a');
const std::string kOtherKeyBytes(32, '\x33');

// The result of fromBase64 is dereferenced unchecked, so bytes must hold at least 32 bytes.
SyncGroupKey key(const std::string& bytes = kKeyBytes) { return *SyncGroupKey::fromBase64(encodeBase64(bytes)); }

// Starts with 08 07 32 02 73 31, the action and then statusid s1; the verify test relies on this
// layout when it changes the byte at offset 4.
std::string statusBytes() {
  SyncMessage m;
  m.set_action(SyncMessage::syncid_status);
  m.add_statusid("s1");
  m.set_identifier("grp");
  m.set_uuid("A-B");
  m.set_clock(1000.0);
  return encodeSyncMessage(m);
}

TEST(SyncGroupKey, OnlyBase64OfThirtyTwoBytesOrMoreIsAKey) {
  EXPECT_TRUE(SyncGroupKey::fromBase64(encodeBase64(std::string(32, 'k'))));
  EXPECT_TRUE(SyncGroupKey::fromBase64(encodeBase64(std::string(64, 'k'))));
  EXPECT_FALSE(SyncGroupKey::fromBase64(encodeBase64(std::string(31, 'k'))));
  EXPECT_FALSE(SyncGroupKey::fromBase64(""));
  EXPECT_FALSE(SyncGroupKey::fromBase64("not base64 at all, but long enough to be 32 bytes of text"));
}

// The tag is HMAC-SHA256 over the message's bytes as openssl computes it, in field 100, which
// protoc (a reader without the key) shows as an unknown field.
TEST(SyncGroupKey, TagIsFieldHundredOverTheBytesBefore) {
  const std::string plain = statusBytes();
  const std::string signedBytes = key().sign(plain);
  // The added record is 35 bytes. Its tag is 100*8+2 = 802, written as the varint a2 06, then
  // comes the length 0x20 and the 32-byte digest.
  ASSERT_EQ(signedBytes.size(), plain.size() + 2 + 1 + 32);
  EXPECT_EQ(toHex(signedBytes.substr(plain.size(), 3)), "a20620");

  testing::TempDir dir;
  // The temporary stream closes at the end of this statement, so the file is complete before
  // openssl reads it.
  std::ofstream(dir.path() / "plain", std::ios::binary) << plain;
  const std::string openssl = testing::commandOutput(
      "openssl dgst -sha256 -mac HMAC -macopt hexkey:" + toHex(kKeyBytes) + " -r " + (dir.path() / "plain").string());
  // With -r openssl prints the digest first and the file name after it, so the first 64 characters
  // are the 32 bytes in hex.
  EXPECT_EQ(openssl.substr(0, 64), toHex(signedBytes.substr(plain.size() + 3)));

  testing::ProtocOracle protoc;
  bool ok = false;
  const std::string text = protoc.decode(signedBytes, &ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(text.find("100: \""), std::string::npos) << text;
  // A player without the key keeps the tag as an unknown field and takes the message.
  EXPECT_TRUE(readSyncDatagram(signedBytes).message);
}

TEST(SyncGroupKey, VerifyTable) {
  const std::string plain = statusBytes();
  const std::string good = key().sign(plain);
  std::string flipped = good;
  // Turns the s of s1 into r, which leaves a message that still decodes; just the tag can reveal
  // the change.
  flipped[4] ^= 1;
  std::string badTag = good;
  badTag.back() ^= 1;
  const std::string tagRecord = good.substr(plain.size());
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"signed", good, true},
      {"unsigned", plain, false},
      {"empty", "", false},
      {"a byte of the message changed", flipped, false},
      {"a bit of the tag changed", badTag, false},
      {"made with another key", key(kOtherKeyBytes).sign(plain), false},
      {"tag cut short", good.substr(0, good.size() - 1), false},
      {"two tags", good + tagRecord, false},
      {"tag first", tagRecord + plain, true},  // the tag covers the other bytes wherever it sits
      {"tag of 31 bytes", plain + std::string("\xa2\x06\x1f", 3) + std::string(31, 'x'), false},
      {"field 100 as a varint", plain + std::string("\xa0\x06\x01", 3), false},
      {"junk after the tag", good + "\xff", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(key().verify(c.bytes), c.valid);
    // The cast makes the temporary key addressable, and it lives until the call returns.
    const SyncDatagram d = readSyncDatagram(c.bytes, &static_cast<const SyncGroupKey&>(key()));
    // With a key given, badTag comes before other refusals: the row with a trailing 0xff does not
    // decode, yet it must report badTag rather than undecodable.
    EXPECT_EQ(d.refusal == SyncRefusal::badTag, !c.valid);
  }
}

// A clock may differ from ours by up to 120 s either way. A uuid has to be remembered until its
// own clock leaves that window, not for 120 s after arrival: u5 arrives at 1001 stamped 1121, so
// it stays admissible until 1241 and is still known at 1240. A clockOff verdict does not use up
// the uuid, as u1 is fresh in the very next step.
TEST(SyncReplayGuard, EachUuidOnceAndOnlyNearOurClock) {
  SyncReplayGuard guard;
  using V = SyncReplayGuard::Verdict;
  struct Step {
    const char* name;
    const char* uuid;
    double clock;
    double now;
    V verdict;
  } steps[] = {
      {"fresh", "u1", 1000.0, 1000.0, V::fresh},
      {"the same again", "u1", 1000.0, 1001.0, V::replayed},
      {"another", "u2", 1001.0, 1001.0, V::fresh},
      {"no uuid", "", 1001.0, 1001.0, V::replayed},
      {"clock 121 s behind", "u3", 880.0, 1001.0, V::clockOff},
      {"clock 121 s ahead", "u4", 1122.0, 1001.0, V::clockOff},
      {"clock 120 s ahead", "u5", 1121.0, 1001.0, V::fresh},
      {"stamped 100 s ahead", "u6", 1101.0, 1001.0, V::fresh},
      {"u1 with its old clock once the window passed", "u1", 1000.0, 1121.5, V::clockOff},
      {"u1 with a new clock after the window", "u1", 1121.0, 1121.5, V::fresh},
      // Its clock still admits it 125 s after it came: it is still remembered.
      {"u6 sent again 125 s later", "u6", 1101.0, 1126.0, V::replayed},
      {"u5 sent again 239 s later", "u5", 1121.0, 1240.0, V::replayed},
      {"u5 once its clock is out of the window", "u5", 1121.0, 1241.5, V::clockOff},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(guard.admit(s.uuid, s.clock, s.now), s.verdict);
  }
  // A flood of fresh uuids is remembered up to the bound, no further.
  for (int i = 0; i < 20000; ++i) guard.admit("f" + std::to_string(i), 2000.0, 2000.0);
  EXPECT_EQ(guard.remembered(), SyncReplayGuard::kMaxRemembered);
}

}  // namespace
}  // namespace oblanto
