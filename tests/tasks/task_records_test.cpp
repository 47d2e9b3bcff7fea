/*
 * Checks what each task record reads from its JSON object and what it writes back. Most of this is
 * one table: a case's members are laid over those of common(), decoded with decodeTask(), and the
 * result of toJson() is compared with the expected object, or the record must have become an
 * ErrorTask. Separate tests cover the taskdone value, the unit of a monitoring end time, and
 * download progress, which is changed on a clone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tasks/model/task_list_decoder.h"
#include "tasks/model/task_records.h"

namespace oblanto {
namespace {

using nlohmann::json;

json common(const std::string& type) {
  return {{"uuid", "A1"}, {"taskdone", 0}, {"date", 1700000000000.0}, {"tasktype", type}};
}

// Compares the record's name with that of a default-made T, so T needs a default constructor. The
// reference points into the task and is valid only as long as the unique_ptr holds it.
template <class T>
const T& as(const std::unique_ptr<Task>& task) {
  EXPECT_EQ(task->recordName(), T().recordName());
  return static_cast<const T&>(*task);
}

// Each case: a task object, whether it reads as its own record, and the object written back.
struct RoundTrip {
  const char* name;
  // In these brace lists nlohmann makes an object only when every element is a pair starting with
  // a text; {"stun:a", "turn:b"} is therefore an array.
  json object;   // members added to the common ones
  json written;  // members expected beside uuid/taskdone/date (null: not its own record)
};

TEST(TaskRecords, DecodeAndWriteBack) {
  // Unknown members are dropped, such as "extra" or the spelling "useLiveCoordinates", but a known
  // member of the wrong type fails the record, as "advancedLogging" sent as text does. One bad
  // array element is enough to fail, like the 3 among the stun urls. "play" may lack its
  // definition, yet if present it must be an object. updateappcontent ignores the percent of 40 it
  // is sent and writes its unset progress as nulls, whereas contentdownload keeps the 40.
  // setplayerids drops null entries from its definition.
  const RoundTrip cases[] = {
      {"stop", json::object(), json::object()},
      {"screenshot", {{"message", "hi"}}, {{"message", "hi"}}},
      {"uploadplaylog", {{"definition", {{"url", "https://s/p"}, {"extra", 1}}}}, {{"definition", {{"url", "https://s/p"}}}}},
      {"uploadplaylog", {{"definition", json::object()}}, nullptr},
      {"uploadplaylog", json::object(), nullptr},
      {"setheartbeaturl", {{"definition", {{"heartbeatUrl", "hb.example"}}}},
       {{"definition", {{"heartbeatUrl", "hb.example"}}}}},
      {"changetimezone", {{"definition", {{"timezone", "Europe/Zurich"}}}},
       {{"definition", {{"timezone", "Europe/Zurich"}}}}},
      {"changedevicename", {{"definition", {{"devicename", "lobby-1"}}}}, {{"definition", {{"devicename", "lobby-1"}}}}},
      {"setntp", {{"definition", {{"ntp_server", "ntp.example"}}}}, {{"definition", {{"ntp_server", "ntp.example"}}}}},
      {"setntp", {{"definition", {{"ntpServer", "ntp.example"}}}}, nullptr},
      {"wakeup", {{"definition", {{"via", "wol"}}}}, {{"definition", {{"via", "wol"}}}}},
      {"deactivatemonitoring", {{"definition", {{"belongsTo", "T9"}}}}, {{"definition", {{"belongsTo", "T9"}}}}},
      {"removeplayerappsettings", {{"definition", {{"appIdentifier", "ads"}}}},
       {{"definition", {{"appIdentifier", "ads"}}}}},
      {"updatecustommeta", {{"definition", {{"type", "t"}, {"url", "u"}}}}, {{"definition", {{"type", "t"}, {"url", "u"}}}}},
      {"setsturntunurls", {{"definition", {{"stunTurnUrls", {"stun:a", "turn:b"}}, {"stunTurnUsername", "u"}}}},
       {{"definition", {{"stunTurnUrls", {"stun:a", "turn:b"}}, {"stunTurnUsername", "u"}}}}},
      {"setsturntunurls", {{"definition", {{"stunTurnUrls", {"stun:a", 3}}}}}, nullptr},
      {"clientwake", {{"definition", {{"clients", {json::object(), {{"ip", "10.0.0.9"}, {"mac", "aa:bb"}}}}}}},
       {{"definition", {{"clients", {json::object(), {{"ip", "10.0.0.9"}, {"mac", "aa:bb"}}}}}}}},
      {"inputevent", {{"definition", {{"type", "mouse"}, {"action", "click"}, {"x", 0.5}}}},
       {{"definition", {{"type", "mouse"}, {"action", "click"}, {"x", 0.5}}}}},
      {"inputevent", {{"definition", {{"type", "touch"}, {"action", "click"}}}}, nullptr},
      {"inputevent", {{"definition", {{"type", "mouse"}, {"action", "drag"}}}}, nullptr},
      {"activatemonitoring",
       {{"taskid", "M1"}, {"definition", {{"until", 1.8e9}, {"screenshots", true}, {"frequency", 5}}}},
       {{"taskid", "M1"}, {"definition", {{"until", 1.8e9}, {"screenshots", true}, {"frequency", 5.0}}}}},
      {"activatemonitoring", {{"definition", {{"until", 1.8e9}, {"screenshots", true}, {"frequency", 5}}}}, nullptr},
      {"play", json::object(), json::object()},
      {"play", {{"taskid", "P"}, {"definition", {{"name", "Lobby"}}}}, {{"taskid", "P"}, {"definition", {{"name", "Lobby"}}}}},
      {"play", {{"definition", "Lobby"}}, nullptr},
      {"updateplayer", {{"definition", {{"baseUrl", "https://u"}}}, {"percent", 12.5}},
       {{"definition", {{"baseUrl", "https://u"}}}, {"percent", 12.5}}},
      {"contentdownload", {{"taskid", "C"}, {"definition", json::object()}}, {{"taskid", "C"}, {"definition", json::object()}}},
      {"contentdownload", {{"definition", json::object()}}, nullptr},
      {"contentdownload", {{"taskid", "C"}}, nullptr},
      {"contentdownload",
       {{"taskid", "C"}, {"percent", 40}, {"definition", {{"folder", "g1"}, {"region", "eu"}, {"bucket", "b"}, {"force", true}}}},
       {{"taskid", "C"}, {"percent", 40}, {"definition", {{"folder", "g1"}, {"region", "eu"}, {"bucket", "b"}, {"force", true}}}}},
      {"contentdownload", {{"taskid", "C"}, {"definition", {{"force", "yes"}}}}, nullptr},
      {"updateappcontent", {{"percent", 40}, {"definition", {{"appIdentifier", "ads"}}}},
       {{"message", nullptr},
        {"definition", {{"appIdentifier", "ads"}}},
        {"bytes_total", nullptr},
        {"bytes_contentgroup_total", nullptr},
        {"bytes_downloaded", nullptr},
        {"download_speed", nullptr},
        {"download_eta", nullptr},
        {"percent", nullptr}}},
      {"setplayerids", {{"definition", {{"a", 1}, {"b", nullptr}}}}, {{"message", nullptr}, {"definition", {{"a", 1}}}}},
      {"setplayerids", {{"definition", json::array()}}, nullptr},
      {"updateplayerappsettings", {{"definition", {{"appIdentifier", "ads"}, {"settings", {{"k", "v"}}}}}},
       {{"definition", {{"appIdentifier", "ads"}, {"settings", {{"k", "v"}}}}}}},
      {"updateplayerappsettings", {{"definition", {{"appIdentifier", "ads"}, {"settings", "v"}}}}, nullptr},
      {"playerreconfiguration", {{"definition", json::object()}}, {{"definition", json::object()}}},
      {"playerreconfiguration", json::object(), nullptr},
      {"playerreconfiguration",
       {{"definition", {{"use_live_coordinates", true}, {"playOnStart", "home"}, {"hasCommandProxy", "10.0.0.2"}}}},
       {{"definition", {{"use_live_coordinates", true}, {"playOnStart", "home"}, {"hasCommandProxy", "10.0.0.2"}}}}},
      {"playerreconfiguration", {{"definition", {{"useLiveCoordinates", true}}}}, {{"definition", json::object()}}},
      {"playerreconfiguration", {{"definition", {{"advancedLogging", "true"}}}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.object.dump());
    json object = common(c.name);
    // Overwrites common members too, and replaces "definition" as a whole, so a case must give its
    // definition in full.
    object.update(c.object);
    auto decoded = decodeTask(object);
    ASSERT_TRUE(decoded);
    // Null and an empty object mean different things here: null expects an ErrorTask, while
    // json::object() expects the proper record with nothing beside the common members.
    if (c.written.is_null()) {
      EXPECT_EQ(decoded->recordName(), "ErrorTask");
      continue;
    }
    EXPECT_NE(decoded->recordName(), "ErrorTask") << decoded->message.value_or("");
    // There is no "tasktype" here, so the comparison also proves that these records do not write
    // their name. Since whole objects are compared, an unexpected extra member fails as well.
    // Integers and floating-point numbers compare by value, so a frequency sent as 5 matches 5.0.
    json expected = {{"uuid", "A1"}, {"taskdone", 0}, {"date", 1700000000000.0}};
    expected.update(c.written);
    EXPECT_EQ(decoded->toJson(), expected);
  }
}

TEST(TaskRecords, CommonFieldsAreTakenAsTheyCome) {
  json object = common("stop");
  // No range is enforced: 7 passes through unchanged, although the tasks elsewhere in these tests
  // start with 0.
  object["taskdone"] = 7;
  auto decoded = decodeTask(object);
  EXPECT_EQ(decoded->taskdone, 7);
  // A taskdone that is not an integer reads neither as the record nor as an ErrorTask.
  object["taskdone"] = "1";
  EXPECT_EQ(decodeTask(object), nullptr);
}

TEST(TaskRecords, ActivateMonitoringUntilIsInSeconds) {
  json object = common("activatemonitoring");
  object["taskid"] = "M";
  // Sent as an integer and held as a double; the number must arrive unscaled, since a conversion
  // from or to milliseconds would change it by a factor of 1000.
  object["definition"] = {{"until", 1800000000}, {"screenshots", false}, {"frequency", 10}};
  const auto decoded = decodeTask(object);
  const auto& monitoring = as<ActivateMonitoringTask>(decoded);
  EXPECT_DOUBLE_EQ(monitoring.definition.until, 1800000000.0);
  EXPECT_FALSE(monitoring.definition.screenshots);
}

TEST(TaskRecords, ContentDownloadProgressIsWrittenWhenSet) {
  json object = common("contentdownload");
  object["taskid"] = "C";
  object["definition"] = {{"folder", "g"}};
  auto decoded = decodeTask(object);
  // Progress is set on a clone to show that the copy shares no state with its source. A field that
  // is unset is left out of the output, not written as null as updateappcontent does: after
  // setting 55 and the speed, "percent" and "download_speed" appear while "bytes_total" is still
  // missing.
  auto copy = decoded->clone();
  auto& download = static_cast<ContentDownloadTask&>(*copy);
  EXPECT_FALSE(download.toJson().contains("percent"));
  download.progress.percent = 55;
  download.progress.downloadSpeed = "1.2 MB/s";
  const json written = download.toJson();
  EXPECT_EQ(written["percent"], 55);
  EXPECT_EQ(written["download_speed"], "1.2 MB/s");
  EXPECT_FALSE(written.contains("bytes_total"));
  // The clone is a copy: the decoded record is unchanged.
  EXPECT_FALSE(decoded->toJson().contains("percent"));
}

}  // namespace
}  // namespace oblanto
