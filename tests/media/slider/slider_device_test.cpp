/*
 * Runs slider view models against a real HTTP device, a python3 script started as a child process
 * that prints a JSON line for a request it sees. The tests alternate between seconds(), which
 * brings the next poll due, and waits that spin the event loop until the request, the value or the
 * report has arrived. Device keeps the requests and the fixture collects the cloud log reports, so
 * a case can compare what was sent, what the slider shows and what was reported.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <mutex>

#include "base/encoding.h"
#include "base/logging/cloud_log.h"
#include "media/slider/slider_component_view_model.h"
#include "support/component_fixture.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

// The demo's device script on loopback, every request it sees recorded.
class Device {
 public:
  // Port 0 lets the system choose a free port. The script prints the one it got, and the
  // constructor waits for that line because base() needs it.
  explicit Device(QStringList extra = {}) {
    process_.setProgram("python3");
    process_.setArguments(QStringList{OBLANTO_SOURCE_DIR "/examples/PdfDemo/slider_device.py", "--port", "0", "--user",
                                      "operator", "--password", "s3cr3t-pw", "--log"} +
                          extra);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
      // One signal can bring several lines or part of one; an unfinished line stays buffered until
      // the next signal.
      while (process_.canReadLine()) {
        const QByteArray line = process_.readLine().trimmed();
        if (line.startsWith("port ")) {
          port_ = line.mid(5).toInt();
        } else {
          requests_.push_back(QJsonDocument::fromJson(line).object());
        }
      }
    });
    process_.start();
    EXPECT_TRUE(testing::spinUntil([this] { return port_ != 0; }, 30000)) << "the device did not start";
  }
  ~Device() { stop(); }
  // Also called by the destructor, where a device stopped earlier returns at once. Waiting for the
  // exit means that the port is closed when this returns.
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(10000);
  }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
  int port() const { return port_; }
  const std::vector<QJsonObject>& requests() const { return requests_; }
  // Satisfied by n or more, so a case that needs an exact number settles first and then compares
  // the size.
  bool waitForRequests(std::size_t n) {
    return testing::spinUntil([&] { return requests_.size() >= n; }, 30000);
  }

 private:
  QProcess process_;
  int port_ = 0;
  std::vector<QJsonObject> requests_;
};

class SliderDevice : public testing::ComponentFixture {
 protected:
  SliderDevice() {
    setCloudLogHandler([this](CloudLogReport report) {
      std::lock_guard lock(mutex_);
      reports_.push_back(std::move(report));
    });
  }
  // The handler captures this and is removed before the members it writes to are destroyed.
  ~SliderDevice() override { setCloudLogHandler(nullptr); }

  // With inputs from 0 to 100, a device value of 42 becomes the slider value 0.42. The
  // getFrequency of 250 is in milliseconds, which is why the cases step by 0.25 seconds for one
  // poll. An empty getter or setter is left unset.
  std::shared_ptr<SliderComponentViewModel> slider(const QString& getter, const QString& setter = {},
                                                   std::string user = "operator") {
    auto c = testing::element("dimmer", ComponentType::slider);
    c->data->setInputMin(0);
    c->data->setInputMax(100);
    if (!getter.isEmpty()) c->data->setValueGetter(getter.toStdString());
    if (!setter.isEmpty()) c->data->setValueSetter(setter.toStdString());
    c->setMetadata(
        {MetaType{"250", "getFrequency", ""}, MetaType{user, "username", ""}, MetaType{"s3cr3t-pw", "password", ""}});
    return make<SliderComponentViewModel>(c);
  }
  std::vector<std::string> reports() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const auto& r : reports_) texts.push_back(r.message);
    return texts;
  }
  // Lets answers in flight arrive.
  void settle() {
    // The condition never holds, so the event loop runs for the full 300 ms.
    testing::spinUntil([] { return false; }, 300);
  }

  testing::LogLines log_;
  std::mutex mutex_;
  std::vector<CloudLogReport> reports_;
};

TEST_F(SliderDevice, PollsAtOnceThenEveryIntervalUntilPaused) {
  Device device;
  auto m = slider(device.base() + "/get");
  m->resume();
  ASSERT_TRUE(testing::spinUntil([&] { return m->value() == 0.3; }, 30000)) << "no value from the getter";
  EXPECT_EQ(m->displayText(), "30%");
  ASSERT_EQ(device.requests().size(), 1u);
  // Starts at 2 because resume() has already polled once; four intervals bring the total to 5.
  for (std::size_t tick = 2; tick <= 5; ++tick) {
    seconds(0.25);
    ASSERT_TRUE(device.waitForRequests(tick)) << "poll " << tick;
  }
  m->pause(false);
  // Eight intervals long, so a poller that survived the pause would show up in the count.
  seconds(2);
  settle();
  EXPECT_EQ(device.requests().size(), 5u);
  m->resume();
  ASSERT_TRUE(device.waitForRequests(6));
  // A second resume replaces the poller: one request a tick, not two.
  m->resume();
  ASSERT_TRUE(device.waitForRequests(7));
  // Request 7 was the new poller's immediate one. This interval adds one, to 8; an old poller
  // still running would make it 9.
  seconds(0.25);
  ASSERT_TRUE(device.waitForRequests(8));
  settle();
  EXPECT_EQ(device.requests().size(), 8u);
  // A stop leaves polling running: the slider played again shows the device's value at once.
  m->stop();
  seconds(0.25);
  ASSERT_TRUE(device.waitForRequests(9)) << "polling ended at the stop";
  // No resume() follows, so the tenth request has to come from the polling that outlived the stop.
  m->play();
  seconds(0.25);
  ASSERT_TRUE(device.waitForRequests(10)) << "the slider played again does not poll";
  m->pause(false);
  seconds(2);
  settle();
  EXPECT_EQ(device.requests().size(), 10u);
  for (const auto& r : device.requests()) EXPECT_TRUE(r["authorised"].toBool());
}

TEST_F(SliderDevice, OnlyANumberOrAJsonObjectMovesTheSlider) {
  Device device({"--level", "42"});
  control_->setState({{"path", "get.json"}});
  auto m = slider(device.base() + "/{{path}}");
  m->resume();
  ASSERT_TRUE(testing::spinUntil([&] { return m->value() == 0.42; }, 30000));
  for (const char* path : {"get.newline", "get.html"}) {
    control_->setState({{"path", path}});
    const std::size_t before = device.requests().size();
    seconds(0.25);
    ASSERT_TRUE(device.waitForRequests(before + 1));
    // The value is checked for not changing, which means nothing before the answer has been
    // handled. The device seeing the request is too early for that, so this waits until as many
    // answers are logged as requests were made.
    ASSERT_TRUE(
        testing::spinUntil([&] { return log_.count("Getter Response: ") >= static_cast<int>(before + 1); }, 30000));
    EXPECT_EQ(m->value(), 0.42) << path;
  }
  EXPECT_TRUE(reports().empty());
}

TEST_F(SliderDevice, ARunOfFailuresIsReportedOnce) {
  Device device;
  control_->setState({{"path", "fail"}});
  auto m = slider(device.base() + "/{{path}}");
  m->resume();
  ASSERT_TRUE(device.waitForRequests(1));
  seconds(0.25);
  ASSERT_TRUE(device.waitForRequests(2));
  // Gives the second failure's answer time to arrive; a duplicate report would otherwise come
  // after the check.
  settle();
  const std::string fail = "loading slider data from url " + device.base().toStdString() +
                           "/fail failed with status code 500 and description Internal Server Error";
  EXPECT_EQ(reports(), std::vector<std::string>{fail});
  // A success ends the run; the next failure is reported again.
  control_->setState({{"path", "get"}});
  seconds(0.25);
  ASSERT_TRUE(testing::spinUntil([&] { return m->value() == 0.3; }, 30000));
  control_->setState({{"path", "fail"}});
  seconds(0.25);
  ASSERT_TRUE(testing::spinUntil([&] { return reports().size() == 2; }, 30000));

  // A device that is gone: a transport error, reported once, the value kept.
  control_->setState({{"path", "get"}});
  seconds(0.25);
  // The value is already 0.3 and cannot show that this poll succeeded, so requests are counted:
  // fail, fail, get, fail, get.
  ASSERT_TRUE(testing::spinUntil([&] { return device.requests().size() == 5; }, 30000));
  // The successful answer must arrive before the device goes. It ends the run of failures; without
  // it the transport error would belong to that run and not be reported.
  settle();
  device.stop();
  seconds(0.25);
  ASSERT_TRUE(testing::spinUntil([&] { return reports().size() == 3; }, 30000));
  // A second poll of the stopped device, which must not add a fourth report.
  seconds(0.25);
  settle();
  ASSERT_EQ(reports().size(), 3u);
  // Searching backwards from position 0 tests for a prefix; the rest is the network's own error
  // text and is not compared.
  EXPECT_EQ(
      reports()[2].rfind("loading slider data from url " + device.base().toStdString() + "/get failed with error. ", 0),
      0u)
      << reports()[2];
  EXPECT_EQ(m->value(), 0.3);
}

TEST_F(SliderDevice, AWrongPasswordIsOneReportAndAnEmptyUserStillSendsTheHeader) {
  Device device;
  auto m = slider(device.base() + "/get", {}, "somebody");
  m->resume();
  ASSERT_TRUE(testing::spinUntil([&] { return reports().size() == 1; }, 30000));
  EXPECT_EQ(reports()[0], "loading slider data from url " + device.base().toStdString() +
                              "/get failed with status code 401 and description Unauthorized");
  // No interval passes after the first slider's poll, so the second request is this slider's
  // immediate one.
  auto anonymous = slider(device.base() + "/get", {}, "");
  anonymous->resume();
  ASSERT_TRUE(device.waitForRequests(2));
  EXPECT_TRUE(device.requests()[1]["header"].toBool());
  EXPECT_FALSE(device.requests()[1]["authorised"].toBool());
  EXPECT_EQ(m->value(), 0);
}

TEST_F(SliderDevice, ADragSendsAFewValuesAndAlwaysTheLast) {
  Device device;
  auto m = slider({}, device.base() + "/set?value={{value}}");
  m->touchBegan();
  // The offset is the total since the touch began and upwards is negative: the last step is 180 of
  // a height of 300, which gives 0.6 and is sent as 60.
  for (int step = 1; step <= 60; ++step) {
    seconds(0.01);
    m->dragMoved(0, -3.0 * step, 60, 300);  // up to 0.6
    testing::spinFor(10);                   // a finger's pace: answers arrive meanwhile
  }
  m->touchEnded();
  settle();
  ASSERT_TRUE(testing::spinUntil(
      [&] { return !device.requests().empty() && device.requests().back()["path"] == "/set?value=60"; }, 30000));
  settle();
  // The first value and the last at least (a busy machine may fold the middle ones into the last).
  const std::size_t sent = device.requests().size();
  EXPECT_GE(sent, 2u);
  // Sixty moves may cause no more than seven requests.
  EXPECT_LE(sent, 7u);
  EXPECT_DOUBLE_EQ(m->value(), 0.6);
  EXPECT_EQ(m->displayText(), "60%");
  // One request at a time: no earlier value overtook the last one at the device.
  auto reader = slider(device.base() + "/get");
  // Reads the level back from the device, which would hold an earlier value if a request had
  // arrived after the last one.
  reader->resume();
  EXPECT_TRUE(testing::spinUntil([&] { return reader->value() == 0.6; }, 30000)) << reader->value();
}

TEST_F(SliderDevice, CredentialsReachOnlyTheHostTheContentWrote) {
  Device other;
  Device device({"--redirect", other.base() + "/get"});
  // Both devices are on loopback and differ by port alone, so credentials sent to the wrong one
  // would show in other.requests().
  control_->setState({{"port", other.port()}, {"path", "@127.0.0.1:" + std::to_string(other.port()) + "/get"}});
  // The port from template data: refused before any request.
  auto aimed = slider("http://127.0.0.1:{{port}}/get");
  aimed->resume();
  // Data in the path is encoded into the path; a redirect is not followed.
  auto encoded = slider(device.base() + "/{{path}}");
  encoded->resume();
  auto redirected = slider(device.base() + "/redirect");
  redirected->resume();
  // Two requests from three sliders: the one with its port from template data makes none.
  ASSERT_TRUE(device.waitForRequests(2));
  settle();
  EXPECT_TRUE(other.requests().empty());
  EXPECT_EQ(log_.count("an endpoint is not requested: its host comes from template data"), 1);
  std::vector<std::string> paths;
  for (const auto& r : device.requests()) paths.push_back(r["path"].toString().toStdString());
  // The two sliders' requests may arrive in either order.
  std::sort(paths.begin(), paths.end());
  // The @, the colon and the slash from the data are escaped, so the value stays a single path
  // segment and cannot be read as a host.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/%40127.0.0.1%3A" + std::to_string(other.port()) + "%2Fget", "/redirect"}));
  ASSERT_TRUE(testing::spinUntil([&] { return reports().size() == 2; }, 30000));
  const auto texts = reports();
  // The redirect itself counts as a failed load and is reported with its status.
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.find("/redirect failed with status code 302") != std::string::npos;
  }));
  // Neither the password nor its encoded header is in any log line.
  const std::string all = log_.text();
  EXPECT_EQ(all.find("s3cr3t-pw"), std::string::npos);
  // Base64 can be decoded by anyone, so a logged header would reveal the password as much as the
  // plain text.
  EXPECT_EQ(all.find(encodeBase64("operator:s3cr3t-pw")), std::string::npos);
  for (const auto& t : texts) EXPECT_EQ(t.find("s3cr3t-pw"), std::string::npos);
}

}  // namespace
}  // namespace oblanto
