#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/model/action_data.h"
#include "input/model/draggable_logic.h"
#include "input/model/event_action_dispatch.h"
#include "input/model/event_handling_error.h"
#include "input/model/network_send_params.h"
#include "input/model/request_url.h"
#include "input/model/rs232_params.h"
#include "input/model/scanned_code_address.h"
#include "input/model/swipe_direction.h"

namespace oblanto {
namespace {

using K = EventHandlingError::Kind;

EventAction actionOf(std::string target, std::string method, std::vector<EventAction::Param> params = {}) {
  EventAction a;
  a.target.type = std::move(target);
  a.target.name = "self";
  a.method.type = std::move(method);
  if (!params.empty()) a.method.params = EventAction::Params{std::move(params)};
  return a;
}

TEST(EventActionDispatch, TargetThenMethodChooseTheHandler) {
  using H = EventActionHandler;
  struct Row {
    const char* target;
    const char* method;
    std::optional<H> handler;
  };
  const Row rows[] = {
      {"tcp", "send", H::sendTCP},          {"udp", "send", H::sendUDP},
      {"rs232", "send", H::sendRS232},      {"homekit", "startScene", H::startScene},
      {"homekit", "deviceAction", H::deviceAction}, {"player", "button", H::button},
      {"component", "play", H::play},       {"slide", "show", H::show},
      {"", "hide", H::hide},                {"anything", "request", H::request},
      {"component", "pause", H::pause},     {"component", "resume", H::resume},
      {"tcp", "receive", std::nullopt},     {"player", "play", std::nullopt},
      {"homekit", "play", std::nullopt},    {"udp", "Send", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(handlerOf(actionOf(row.target, row.method)), row.handler) << row.target;
  try {
    handlerOf(actionOf("component", "blink"));
    FAIL() << "no handler for blink";
  } catch (const EventHandlingError& e) {
    EXPECT_EQ(e.kind(), K::notImplemented);
    EXPECT_EQ(e.text(), "notImplemented(\"component : blink\")");
  }
  EXPECT_THROW(handlerOf(actionOf("component", "Play")), EventHandlingError) << "methods match with case";
}

TEST(EventHandlingError, TextNamesTheCaseAndItsPayload) {
  EventAction a = actionOf("component", "play");
  a.delay = 2;
  const EventHandlingError noId(K::noTargetId, a);
  EXPECT_THAT(noId.text(), ::testing::StartsWith("noTargetId(EventAction(delay: 2"));
  EXPECT_THAT(noId.text(), ::testing::HasSubstr("type: \"component\""));
  EXPECT_EQ(EventHandlingError(EventAction::Param{"port", "70000"}).text(), "wrongParam(name: \"port\", value: \"70000\")");
  EXPECT_EQ(EventHandlingError(K::serialPortError, "/tmp/x").text(), "serialPortError(\"/tmp/x\")");
}

ActionBytes bytes(std::initializer_list<int> values) {
  ActionBytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

TEST(DataFromString, FormatPrefixes) {
  struct Row {
    std::string text;
    std::optional<ActionBytes> bytes;  // none: encodingError
    std::string refused = {};
  };
  const std::vector<Row> rows = {
      {"0x41 42 4", bytes({0x41, 0x42, 0x04})},
      {"0x4142", bytes({0x41, 0x42})},
      {"0xabc", bytes({0xAB, 0x0C})},
      {"0x41:4", bytes({0x41, 0x04})},
      {"0xZZ", std::nullopt, "ZZ"},
      {"Hello", bytes({'H', 'e', 'l', 'l', 'o'})},
      {"0aHello", bytes({'H', 'e', 'l', 'l', 'o'})},
      {"0u\xC3\x84", bytes({0xC3, 0x84})},
      {"\xC3\x84", std::nullopt, "\xC3\x84"},
      {"0b101", bytes({0x05})},
      {"0b000000101", bytes({0x05})},
      {"0b100000000", std::nullopt, "100000000"},
      {"0b", std::nullopt, ""},
      {"0b-0", bytes({0})},
      {"0b-1", std::nullopt, "-1"},
      {"0d65", bytes({0x41})},
      {"0d256", bytes({0x01, 0x00})},
      {"0d000256", bytes({0x01, 0x00})},
      {"0d0", bytes({0x00})},
      {"0d12 34", bytes({0x04, 0xD2})},
      {"0d4294967296", bytes({0x01, 0x00, 0x00, 0x00, 0x00})},
      {"0dabc", std::nullopt, "abc"},
      {"0", bytes({0x30})},
      {"07", bytes({})},
      {"0123", bytes({'2', '3'})},
      {"", bytes({})},
  };
  for (const Row& row : rows) {
    if (row.bytes) {
      EXPECT_EQ(dataFromString(row.text), *row.bytes) << row.text;
      continue;
    }
    try {
      dataFromString(row.text);
      ADD_FAILURE() << row.text << " converted";
    } catch (const EventHandlingError& e) {
      EXPECT_EQ(e.kind(), K::encodingError) << row.text;
      EXPECT_EQ(e.text(), "encodingError(\"" + row.refused + "\")") << row.text;
    }
  }
}

TEST(DataFromString, LongTextsStayBounded) {
  // 100,000 digits: one number of about 41,500 bytes, worked out without a quadratic blow-up.
  const ActionBytes big = dataFromString("0d" + std::string(100000, '9'));
  EXPECT_GT(big.size(), 41000u);
  EXPECT_LT(big.size(), 42000u);
  EXPECT_EQ(big.back(), 0xFF);  // 10^n - 1 is odd
  EXPECT_EQ(dataFromString("0b" + std::string(100000, '0')), bytes({0}));
  EXPECT_EQ(dataFromString("0x" + std::string(100000, 'f')).size(), 50000u);
}

TEST(NetworkSend, ParametersInTheirOrder) {
  const auto host = EventAction::Param{"host", "127.0.0.1"};
  const auto port = EventAction::Param{"port", "9100"};
  const auto data = EventAction::Param{"data", "0x0d0a"};
  const NetworkSend send = readNetworkSend(actionOf("tcp", "send", {host, port, data, {"host", "localhost"}}));
  EXPECT_EQ(send.host, "localhost") << "a later parameter wins";
  EXPECT_EQ(send.port, 9100);
  EXPECT_EQ(send.bytes, bytes({0x0D, 0x0A}));
  struct Row {
    std::vector<EventAction::Param> params;
    K kind;
    std::string text;
  };
  const std::vector<Row> rows = {
      {{}, K::missingParams, ""},
      {{port, data}, K::missingParams, ""},
      {{host, port}, K::missingParams, ""},
      {{host, data}, K::missingParams, ""},
      {{host, data, {"port", "70000"}}, K::wrongParam, "wrongParam(name: \"port\", value: \"70000\")"},
      {{host, data, {"port", "80a"}}, K::wrongParam, "wrongParam(name: \"port\", value: \"80a\")"},
      {{host, data, {"port", ""}}, K::wrongParam, "wrongParam(name: \"port\", value: \"\")"},
      {{host, data, {"port", "-1"}}, K::wrongParam, "wrongParam(name: \"port\", value: \"-1\")"},
      {{host, port, {"data", "0xZZ"}}, K::encodingError, "encodingError(\"ZZ\")"},
  };
  for (const Row& row : rows) {
    try {
      readNetworkSend(actionOf("tcp", "send", row.params));
      ADD_FAILURE() << "accepted";
    } catch (const EventHandlingError& e) {
      EXPECT_EQ(e.kind(), row.kind);
      if (!row.text.empty()) {
        EXPECT_EQ(e.text(), row.text);
      }
    }
  }
}

TEST(RequestURL, NormalisedThenFilledWithEncodedValues) {
  struct Row {
    std::string raw;
    std::string normalized;
  };
  const Row normalize[] = {
      {"example.org/hit", "http://example.org/hit"},
      {"https://example.org/", "https://example.org/"},
      {"HTTP://example.org/", "http://HTTP://example.org/"},
      {" \n127.0.0.1:8099/hit\t\r\n", "http://127.0.0.1:8099/hit"},
  };
  for (const Row& row : normalize) {
    std::string text = row.raw;
    normalizeRequestURL(text);
    EXPECT_EQ(text, row.normalized) << row.raw;
  }
  const nlohmann::json data = {{"code", "a b/c?d#e&f"}, {"n", 12}, {"nested", {{"x", "{{y}}"}}},
                               {"crlf", "x\r\nHost: evil"}, {"host", "evil.example"}};
  struct Fill {
    std::string tmpl;
    std::string url;
  };
  const Fill fills[] = {
      {"http://127.0.0.1/hit/{{code}}", "http://127.0.0.1/hit/a%20b%2Fc%3Fd%23e%26f"},
      {"http://127.0.0.1/hit?code={{{code}}}&n={{n}}", "http://127.0.0.1/hit?code=a%20b%2Fc%3Fd%23e%26f&n=12"},
      {"http://127.0.0.1/{{nested.x}}", "http://127.0.0.1/%7B%7By%7D%7D"},
      {"http://127.0.0.1/?v={{crlf}}", "http://127.0.0.1/?v=x%0D%0AHost%3A%20evil"},
      {"http://127.0.0.1/#{{missing}}", "http://127.0.0.1/#"},
      // A malformed tag leaves the address as it was.
      {"http://127.0.0.1/{{code", "http://127.0.0.1/{{code"},
  };
  for (const Fill& f : fills) EXPECT_EQ(fillRequestURL(f.tmpl, data), f.url) << f.tmpl;
  // Data never picks the scheme, host or port.
  for (const std::string tmpl : {"http://{{host}}/x", "http://127.0.0.1:{{n}}/x", "http://a{{code}}.example/",
                                 "http://{{code}", "http://user:{{code}}@127.0.0.1/"}) {
    try {
      fillRequestURL(tmpl, data);
      ADD_FAILURE() << tmpl << " filled";
    } catch (const EventHandlingError& e) {
      EXPECT_EQ(e.kind(), K::invalidRequestUrl) << tmpl;
    }
  }
}

TEST(RS232Params, InterfaceGrammarAndRates) {
  const RS232Params a = readRS232Params({{"interface", "/dev/ttyUSB1:115200"}, {"port", "/dev/ttyS0"}});
  EXPECT_EQ(a.portPath, "/dev/ttyS0");
  EXPECT_EQ(a.rateText, "115200");
  const RS232Params b = readRS232Params({{"interface", "9600,8,N,1"}, {"colour", "red"}, {"data", "0x0d"}});
  EXPECT_EQ(b.portPath, "");
  EXPECT_EQ(b.rateText, "9600");
  EXPECT_EQ(b.dataText, "0x0d");
  EXPECT_THAT(b.infoLines, ::testing::ElementsAre("RS232 Event to much information in interface string",
                                                  "RS232 Event to much information in interface string",
                                                  "RS232 Event to much information in interface string",
                                                  "RS232 Event colour"));
  for (const char* odd : {"", ":", ":::", "/dev/x:", ":19200"}) {
    const RS232Params c = readRS232Params({{"interface", odd}});
    EXPECT_TRUE(c.infoLines.empty()) << odd;
  }
  EXPECT_EQ(readRS232Params({{"interface", ":19200"}}).portPath, "19200") << "the first piece is the path";
}

TEST(RS232Params, RateTextIsADecimalIntegerWithOneOptionalSign) {
  const std::pair<const char*, long> cases[] = {
      {"", 9600},        {"abc", 9600},
      {"19200", 19200},  {"+19200", 19200},
      {"-5", -5},        {"19200 ", 9600},
      {" 19200", 9600},  {"+-5", 9600},
      {"-+5", 9600},     {"++5", 9600},
      {"--5", 9600},     {"+", 9600},
      {"19200.5", 9600}, {"99999999999999999999", 9600},
  };
  for (const auto& [text, rate] : cases) EXPECT_EQ(rs232Rate(text), rate) << '"' << text << '"';
}

TEST(RS232Params, FallbackPortIsTheLastUsableOne) {
  const std::vector<std::string> listed = {"/dev/cu.Bluetooth-Incoming-Port", "/dev/cu.usbserial-A1",
                                           "/dev/cu.usbmodem2", "/dev/cu.debug-console"};
  EXPECT_EQ(fallbackRS232Port(listed, std::nullopt, std::string("/dev/cu.usbmodem2")), "/dev/cu.usbserial-A1");
  EXPECT_EQ(fallbackRS232Port(listed, std::nullopt, std::nullopt), "/dev/cu.usbmodem2");
  EXPECT_EQ(fallbackRS232Port(listed, std::string("/dev/cu.usbmodem2"), std::string("/dev/cu.usbserial-A1")),
            std::nullopt);
  EXPECT_EQ(fallbackRS232Port({"/dev/BLUETOOTH0", "/dev/wlan-x", "/dev/Debug-Console"}, std::nullopt, std::nullopt),
            std::nullopt);
}

TEST(SwipeDirection, LargerMovementDecides) {
  EXPECT_EQ(swipeDirection(200, 300, 120, 250), SwipeDirection::left);
  EXPECT_EQ(swipeDirection(200, 300, 200, 240), SwipeDirection::up);
  EXPECT_EQ(swipeDirection(100, 100, 160, 160), SwipeDirection::right) << "a diagonal is horizontal";
  EXPECT_EQ(swipeDirection(100, 100, 100, 170), SwipeDirection::down);
}

DragPlacement placed(float x, float y, float w, float h) {
  DragPlacement p;
  p.x = x;
  p.y = y;
  p.width = w;
  p.height = h;
  return p;
}

TEST(DraggableLogic, DragAddsTheTranslationThenTheFlick) {
  DraggableLogic logic;
  // Slow: the final sample predicts nothing beyond itself.
  EXPECT_TRUE(logic.dragChanged({500, 250, 500, 250, 0, 0, 1.0}));
  EXPECT_FALSE(logic.dragChanged({550, 230, 550, 230, 50, -20, 1.2}));
  auto end = logic.dragEnded({600, 200, 600, 200, 100, -50, 1.3}, placed(0.2f, 0.5f, 0.1f, 0.1f), 1000, 500, 1.3);
  EXPECT_FLOAT_EQ(end.dropped.x, 0.3f);
  EXPECT_FLOAT_EQ(end.dropped.y, 0.4f);
  EXPECT_EQ(end.thrown, end.dropped);
  EXPECT_FALSE(logic.dragging());

  // A flick 40 points to the right within the last 0.1 s: 1.3 x 40 = 52 points more.
  logic.dragChanged({500, 250, 540, 250, 10, 0, 2.00});
  end = logic.dragEnded({510, 250, 512, 250, 10, 0, 2.05}, placed(0, 0, 0.1f, 0.1f), 1000, 500, 1.3);
  EXPECT_NEAR(end.thrown.x - end.dropped.x, 0.052, 1e-6);
  // The only flick 0.15 s before the end does not count: the final sample's prediction does.
  logic.dragChanged({500, 250, 540, 250, 10, 0, 3.00});
  end = logic.dragEnded({510, 250, 520, 250, 10, 0, 3.15}, placed(0, 0, 0.1f, 0.1f), 1000, 500, 1.3);
  EXPECT_NEAR(end.thrown.x - end.dropped.x, 0.013, 1e-6);
}

TEST(DraggableLogic, PinchTwistAndDoubleTap) {
  DraggableLogic logic;
  const DragPlacement p = placed(0.1f, 0.2f, 0.8f, 0.6f);
  EXPECT_FLOAT_EQ(logic.pinchChanged(3, p), 2.5f);
  EXPECT_FLOAT_EQ(logic.pinchEnded(3, p), 2.5f);
  EXPECT_DOUBLE_EQ(logic.zoomLevel(), 3.0);
  EXPECT_FLOAT_EQ(logic.pinchEnded(0.9, p), 2.5f) << "2.7 is still above the largest zoom";
  EXPECT_FLOAT_EQ(logic.pinchChanged(0.001, placed(0, 0, 0.5f, 0.5f)), 0.2f) << "the smallest zoom";

  EXPECT_DOUBLE_EQ(logic.twistChanged(0.5), 0.5);
  EXPECT_DOUBLE_EQ(logic.twistEnded(0.5), 0.5);
  EXPECT_DOUBLE_EQ(logic.twistChanged(0.25), 0.75);

  DraggableLogic fresh;
  const DragPlacement configured = placed(0.3f, 0.3f, 0.4f, 0.3f);
  DragPlacement shown = configured;
  shown.z = 4;
  const DragPlacement filled = fresh.doubleTapped(shown, configured);
  EXPECT_FLOAT_EQ(filled.width, 1);
  EXPECT_FLOAT_EQ(filled.height, 0.75f);
  EXPECT_FLOAT_EQ(filled.x, 0);
  EXPECT_FLOAT_EQ(filled.y, 0.125f);
  EXPECT_FLOAT_EQ(filled.zoom, 1);
  const DragPlacement back = fresh.doubleTapped(filled, configured);
  EXPECT_EQ(back, configured) << "z 0, zoom 1, rotation 0, mirror none";

  DragPlacement turned = configured;
  turned.rotation = 200 / DraggableLogic::kDegreesPerRadian;
  EXPECT_NEAR(fresh.doubleTapped(turned, configured).rotation * DraggableLogic::kDegreesPerRadian, 360, 1e-9);
  EXPECT_NEAR(fresh.rotationLevel() * DraggableLogic::kDegreesPerRadian, 360, 1e-9);
  turned.rotation = -190 / DraggableLogic::kDegreesPerRadian;
  EXPECT_NEAR(fresh.doubleTapped(turned, configured).rotation * DraggableLogic::kDegreesPerRadian, -360, 1e-9);
}

TEST(ScannedCodeAddress, AFullAddressReplacesOnlyOnAllowedHosts) {
  const std::optional<std::string> own = "https://shop.example/item?id=";
  const std::vector<std::string> allowed = {"partner.example", " Other.Example "};
  struct Row {
    std::optional<std::string> own;
    std::string code;
    bool replace;
    std::optional<std::string> address;
  };
  const Row rows[] = {
      {own, "12345", false, "https://shop.example/item?id=12345"},
      {own, "12345", true, "https://shop.example/item?id=12345"},
      {own, "a b&c", false, "https://shop.example/item?id=a%20b%26c"},
      {own, "https://shop.example/other", true, "https://shop.example/other"},
      {own, "https://partner.example/x", true, "https://partner.example/x"},
      {own, "HTTP://OTHER.example:8080/x", true, "HTTP://OTHER.example:8080/x"},
      {own, "https://partner.example/x", false, "https://shop.example/item?id=https%3A%2F%2Fpartner.example%2Fx"},
      {own, "https://evil.example/", true, "https://shop.example/item?id=https%3A%2F%2Fevil.example%2F"},
      {own, "https://partner.example@evil.example/", true,
       "https://shop.example/item?id=https%3A%2F%2Fpartner.example%40evil.example%2F"},
      {own, "https://evil.example\\@partner.example/", true,
       "https://shop.example/item?id=https%3A%2F%2Fevil.example%5C%40partner.example%2F"},
      {std::nullopt, "12345", false, std::nullopt},
      {std::nullopt, "https://partner.example/x", true, "https://partner.example/x"},
      {std::nullopt, "https://evil.example/x", true, std::nullopt},
  };
  for (const Row& row : rows)
    EXPECT_EQ(addressWithScannedCode(row.own, row.code, row.replace, allowed), row.address) << row.code;
  EXPECT_EQ(webAddressHost("https://[::1]:8080/x"), "[::1]");
  EXPECT_EQ(webAddressHost("https://a.example\n.evil/"), std::nullopt);
  EXPECT_EQ(webAddressHost("ftp://a.example/"), std::nullopt);
}

}  // namespace
}  // namespace oblanto
