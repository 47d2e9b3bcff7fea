#include "heartbeat/model/heartbeat_response.h"

#include <gtest/gtest.h>

namespace oblanto {
namespace {

// Wraps a payload text as the "payload" string of an answer.
std::string answerWith(const std::string& payloadText, const std::string& extra = "") {
  return nlohmann::json{{"payload", payloadText}}.dump().insert(1, extra);
}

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
  EXPECT_TRUE(p.displaygroups && p.displaygroups->empty());
  EXPECT_EQ(*p.playergroups, (std::vector<std::string>{"b", "a"}));
  EXPECT_FALSE(p.contentgroups);
  EXPECT_EQ(*p.fallback, "fb");
  ASSERT_EQ(p.tasks.size(), 2u);
  EXPECT_EQ(p.tasks[0]["tasktype"], "reboot");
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

TEST(CloudPublicKeyRespons, NeedsTextPubkey) {
  EXPECT_TRUE(decodeCloudPublicKeyRespons(R"({"pubkey":"abc"})"));
  EXPECT_FALSE(decodeCloudPublicKeyRespons("{}"));
  EXPECT_FALSE(decodeCloudPublicKeyRespons(R"({"pubkey":1})"));
  EXPECT_FALSE(decodeCloudPublicKeyRespons(""));
}

}  // namespace
}  // namespace oblanto
