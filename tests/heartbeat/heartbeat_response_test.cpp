/*
 * Feeds texts to the decoders for heartbeat answers, pushed payloads and the cloud's public key,
 * and checks what they accept. An answer is JSON whose "payload" is itself JSON held in a string,
 * so it is decoded in two steps, and the inner text is kept as it was for the signature check.
 * Decoding is all or nothing: one field of the wrong type fails the whole answer. Pushed payloads
 * are read without the outer wrapping, under limits on values and nesting, and also yield a short
 * shape line that names tasks and keys.
 */
#include "heartbeat/model/heartbeat_response.h"

#include <gtest/gtest.h>

namespace oblanto {
namespace {

// Wraps a payload text as the "payload" string of an answer.
std::string answerWith(const std::string& payloadText, const std::string& extra = "") {
  // dump() escapes the payload text into a JSON string. Position 1 is just behind the opening
  // brace, so an extra text has to end in its own comma.
  return nlohmann::json{{"payload", payloadText}}.dump().insert(1, extra);
}

// The name becomes part of the test's name, for which GoogleTest takes only letters, digits and
// underscores, and which must not occur twice in the table.
struct AnswerCase {
  const char* name;
  std::string body;
  bool decodes;
};

class AnswerDecoding : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerDecoding, DecodesOrFailsWhole) {
  const auto& c = GetParam();
  auto decoded = decodeHeartbeatResponse(c.body);
  EXPECT_EQ(bool(decoded), c.decodes) << c.body << " -> " << decoded.error;
}

// A payload that is absent or null is accepted, but one that is present must be a string holding
// an object with a "tasks" array. Optional fields may be left out, yet a wrong type such as "60"
// for a number fails the answer, and so does a broken payload beside a readable "error". Only
// "connections" may hold anything, since it is not looked at.
INSTANTIATE_TEST_SUITE_P(
    Table, AnswerDecoding,
    ::testing::Values(
        AnswerCase{"empty_object", "{}", true}, AnswerCase{"only_error", R"({"error":"X"})", true},
        AnswerCase{"payload_null", R"({"payload":null,"signature":null})", true},
        AnswerCase{"minimal_payload", answerWith(R"({"tasks":[]})"), true},
        AnswerCase{"payload_without_tasks", answerWith("{}"), false},
        AnswerCase{"payload_tasks_null", answerWith(R"({"tasks":null})"), false},
        AnswerCase{"payload_tasks_object", answerWith(R"({"tasks":{}})"), false},
        AnswerCase{"payload_as_object", R"({"payload":{"tasks":[]}})", false},
        AnswerCase{"payload_empty_text", R"({"payload":""})", false},
        AnswerCase{"payload_not_json", answerWith("{tasks:"), false},
        AnswerCase{"payload_array", answerWith("[]"), false},
        AnswerCase{"frequency_as_text", answerWith(R"({"tasks":[],"heartbeat_frequency":"60"})"), false},
        AnswerCase{"lat_as_text", answerWith(R"({"tasks":[],"lat":"1.5"})"), false},
        AnswerCase{"status_as_text", answerWith(R"({"tasks":[],"registration_status":"1"})"), false},
        AnswerCase{"status_fraction", answerWith(R"({"tasks":[],"registration_status":1.5})"), false},
        AnswerCase{"number_in_groups", answerWith(R"({"tasks":[],"contentgroups":["a",1]})"), false},
        AnswerCase{"task_not_object", answerWith(R"({"tasks":[1]})"), false},
        AnswerCase{"connections_ignored", answerWith(R"({"tasks":[],"connections":[1,{"x":2}]})"), true},
        AnswerCase{"signature_number", R"({"signature":5})", false},
        AnswerCase{"public_key_object", R"({"public_key":{}})", false},
        AnswerCase{"error_with_broken_payload", R"({"error":"HEARTBEAT_PLAYER_UNREGISTERED","payload":"{"})", false},
        AnswerCase{"not_an_object", "[]", false}, AnswerCase{"empty_body", "", false},
        AnswerCase{"truncated", R"({"signature":"ab)", false}, AnswerCase{"html", "<html>500</html>", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeartbeatResponse, KeepsExactPayloadBytes) {
  auto decoded = decodeHeartbeatResponse(answerWith(R"({"tasks":[]})"));
  ASSERT_TRUE(decoded);
  // These are the bytes a signature is verified over, so they must not be rebuilt from the parsed
  // payload, where spacing or key order could change.
  EXPECT_EQ(*decoded.value->payloadData, R"({"tasks":[]})");
  EXPECT_EQ(decoded.value->payloadData->size(), 12u);
  const auto& p = *decoded.value->payload;
  EXPECT_TRUE(p.tasks.empty());
  EXPECT_FALSE(p.registrationStatus || p.heartbeatFrequency || p.timezone || p.name || p.lat || p.lng ||
               p.displaygroups || p.playergroups || p.contentgroups || p.fallback);
}

TEST(HeartbeatResponse, PayloadBytesAreUtf8WhateverTheOuterEscapes) {
  auto decoded = decodeHeartbeatResponse(R"({"payload":"{\"name\":\"\u00e4\",\"tasks\":[]}"})");
  ASSERT_TRUE(decoded) << decoded.error;
  EXPECT_EQ(*decoded.value->payloadData, "{\"name\":\"\xC3\xA4\",\"tasks\":[]}");
  EXPECT_EQ(*decoded.value->payload->name, "\xC3\xA4");
}

TEST(HeartbeatResponse, ReadsEveryField) {
  const std::string payload = R"({"registration_status":1,"heartbeat_frequency":60,"timezone":"Europe/Berlin",
    "name":"lobby","lat":48.1,"lng":11.5,"displaygroups":[],"playergroups":["b","a"],"contentgroups":null,
    "fallback":"fb","tasks":[{"uuid":"u1","tasktype":"reboot"},{"uuid":"u2"}]})";
  auto decoded = decodeHeartbeatResponse(
      nlohmann::json{{"payload", payload}, {"signature", "c2ln"}, {"error", nullptr}, {"public_key", "PEM"}}.dump());
  ASSERT_TRUE(decoded) << decoded.error;
  const auto& a = *decoded.value;
  EXPECT_EQ(*a.signature, "c2ln");
  EXPECT_FALSE(a.error);
  EXPECT_EQ(*a.publicKey, "PEM");
  const auto& p = *a.payload;
  EXPECT_EQ(*p.registrationStatus, 1);
  EXPECT_DOUBLE_EQ(*p.heartbeatFrequency, 60.0);
  EXPECT_EQ(*p.timezone, "Europe/Berlin");
  // An empty list and null differ: displaygroups is present with no entries, while contentgroups,
  // sent as null, counts as not sent.
  EXPECT_TRUE(p.displaygroups && p.displaygroups->empty());
  // The order of the server's list is kept; it is not sorted.
  EXPECT_EQ(*p.playergroups, (std::vector<std::string>{"b", "a"}));
  EXPECT_FALSE(p.contentgroups);
  EXPECT_EQ(*p.fallback, "fb");
  ASSERT_EQ(p.tasks.size(), 2u);
  EXPECT_EQ(p.tasks[0]["tasktype"], "reboot");
  // Tasks stay raw JSON objects, so a task without a "tasktype" still decodes.
  EXPECT_EQ(p.tasks[1]["uuid"], "u2");
}

TEST(HeartbeatResponse, ShapeNamesNoValues) {
  auto decoded = decodeHeartbeatResponse(
      nlohmann::json{{"payload", R"({"tasks":[{"secret":"hunter2"}]})"}, {"error", "E"}}.dump());
  ASSERT_TRUE(decoded);
  const std::string shape = decoded.value->describeShape();
  EXPECT_EQ(shape.find("hunter2"), std::string::npos);
  EXPECT_NE(shape.find("1 tasks"), std::string::npos);
}

struct PushedCase {
  const char* name;
  std::string text;
  std::string shape;      // the whole shape line; not looked at when empty
  std::string error;      // the decoding's error, "" when it decodes
  std::size_t tasks = 0;  // the tasks it decodes to
  // GoogleTest finds this friend by argument lookup and prints the name in place of the whole
  // case, whose text can exceed a megabyte.
  friend void PrintTo(const PushedCase& c, std::ostream* out) { *out << c.name; }
};

// The extra text lands between the closing bracket of the array and the closing brace, so it has
// to begin with a comma.
std::string tasksText(std::size_t count, const std::string& extra = "") {
  std::string text = R"({"tasks":[)";
  for (std::size_t i = 0; i < count; ++i)
    text += std::string(i ? "," : "") + R"({"uuid":"u)" + std::to_string(i) + R"(","tasktype":"t"})";
  return text + "]" + extra + "}";
}

// The parsed object sorts its keys as text, so k10 comes before k2 in the shape line, although the
// keys are written here in number order.
std::string manyKeys(std::size_t count) {
  std::string text = R"({"tasks":[])";
  for (std::size_t i = 0; i < count; ++i) text += R"(,"k)" + std::to_string(i) + R"(":1)";
  return text + "}";
}

class PushedPayloads : public ::testing::TestWithParam<PushedCase> {};

// A pushed text is read once within the bounds of a peer's message, and its shape line stays
// short whatever the text holds.
TEST_P(PushedPayloads, AreReadWithinBoundsAndDescribedShortly) {
  const PushedCase& c = GetParam();
  const PushedPayload read = readPushedPayload(c.text);
  if (!c.shape.empty()) {
    EXPECT_EQ(read.shape, c.shape);
  }
  EXPECT_EQ(read.payload.error, c.error);
  if (c.error.empty()) {
    ASSERT_TRUE(read.payload);
    EXPECT_EQ(read.payload.value->tasks.size(), c.tasks);
  }
  EXPECT_LT(read.shape.size(), 3000u);
}

// Longer than the 64 bytes at which the shape line cuts a name.
const std::string kLongName(100, 'n');
// The root object is the first level, so 63 nested arrays reach 64 and pass, and one more is
// refused. Of the 31 keys in ManyKeys, 20 are named, "tasks" first, and 11 counted. In LongNames
// the cut counts bytes, not characters: the accented letter takes two, which leaves 62 for the
// rest. A task shows its tasktype and uuid, but its password does not appear.
INSTANTIATE_TEST_SUITE_P(
    Table, PushedPayloads,
    ::testing::Values(
        PushedCase{"Tasks", R"({"tasks":[{"uuid":"u","tasktype":"reboot","password":"s3cret"}],"name":"x"})",
                   "{tasks: [reboot u], name}", "", 1},
        PushedCase{"NotJson", "{tasks", "6 bytes, not valid JSON", "payload: not valid JSON"},
        PushedCase{"Empty", "", "0 bytes, empty body", "payload: empty body"},
        PushedCase{"NotAnObject", "[]", "2 bytes, not a JSON object", "payload: not a JSON object"},
        PushedCase{"SixtyFourLevels", R"({"tasks":[],"x":)" + std::string(63, '[') + std::string(63, ']') + "}",
                   "{tasks: [], x}", "", 0},
        PushedCase{"SixtyFiveLevels", R"({"tasks":[],"x":)" + std::string(64, '[') + std::string(64, ']') + "}",
                   "145 bytes, more than 200000 values or 64 levels", "payload: more than 200000 values or 64 levels"},
        // Five values a task; the root, "tasks", its array, "x" and its number: 200,000 values.
        PushedCase{"AllTheValues", tasksText(39'999, R"(,"x":1)"), "", "", 39'999},
        PushedCase{"OneValueTooMany", tasksText(39'999, R"(,"x":[1])"), "",
                   "payload: more than 200000 values or 64 levels"},
        PushedCase{"ManyKeys", manyKeys(30),
                   "{tasks: [], k0, k1, k10, k11, k12, k13, k14, k15, k16, k17, k18, k19, k2, k20, k21, k22, k23, k24, "
                   "k25, 11 more}",
                   "", 0},
        PushedCase{"LongNames",
                   R"({"tasks":[{"uuid":")" + kLongName + R"(","tasktype":"\u00e9)" + kLongName + R"("}],")" +
                       kLongName + R"(":1})",
                   "{tasks: [\u00e9" + kLongName.substr(0, 62) + "... " + kLongName.substr(0, 64) + "...], " +
                       kLongName.substr(0, 64) + "...}",
                   "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The instantiated suite above runs as Table/PushedPayloads, so this plain test can use the same
// suite name without mixing fixtures. Of 25 tasks, 20 are named and 5 counted.
TEST(PushedPayloads, NameTheFirstTasksAndCountTheRest) {
  const PushedPayload read = readPushedPayload(tasksText(25));
  EXPECT_EQ(read.shape, "{tasks: [t u0, t u1, t u2, t u3, t u4, t u5, t u6, t u7, t u8, t u9, t u10, t u11, t u12, "
                        "t u13, t u14, t u15, t u16, t u17, t u18, t u19, 5 more]}");
}

// A missing key, a number in its place and an empty body all fail to decode.
TEST(CloudPublicKeyRespons, NeedsTextPubkey) {
  EXPECT_TRUE(decodeCloudPublicKeyRespons(R"({"pubkey":"abc"})"));
  EXPECT_FALSE(decodeCloudPublicKeyRespons("{}"));
  EXPECT_FALSE(decodeCloudPublicKeyRespons(R"({"pubkey":1})"));
  EXPECT_FALSE(decodeCloudPublicKeyRespons(""));
}

}  // namespace
}  // namespace oblanto
