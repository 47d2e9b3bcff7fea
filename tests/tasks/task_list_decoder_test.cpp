/*
 * Checks how JSON tasks from the server become typed records. decodeTask() picks a record by
 * "tasktype" and tries to read the object as that record; if this fails it falls back to an
 * ErrorTask, and if that cannot be read either it returns null. decodeTaskList() applies this to
 * an array in order, leaving out the nulls, but gives no list when the input is not an array or an
 * element is not an object. The tests build their input with task() and compare recordName() and
 * toJson().
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tasks/model/task_list_decoder.h"
#include "tasks/model/task_records.h"

namespace oblanto {
namespace {

using nlohmann::json;

// Members in extra replace those of the same name as a whole, without merging nested objects. The
// date has a fraction so that a reading as an integer would be noticed.
json task(const std::string& type, json extra = json::object()) {
  json t = {{"uuid", "U-" + type}, {"taskdone", 0}, {"date", 1700000000000.5}, {"tasktype", type}};
  t.update(extra);
  return t;
}

struct NameCase {
  const char* tasktype;
  const char* record;
};

TEST(TaskListDecoder, WireNamesIgnoreCaseAndPickTheirRecord) {
  const json url = {{"definition", {{"url", "https://example.invalid/x"}}}};
  // Letter case is ignored but blanks are not trimmed, so "reboot " is as unknown as "teleport".
  // An unknown name still yields a record instead of null.
  const NameCase cases[] = {
      {"reboot", "RebootTask"},
      {"REBOOT", "RebootTask"},
      {"ReBoOt", "RebootTask"},
      {"unknown", "UnknownTask"},
      {"reboot ", "UnknownTask"},  // trailing blank: no such name
      {"teleport", "UnknownTask"},
      {"screenshot", "ScreenshotTask"},
      {"stop", "StopTask"},
      {"standby", "StandbyTask"},
      {"shutdownos", "ShutdownOSTask"},
      {"restartmediabrowser", "RestartMediaBrowserTask"},
      {"enablevpn", "EnableVPNTask"},
      {"disablevpn", "DisableVPNTask"},
      {"showsysteminfo", "ShowSystemInfoTask"},
      {"systeminfooff", "SystemInfoOffTask"},
      {"activatescheduler", "ActivateSchedulerTask"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tasktype);
    auto decoded = decodeTask(task(c.tasktype));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->recordName(), c.record);
  }
  const NameCase withUrl[] = {
      {"uploadplaylog", "UploadPlaylogTask"},         {"updateaudiosettings", "UpdateAudioSettingsTask"},
      {"updateplayerwindow", "UpdatePlayerWindowTask"}, {"updatemediabrowser", "UpdatePlayerWindowTask"},
      {"updatesyncsettings", "UpdateSyncSettingsTask"}, {"updateflingosettings", "UpdateFlingosettingsTask"},
      {"updatetouchsettings", "UpdateTouchsettingsTask"}, {"updateproxy", "UpdateProxyTask"},
      {"updatedisplays", "UpdateDisplaysTask"},       {"vpnconfig", "VPNConfigTask"},
      {"updaterfidsettings", "UpdateRFIDSettingsTask"}, {"updateonoffschedules", "UpdateOnOffSchedulesTask"},
  };
  for (const auto& c : withUrl) {
    SCOPED_TRACE(c.tasktype);
    auto decoded = decodeTask(task(c.tasktype, url));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->recordName(), c.record);
  }
  // Three names share one record, which needs both "taskid" and "definition". As the name is not
  // written back, the output cannot tell which of them was sent.
  for (const char* name : {"contentdownload", "forcecontentupdate", "updatescheduler", "ContentDownload"}) {
    SCOPED_TRACE(name);
    auto decoded = decodeTask(task(name, {{"taskid", "T"}, {"definition", json::object()}}));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->recordName(), "ContentDownloadTask");
    EXPECT_FALSE(decoded->toJson().contains("tasktype"));  // the record does not keep its name
  }
}

TEST(TaskListDecoder, UnknownTaskKeepsTheNameAsSent) {
  auto decoded = decodeTask(task("reboot "));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(static_cast<const UnknownTask&>(*decoded).tasktype, "reboot ");
  EXPECT_EQ(decoded->toJson()["tasktype"], "reboot ");
}

TEST(TaskListDecoder, AFailingRecordBecomesAnErrorTaskWithTheFailureAsMessage) {
  // The record wants "ntp_server", so "ntpServer" makes it fail. The ErrorTask keeps uuid,
  // tasktype, taskdone and date, but its message is the decoding failure with the path of the
  // missing member, in place of the server's own text.
  auto decoded = decodeTask(task("setntp", {{"message", "from the server"}, {"definition", {{"ntpServer", "x"}}}}));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->recordName(), "ErrorTask");
  const auto& error = static_cast<const ErrorTask&>(*decoded);
  EXPECT_EQ(error.uuid, "U-setntp");
  EXPECT_EQ(error.tasktype, "setntp");
  EXPECT_EQ(error.taskdone, 0);
  EXPECT_DOUBLE_EQ(error.date, 1700000000000.5);
  ASSERT_TRUE(error.message);
  EXPECT_NE(error.message->find("definition.ntp_server"), std::string::npos) << *error.message;
  const json written = error.toJson();
  EXPECT_EQ(written["tasktype"], "setntp");
  EXPECT_FALSE(written.contains("definition"));
}

// An ErrorTask needs uuid, date and a textual tasktype too, so an object lacking one of them has
// no fallback and is left out. Member names are case-sensitive: "UUID" does not count as "uuid".
// Of six elements the first and last remain, in order.
TEST(TaskListDecoder, ObjectsThatReadAsNeitherAreDroppedAndTheirNeighboursKept) {
  json noType = task("reboot");
  noType.erase("tasktype");
  json noDate = task("reboot");
  noDate.erase("date");
  json upperUuid = task("stop");
  upperUuid.erase("uuid");
  upperUuid["UUID"] = "x";
  json nullType = task("stop");
  nullType["tasktype"] = nullptr;
  const json list = json::array({task("stop"), noType, noDate, upperUuid, nullType, task("screenshot")});
  auto decoded = decodeTaskList(list);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 2u);
  EXPECT_EQ((*decoded)[0]->recordName(), "StopTask");
  EXPECT_EQ((*decoded)[1]->recordName(), "ScreenshotTask");
}

// Unlike an unreadable object, an element of another kind discards its good neighbours as well. An
// empty array is a valid list with no tasks, distinct from the missing value that signals failure.
TEST(TaskListDecoder, ANonObjectElementFailsTheWholeList) {
  EXPECT_FALSE(decodeTaskList(json::array({task("stop"), 42})));
  EXPECT_FALSE(decodeTaskList(json::array({"stop"})));
  EXPECT_FALSE(decodeTaskList(json::array({nullptr})));
  EXPECT_FALSE(decodeTaskList(json::object()));
  auto empty = decodeTaskList(json::array());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// The decoder does not merge or drop duplicates; telling them apart is left to whoever takes the
// list.
TEST(TaskListDecoder, RepeatedUuidsAllAppearInOrder) {
  json a = task("stop");
  json b = task("screenshot");
  b["uuid"] = a["uuid"];
  auto decoded = decodeTaskList(json::array({a, b}));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 2u);
  EXPECT_EQ((*decoded)[0]->recordName(), "StopTask");
  EXPECT_EQ((*decoded)[1]->recordName(), "ScreenshotTask");
  EXPECT_EQ((*decoded)[1]->uuid, "U-stop");
}

TEST(TaskListDecoder, SpecialTasks) {
  for (const char* name : {"reboot", "restartmediabrowser", "shutdownos", "standby"}) {
    EXPECT_TRUE(decodeTask(task(name))->isSpecial()) << name;
  }
  EXPECT_TRUE(decodeTask(task("updateplayer", {{"definition", {{"baseUrl", "https://x"}}}}))->isSpecial());
  EXPECT_FALSE(decodeTask(task("stop"))->isSpecial());
  EXPECT_FALSE(decodeTask(task("wakeup", {{"definition", {{"via", "x"}}}}))->isSpecial());
}

}  // namespace
}  // namespace oblanto
