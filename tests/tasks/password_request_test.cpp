/*
 * Runs the password and wakeup requests against an in-memory requester, so no network is involved.
 * A test prepares the outcome, makes the request, and then reads back the URLs and bodies that the
 * requester recorded. The password cases come from one table in which a row expects either a
 * password or an error kind. Separate tests check which URLs may carry a password and that a
 * missing reply ends the wait.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tasks/model/task_records.h"
#include "tasks/password_request.h"
#include "tasks/password_server.h"
#include "tasks/wakeup_request.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using Kind = PasswordRequestError::Kind;
using testing::PasswordServer;

// A set password means the call must return it; otherwise the call must throw, and kind is
// compared. For rows that expect a password, kind keeps its default and is not read.
struct PasswordAnswer {
  const char* name;
  RequestOutcome outcome;
  std::optional<std::string> password;
  Kind kind = Kind::requestError;
};

class PasswordAnswers : public ::testing::TestWithParam<PasswordAnswer> {};

TEST_P(PasswordAnswers, TheBodyIsThePasswordOnlyForAPlain200) {
  const PasswordAnswer& a = GetParam();
  PasswordServer server;
  server.answer = a.outcome;
  RebootTask task;
  task.uuid = "U-1";
  try {
    const std::string password = PasswordRequest::getPassword(server, "https://manage.test", task);
    ASSERT_TRUE(a.password) << "took " << password;
    EXPECT_EQ(password, *a.password);
  } catch (const PasswordRequestError& error) {
    ASSERT_FALSE(a.password) << error.what();
    EXPECT_EQ(error.kind(), a.kind) << error.what();
  }
  // Holds for refusals and errors too: one request is sent, with no retry. The payload travels as
  // JSON text rather than as a nested object, because the signature is made over that exact
  // string.
  ASSERT_EQ(server.bodies.size(), 1u);
  EXPECT_EQ(server.urls[0], "https://manage.test/9.5/b2xjf9ew/gdofjwz");
  EXPECT_EQ(
      server.bodies[0],
      (nlohmann::json{{"login", "SERIAL1"}, {"payload", R"({"uuid":"U-1"})"}, {"signature", R"(sig:{"uuid":"U-1"})"}}));
}

// The body is taken byte for byte: outer spaces stay, and a trailing newline turns the refusal
// word into an ordinary password. An empty 200 shares its kind with a failed connection, while 204
// and text that is not UTF-8 count as invalid responses.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordAnswers,
    ::testing::Values(
        PasswordAnswer{"plain", {std::nullopt, 200, " pass word "}, std::string(" pass word ")},
        PasswordAnswer{"refused", {std::nullopt, 200, "PASSWORD_ERROR"}, std::nullopt, Kind::unprivilegedTask},
        PasswordAnswer{"exactComparison", {std::nullopt, 200, "PASSWORD_ERROR\n"}, std::string("PASSWORD_ERROR\n")},
        PasswordAnswer{"unauthorised", {std::nullopt, 401, "secret"}, std::nullopt, Kind::invalidResponse},
        PasswordAnswer{"serverError", {std::nullopt, 500, "secret"}, std::nullopt, Kind::invalidResponse},
        PasswordAnswer{"empty200", {std::nullopt, 200, ""}, std::nullopt, Kind::requestError},
        PasswordAnswer{"noContent", {std::nullopt, 204, ""}, std::nullopt, Kind::invalidResponse},
        PasswordAnswer{"notUtf8", {std::nullopt, 200, "\xff\xfe"}, std::nullopt, Kind::invalidResponse},
        PasswordAnswer{"noConnection", {std::string("refused"), std::nullopt, ""}, std::nullopt, Kind::requestError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordRequest, APasswordNeverCrossesPlainHttpExceptToThisMachine) {
  EXPECT_TRUE(PasswordRequest::mayCarryPassword("https://manage.example.com/9.5/x"));
  EXPECT_TRUE(PasswordRequest::mayCarryPassword("HTTPS://manage.example.com"));
  EXPECT_TRUE(PasswordRequest::mayCarryPassword("http://127.0.0.1:8080/x"));
  EXPECT_TRUE(PasswordRequest::mayCarryPassword("http://localhost/x"));
  EXPECT_TRUE(PasswordRequest::mayCarryPassword("http://[::1]:9000/x"));
  EXPECT_FALSE(PasswordRequest::mayCarryPassword("http://manage.example.com/x"));
  // The whole host has to match. Here the loopback address is only a prefix of a longer host name,
  // and in the next URL it is the user part before the @, so both lead to another machine.
  EXPECT_FALSE(PasswordRequest::mayCarryPassword("http://127.0.0.1.evil.example/x"));
  EXPECT_FALSE(PasswordRequest::mayCarryPassword("http://127.0.0.1@evil.example/x"));
  EXPECT_FALSE(PasswordRequest::mayCarryPassword("ftp://127.0.0.1/x"));

  PasswordServer server;
  RebootTask task;
  EXPECT_THROW(PasswordRequest::getPassword(server, "http://manage.example.com", task), PasswordRequestError);
  EXPECT_EQ(server.count(), 0) << "nothing was sent";
}

TEST(PasswordRequest, ASilentServerEndsTheWait) {
  PasswordServer server;
  // The requester keeps the callback and never calls it, so only the zero timeout passed below can
  // end the call. The 60 seconds are a loose bound that a slow test machine still meets.
  server.silent = true;
  RebootTask task;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(PasswordRequest::getPassword(server, "https://manage.test", task, 0s), PasswordRequestError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
}

// No error means requestWakeup must return normally; otherwise what() must equal the text exactly,
// even when that is empty.
struct WakeAnswer {
  RequestOutcome outcome;
  std::optional<std::string> error;
};

TEST(WakeupRequest, TheBookedTimeInMillisecondsAndTheServersAnswer) {
  // A 404 gives a fixed text whatever its body says, a 500 passes on the body's "error" or an
  // empty text, and a transport error comes through unchanged.
  for (const WakeAnswer& a :
       {WakeAnswer{{std::nullopt, 200, ""}, std::nullopt},
        WakeAnswer{{std::nullopt, 404, "{\"error\":\"x\"}"}, std::string("endpoint not found")},
        WakeAnswer{{std::nullopt, 500, R"({"error":"player unknown"})"}, std::string("player unknown")},
        WakeAnswer{{std::nullopt, 500, ""}, std::string()},
        WakeAnswer{{std::string("timed out"), std::nullopt, ""}, std::string("timed out")}}) {
    PasswordServer server;
    server.answer = a.outcome;
    // 1700000000 seconds become 1700000000000 in the payload, which is parsed before comparing so
    // that key order does not matter.
    const TimePoint at{std::chrono::seconds(1700000000)};
    try {
      WakeupRequest::requestWakeup(server, "https://manage.test", at, true);
      EXPECT_FALSE(a.error);
    } catch (const std::runtime_error& error) {
      ASSERT_TRUE(a.error);
      EXPECT_EQ(error.what(), *a.error);
    }
    ASSERT_EQ(server.urls.size(), 1u);
    EXPECT_EQ(server.urls[0], "https://manage.test/1.0/requesttask/wakeup");
    EXPECT_EQ(nlohmann::json::parse(server.bodies[0]["payload"].get<std::string>()),
              (nlohmann::json{{"timestamp", 1700000000000.0}, {"execute", true}}));
  }
}

}  // namespace
}  // namespace oblanto
