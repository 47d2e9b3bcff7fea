/*
 * Checks how SyncMessage values travel as protobuf wire bytes and as world-sync JSON. One table of
 * messages is encoded, decoded and compared against the protoc tool, so the codec is held to an
 * independent reader as well as to itself. Further tests feed hand-written hex for unknown,
 * repeated and malformed fields, then push whole datagrams through the receiver's size and value
 * bounds. The JSON tests reuse a row of the wire table, which ties them to its order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "groups/model/sync_codec.h"
#include "groups/model/sync_limits.h"
#include "groups/model/world_sync_task.h"
#include "protoc_oracle.h"

namespace oblanto {
namespace {

using testing::fromHex;
using testing::ProtocOracle;
using testing::toHex;

// One message in three forms: setters, hex and protoc text. The hex is compared as a string with
// toHex output, so it must be lower case and without spaces.
struct WireCase {
  const char* name;
  std::function<void(SyncMessage&)> build;
  const char* hex;                // our encoding, the wire form peers send
  const char* text;               // protoc's text form of those bytes
  bool protocEncodesSame = true;  // protoc writes the same bytes from the text
};

// A row may leave build null to mean the default message; calling an empty std::function would
// throw, hence the check.
SyncMessage built(const WireCase& c) {
  SyncMessage m;
  if (c.build) c.build(m);
  return m;
}

// The hex follows from the field numbers: syncid is field 2 with wire type 2, so its tag is 2*8+2
// = 0x12, then length 02 and the bytes 61 62. Action -1 is sign-extended to 64 bits and so takes
// ten varint bytes. Add new rows at the end, because a later test picks the replace row by its
// index, 12.
const WireCase kWire[] = {
    {"default", nullptr, "", ""},
    {"status action", [](SyncMessage& m) { m.set_action(SyncMessage::syncid_status); }, "0807",
     "action: syncid_status\n"},
    {"syncid", [](SyncMessage& m) { m.set_syncid("ab"); }, "12026162", "syncid: \"ab\"\n"},
    {"timestamp", [](SyncMessage& m) { m.set_timestamp(1.0); }, "19000000000000f03f", "timestamp: 1\n"},
    {"statusid", [](SyncMessage& m) { m.add_statusid("a"), m.add_statusid("b"); }, "320161320162",
     "statusid: \"a\"\nstatusid: \"b\"\n"},
    {"paused", [](SyncMessage& m) { m.set_playbackstate(SyncMessage::paused); }, "5801", "playbackstate: paused\n"},
    {"mainLoop", [](SyncMessage& m) { m.set_mainloop(true); }, "6001", "mainLoop: true\n"},
    // protoc writes the sign bit of -0.0; peers leave the field out like +0.0.
    {"negative zero", [](SyncMessage& m) { m.set_timestamp(-0.0), m.set_clock(-0.0); }, "", "", false},
    {"NaN", [](SyncMessage& m) { m.set_timestamp(std::numeric_limits<double>::quiet_NaN()); }, "19000000000000f87f",
     "timestamp: nan\n"},
    {"empty status entry", [](SyncMessage& m) { m.add_statusid("a"), m.add_statusid(""), m.add_statusid("b"); },
     "3201613200320162", "statusid: \"a\"\nstatusid: \"\"\nstatusid: \"b\"\n"},
    {"action 15", [](SyncMessage& m) { m.set_action(static_cast<SyncAction>(15)); }, "080f", "action: 15\n"},
    {"action -1", [](SyncMessage& m) { m.set_action(static_cast<SyncAction>(-1)); }, "08ffffffffffffffffff01",
     "action: -1\n"},
    {"replace with every kind of field",
     [](SyncMessage& m) {
       // Covers varint, double, string and bool fields in one message. The expected bytes run in
       // field-number order, from action (1) to uuid (13); statusid and playbackstate stay unset
       // and so add no bytes.
       m.set_action(SyncMessage::replace_composition), m.set_syncid("s2"), m.set_timestamp(1.5), m.set_from_id("s1");
       m.set_timecode(0.5), m.set_identifier("g"), m.set_clock(2.0), m.set_playbackrate(1.0), m.set_mainloop(true);
       m.set_uuid("U");
     },
     "08011202733219000000000000f83f2202733129000000000000e03f3a01674100000000000000404900000000000"
     "0f03f60016a0155",
     "action: replace_composition\nsyncid: \"s2\"\ntimestamp: 1.5\nfrom_id: \"s1\"\ntimecode: 0.5\nidentifier: "
     "\"g\"\nclock: 2\nplaybackrate: 1\nmainLoop: true\nuuid: \"U\"\n"},
};

TEST(SyncCodec, WireTableBothWaysAndAgainstProtoc) {
  ProtocOracle protoc;
  for (const WireCase& c : kWire) {
    SCOPED_TRACE(c.name);
    const SyncMessage message = built(c);
    const std::string bytes = fromHex(c.hex);
    EXPECT_EQ(toHex(encodeSyncMessage(message)), c.hex);
    const auto decoded = decodeSyncMessage(bytes);
    ASSERT_TRUE(decoded);
    // Two rows ask more than plain equality of sameSyncMessage: NaN must match NaN, and a message
    // set to -0.0 must match the decoded one, where the field is absent and reads as +0.0.
    EXPECT_TRUE(sameSyncMessage(*decoded, message));
    EXPECT_EQ(toHex(encodeSyncMessage(*decoded)), c.hex);
    bool ok = false;
    EXPECT_EQ(protoc.decode(bytes, &ok), c.text);
    EXPECT_TRUE(ok);
    if (c.protocEncodesSame) {
      EXPECT_EQ(toHex(protoc.encode(c.text, &ok)), c.hex);
      EXPECT_TRUE(ok);
    }
  }
}

// The unknown field comes first in the input, so finding it last in the output proves the encoder
// writes known fields first and does not just echo its input. The tags are 20*8 plus the wire
// type: 160 gives a0 01 for a varint, 165 gives a5 01 for four fixed bytes.
TEST(SyncCodec, UnknownFieldsAreKeptAndWrittenAfterTheKnownOnes) {
  ProtocOracle protoc;
  // Field 20 of each wire type, then fields 1 and 13 after it on the wire.
  for (const char* field20 : {"a00105", "a1010100000000000000", "a2010278 79", "a50101020304"}) {
    std::string hex = std::string(field20);
    // One hex literal contains a space, which must go before the string is decoded and compared
    // with toHex output.
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    SCOPED_TRACE(hex);
    const auto decoded = decodeSyncMessage(fromHex(hex + "08076a0155"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->action(), SyncMessage::syncid_status);
    EXPECT_EQ(toHex(encodeSyncMessage(*decoded)), "08076a0155" + hex);
    SyncMessage plain;
    plain.set_action(SyncMessage::syncid_status);
    plain.set_uuid("U");
    // Unknown fields count in the comparison: the known fields are equal here, and field 20 alone
    // makes the messages differ.
    EXPECT_FALSE(sameSyncMessage(*decoded, plain));
    bool ok = false;
    // The leading newline requires 20 to start a line after an earlier one, so digits inside a
    // value cannot match.
    EXPECT_NE(protoc.decode(encodeSyncMessage(*decoded), &ok).find("\n20"), std::string::npos);
    EXPECT_TRUE(ok);
  }
}

// The input interleaves syncid a, statusid x, syncid b, statusid y, action 1 and action 7.
// Singular fields end at b and 7, while both statusid entries survive in wire order.
TEST(SyncCodec, LaterSingularFieldWinsAndRepeatedFieldsAppend) {
  const auto decoded = decodeSyncMessage(fromHex("120161"
                                                 "320178"
                                                 "120162"
                                                 "320179"
                                                 "0801"
                                                 "0807"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->syncid(), "b");
  EXPECT_EQ(decoded->action(), SyncMessage::syncid_status);
  ASSERT_EQ(decoded->statusid_size(), 2);
  EXPECT_EQ(decoded->statusid(1), "y");
}

// The decoder is stricter than protoc: a known field with the wrong wire type refuses the whole
// message. For example 10 05 is field 2 as a varint, although syncid needs wire type 2. In 12 05
// 61 the length promises five bytes and one follows.
TEST(SyncCodec, MalformedBytesAreNoMessage) {
  ProtocOracle protoc;
  struct Case {
    const char* name;
    const char* hex;
    bool protocRefuses;  // protoc keeps a known field of the wrong wire type as an unknown one
  } cases[] = {
      {"one 0xFF byte", "ff", true},
      {"tag without value", "08", true},
      {"cut varint", "0880", true},
      {"length past the end", "120561", true},
      {"field number 0", "0001", true},
      {"double cut short", "19000000", true},
      {"end group without start", "a401", true},
      {"syncid as a varint", "1005", false},
      {"action as a length-delimited record", "0a0100", false},
      {"timestamp as a varint", "1801", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decodeSyncMessage(fromHex(c.hex)));
    // Starts as true, so a row that protoc refuses passes only if decode really writes false.
    bool ok = true;
    protoc.decode(fromHex(c.hex), &ok);
    EXPECT_EQ(ok, !c.protocRefuses);
  }
}

// Rows sit on both sides of the limits: 16 status ids pass and 17 do not, an id of 256 bytes
// passes and 257 does not. The 8193-byte row would not decode either, since 0x12 repeated forms
// 20-byte records and leaves 13 bytes over; expecting tooLarge therefore fixes that size is judged
// before decoding.
TEST(SyncLimits, ReceiverBounds) {
  // The action is set before f runs, so a row can replace it. The component_timecode rows rely on
  // this: there 7200 is accepted as a position, and an infinite value is still refused.
  auto with = [](std::function<void(SyncMessage&)> f) {
    SyncMessage m;
    m.set_action(SyncMessage::play_composition);
    f(m);
    return encodeSyncMessage(m);
  };
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::string bytes;
    // An empty optional means the datagram is accepted; the empty datagram is such a case, as it
    // decodes to the default message.
    std::optional<SyncRefusal> refusal;
  } cases[] = {
      {"empty datagram", "", std::nullopt},
      {"8 KiB of junk", std::string(8 * 1024 + 1, '\x12'), SyncRefusal::tooLarge},
      {"8 KiB junk within the size", std::string(8 * 1024, '\xff'), SyncRefusal::undecodable},
      {"16 status ids", with([](SyncMessage& m) {
         for (int i = 0; i < 16; ++i) m.add_statusid("s");
       }),
       std::nullopt},
      {"1000 status ids", with([](SyncMessage& m) {
         for (int i = 0; i < 1000; ++i) m.add_statusid("s");
       }),
       SyncRefusal::tooManyIds},
      {"17 status ids", with([](SyncMessage& m) {
         for (int i = 0; i < 17; ++i) m.add_statusid("s");
       }),
       SyncRefusal::tooManyIds},
      {"syncid of 256 bytes", with([](SyncMessage& m) { m.set_syncid(std::string(256, 'x')); }), std::nullopt},
      {"syncid of 257 bytes", with([](SyncMessage& m) { m.set_syncid(std::string(257, 'x')); }),
       SyncRefusal::idTooLong},
      {"long status entry", with([](SyncMessage& m) { m.add_statusid(std::string(300, 'x')); }),
       SyncRefusal::idTooLong},
      {"long identifier", with([](SyncMessage& m) { m.set_identifier(std::string(300, 'x')); }),
       SyncRefusal::idTooLong},
      {"timecode NaN", with([](SyncMessage& m) { m.set_timecode(std::nan("")); }), SyncRefusal::badDelay},
      {"timecode inf", with([&](SyncMessage& m) { m.set_timecode(inf); }), SyncRefusal::badDelay},
      {"timecode 1e9", with([](SyncMessage& m) { m.set_timecode(1e9); }), SyncRefusal::badDelay},
      {"timecode 3600", with([](SyncMessage& m) { m.set_timecode(3600.0); }), std::nullopt},
      {"timecode -5", with([](SyncMessage& m) { m.set_timecode(-5.0); }), std::nullopt},
      {"video two hours in",
       with([](SyncMessage& m) { m.set_action(SyncMessage::component_timecode), m.set_timecode(7200.0); }),
       std::nullopt},
      {"video position inf",
       with([&](SyncMessage& m) { m.set_action(SyncMessage::component_timecode), m.set_timecode(-inf); }),
       SyncRefusal::badDelay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SyncDatagram d = readSyncDatagram(c.bytes);
    EXPECT_EQ(d.refusal, c.refusal);
    // A message is present exactly when there is no refusal, so a caller may test either one.
    EXPECT_EQ(d.message.has_value(), !c.refusal.has_value());
  }
}

TEST(WorldSyncTask, DictionaryRoundTripDropsIdentifierAndUnknownFields) {
  // Takes the replace row, which sets an identifier, and appends unknown field 20 with value 5, so
  // that both things the JSON form drops are present to be dropped.
  auto decoded = decodeSyncMessage(fromHex(kWire[12].hex + std::string("a00105")));
  ASSERT_TRUE(decoded);
  decoded->add_statusid("a");
  decoded->add_statusid("");
  const nlohmann::json task = makeWorldSyncTask(*decoded);
  // The default message below gives the same count, so members are written even at their default
  // values and the size does not depend on the content.
  EXPECT_EQ(task.size(), 12u);
  EXPECT_FALSE(task.contains("identifier"));
  EXPECT_EQ(task.at("fromID"), "s1");
  EXPECT_EQ(task.at("action"), 1);
  SyncMessage expected = *decoded;
  expected.clear_identifier();
  // sameSyncMessage also compares unknown fields, so they must be cleared here or the round trip
  // could not match.
  expected.GetReflection()->MutableUnknownFields(&expected)->Clear();
  // Through JSON text, as the world-sync document travels.
  EXPECT_TRUE(sameSyncMessage(parseWorldSyncTask(nlohmann::json::parse(task.dump())), expected));

  const nlohmann::json defaults = makeWorldSyncTask(SyncMessage{});
  EXPECT_EQ(defaults.size(), 12u);
  EXPECT_EQ(defaults.at("statusid"), nlohmann::json::array());
}

// Members are read independently: a timestamp of the wrong type leaves 0.0 and the uuid beside it
// is still taken. Whole numbers do count as doubles. A number inside statusid discards the entire
// list, not just that entry. The action 4294967297 is 2^32 + 1, which a plain cut to 32 bits would
// turn into 1, so expecting 0 shows that the range is checked.
TEST(WorldSyncTask, ValuesOfAnotherTypeKeepTheirDefaults) {
  struct Case {
    const char* name;
    const char* json;
    std::function<void(const SyncMessage&)> check;
  } cases[] = {
      {"timestamp as text", R"({"timestamp":"12","uuid":"U"})",
       [](const SyncMessage& m) {
         EXPECT_EQ(m.timestamp(), 0.0);
         EXPECT_EQ(m.uuid(), "U");
       }},
      {"no uuid", R"({"syncid":"s"})",
       [](const SyncMessage& m) {
         EXPECT_EQ(m.uuid(), "");
         EXPECT_EQ(m.syncid(), "s");
       }},
      {"whole numbers as doubles", R"({"timestamp":0,"timecode":3,"clock":1700000000})",
       [](const SyncMessage& m) {
         EXPECT_EQ(m.timecode(), 3.0);
         EXPECT_EQ(m.clock(), 1700000000.0);
       }},
      {"action 15", R"({"action":15,"playbackstate":2})",
       [](const SyncMessage& m) {
         EXPECT_EQ(m.action(), 15);
         EXPECT_EQ(m.playbackstate(), SyncMessage::stopped);
       }},
      {"action as a fraction", R"({"action":1.5})", [](const SyncMessage& m) { EXPECT_EQ(m.action(), 0); }},
      {"action past 32 bits", R"({"action":4294967297})", [](const SyncMessage& m) { EXPECT_EQ(m.action(), 0); }},
      {"mainLoop as a number", R"({"mainLoop":1})", [](const SyncMessage& m) { EXPECT_FALSE(m.mainloop()); }},
      {"statusid with a number", R"({"statusid":["a",1]})",
       [](const SyncMessage& m) { EXPECT_EQ(m.statusid_size(), 0); }},
      {"identifier is not read", R"({"identifier":"g","other":1})",
       [](const SyncMessage& m) { EXPECT_EQ(m.identifier(), ""); }},
      {"not an object", R"([1,2])", [](const SyncMessage& m) { EXPECT_TRUE(sameSyncMessage(m, SyncMessage{})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(parseWorldSyncTask(nlohmann::json::parse(c.json)));
  }
}

}  // namespace
}  // namespace oblanto
