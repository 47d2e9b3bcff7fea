/*
 * Runs a PlayLogCollector against a temporary folder and checks what it leaves on disk: the daily
 * CSV files, their state after a cut-off row, the clean-up and the zip archive. The fixture
 * supplies folders, serial, clock and time zone through callbacks and a pointer, so a test changes
 * the collector's surroundings by setting a fixture member before the next call. Records come from
 * slide(), and writePlayLogToFile chooses the file by the serial and the clock's local day.
 * Results are compared byte for byte or read back by Python in a separate process, so an
 * independent reader judges the output.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/model/date_formatter.h"
#include "core/play_log/play_log_collector.h"
#include "core/play_log/run_command.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Spelled out instead of built from the production headings, so a changed name, order or line
// ending fails here. Row indexes in the tests count these 19 columns from 0: 2 is Date, 3 Time, 10
// Composition/File, 13 Duration.
const std::string kHeader =
    "Serial;Player Name;Date;Time;Content Group;Content Group ID;Channel;Channel ID;Program;Program ID;"
    "Composition/File;CompositionID;Est.Duration;Duration;Reference ID;Customer ID;Trigger;Scheduler;LogType\r\n";

// A file that cannot be opened gives an empty string, so a missing file fails the comparison and
// does not throw.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The view carries its own length, so zero bytes are written too. The stream closes on return,
// before the collector looks at the file.
void writeAll(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Single quotes keep the shell from splitting or expanding the path; the path itself must not
// contain one.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string script() { return quoted(fs::path(OBLANTO_SOURCE_DIR) / "tests/core/play_log/csv_to_json.py"); }

// The files (or the archive's entries) as Python's csv module reads them.
nlohmann::json readWithPython(const std::string& args) {
  // The script's answer is an object keyed by file path, or by entry name with --zip. Each value
  // has "rows" as lists of strings, next to flags such as "bom" or "endsWithCrLf".
  const auto result = testing::runCommand(testing::python3() + " " + script() + " " + args);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The output of a failed run is an error text, on which parse would throw; the failure is
  // already recorded above.
  if (result.exitCode != 0) return nlohmann::json::object();
  return nlohmann::json::parse(result.output);
}

class PlayLogCollectorTest : public ::testing::Test {
 protected:
  // 09:05:07 in Berlin on 2026-12-16; todaysFile() relies on this date.
  PlayLogCollectorTest() : clock_(berlin().fromLocal({2026, 12, 16, 9, 5, 7, 0})) {}

  static const TimeZone& berlin() {
    static const TimeZone zone = *TimeZone::named("Europe/Berlin");
    return zone;
  }

  // The callbacks capture this and read the members when called, so a new serial_ or
  // logsAvailable_ takes effect without building another collector.
  PlayLogCollector::Dependencies deps() {
    PlayLogCollector::Dependencies d;
    d.playLogsFolder = [this]() -> std::optional<fs::path> {
      if (!logsAvailable_) return std::nullopt;
      // The folder appears only once the collector asks for it, so tests that put files there
      // beforehand create it themselves.
      fs::create_directories(logs());
      return logs();
    };
    d.tmpFolder = [this]() -> std::optional<fs::path> {
      fs::create_directories(tmp());
      return tmp();
    };
    d.serialNumber = [this] { return serial_; };
    d.playerName = [] { return std::string("Lobby"); };
    d.clock = &clock_;
    d.timeZone = berlin();
    // Tests that need the clean-up call cleanPlayLogsDir() themselves.
    d.runMaintenance = false;
    return d;
  }

  fs::path logs() const { return dir_ / "playLogs"; }
  fs::path tmp() const { return dir_ / "tmpFiles"; }
  // Holds only for the starting serial and day; tests that change either build their own path.
  fs::path todaysFile() const { return logs() / ("SER-1-2026-12-16_playLog.csv"); }

  // The facts carry a start but no end: the duration runs from start to the collector's clock at
  // this call. A test that wants a duration must move the clock before calling slide().
  PlayLog slide(const std::string& name, TimePoint start, std::string reference = "REF") {
    PlayFacts facts;
    facts.start = start;
    facts.contentGroup = PlayLogNode{"Group", "g"};
    facts.channel = PlayLogNode{"Channel", "c"};
    facts.program = PlayLogNode{"Program", "p"};
    facts.composition = PlayLogNode{name, "s-" + name};
    facts.estimatedDuration = 10;
    facts.referenceId = std::move(reference);
    facts.trigger = "";
    facts.scheduler = "active";
    return collector_.makePlayLog(facts);
  }

  testing::TempDir dir_;
  ManualClock clock_;
  std::string serial_ = "SER-1";
  bool logsAvailable_ = true;
  // Stays the last member: deps() takes the address of clock_, and members are destroyed in
  // reverse order, so the collector goes before the clock, the serial and the folder that its
  // callbacks use.
  PlayLogCollector collector_{deps()};
};

TEST_F(PlayLogCollectorTest, FirstPlayOfADayCreatesTheFileWithItsHeaderThenTheRow) {
  const TimePoint start = clock_.now();
  // 12.3456 seconds, logged as 12.35, while the Time column keeps the start, 09:05:07.
  clock_.advance(12345600us);
  collector_.writePlayLogToFile(slide("One", start));
  EXPECT_EQ(readAll(todaysFile()),
            kHeader + "SER-1;Lobby;2026-12-16;09:05:07;Group;g;Channel;c;Program;p;One;s-One;10.00;12.35;REF;;;active;"
                      "Slide\r\n");
  collector_.writePlayLogToFile(slide("Two", start));
  const auto json = readWithPython(quoted(todaysFile()));
  const auto& file = json[todaysFile().string()];
  EXPECT_FALSE(file["bom"]);
  // The header and two plays: the second write must not repeat the header.
  ASSERT_EQ(file["rows"].size(), 3u);
  EXPECT_EQ(file["rows"][2][10], "Two");
  // Compared exactly, so a missing read bit fails as well as an extra write or execute bit.
  EXPECT_EQ(fs::status(todaysFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// Every column gets each awkward value once; Python's csv module must read back exactly it.
TEST_F(PlayLogCollectorTest, FieldValuesReadBackWithPythonCsv) {
  // The separator, quotes, both line-break characters alone and together, and edge spaces: what a
  // reader could split, trim or unquote wrongly.
  const std::string values[] = {
      "plain",       "semi;colon", "quote\"inside", "\"", "crlf\r\nin the middle", "lone\nLF", "lone\rCR",
      "trailing\r",  "\nleading",  "",               "Grüße 東京 🎉 ñ", " spaced ", ";;;", "\"\"", "tab\tend",
  };
  std::vector<std::vector<std::string>> expected;
  for (size_t v = 0; v < std::size(values); ++v) {
    PlayLog log = slide("x", clock_.now());
    // Walk every column with a shifted value so each value lands in each column.
    std::vector<std::string> row;
    std::string* fields[] = {&log.serial, &log.playerName, &log.date, &log.time, &log.duration, &log.trigger,
                             &log.scheduler};
    std::optional<std::string>* optionals[] = {
        &log.contentGroup,  &log.contentGroupId,    &log.channel,     &log.channelId,  &log.program, &log.programId,
        &log.composition, &log.compositionId, &log.estimatedDuration, &log.referenceId, &log.customerId};
    // Field f of row v gets values[(v + f) % 15], so over the 15 rows each of the 18 text fields
    // takes each value once. In row 2 the serial is "quote\"inside" and the player name a single
    // quote mark. The log type is an enum and stays as it is.
    size_t k = v;
    for (auto* f : fields) *f = values[k++ % std::size(values)];
    for (auto* o : optionals) *o = values[k++ % std::size(values)];
    for (const auto& c : log.columns()) row.emplace_back(c.value_or(""));
    expected.push_back(row);
    // The record's own serial and date are scrambled by now, yet the row still belongs in today's
    // file: the name comes from the serialNumber callback and the clock.
    collector_.writePlayLogToFile(log);
  }
  // Absent values must still leave their empty cells, or the later columns would move to the left.
  // CSV cannot tell absent from empty, so both are expected as "".
  PlayLog absent = slide("x", clock_.now());
  absent.contentGroup = absent.contentGroupId = absent.estimatedDuration = std::nullopt;
  absent.referenceId = absent.customerId = std::nullopt;
  std::vector<std::string> absentRow;
  for (const auto& c : absent.columns()) absentRow.emplace_back(c.value_or(""));
  expected.push_back(absentRow);
  collector_.writePlayLogToFile(absent);

  const auto json = readWithPython(quoted(todaysFile()));
  const auto& rows = json[todaysFile().string()]["rows"];
  // One more for the header. A line break that escaped its quotes would add rows and stop the test
  // here, before the indexing below.
  ASSERT_EQ(rows.size(), expected.size() + 1);
  EXPECT_EQ(rows[0].size(), 19u);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i + 1].get<std::vector<std::string>>(), expected[i]);
  }
}

TEST_F(PlayLogCollectorTest, APlayAcrossMidnightLandsInTheNewDaysFileWithItsStartDate) {
  const TimePoint start = berlin().fromLocal({2026, 12, 16, 23, 59, 50, 0});
  // The play ends at 00:00:10 on the 17th. The file follows the day of writing, the Date and Time
  // columns the start.
  clock_.set(start + 20s);
  collector_.writePlayLogToFile(slide("Late", start));
  const fs::path next = logs() / "SER-1-2026-12-17_playLog.csv";
  EXPECT_FALSE(fs::exists(todaysFile()));
  const auto rows = readWithPython(quoted(next))[next.string()]["rows"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][2], "2026-12-16");
  EXPECT_EQ(rows[1][3], "23:59:50");
  EXPECT_EQ(rows[1][13], "20.00");
}

TEST_F(PlayLogCollectorTest, RowsAreNeverGluedToACutOffRow) {
  fs::create_directories(logs());
  // The quoted CR LF inside this whole row must not be taken for the end of a row.
  const std::string row = "SER-1;Lobby;2026-12-16;09:00:00;;;;;;;\"A\r\nB\";;;1.00;;;;active;Slide\r\n";
  const struct {
    const char* name;
    // The bytes on disk before the collector first opens the file.
    std::string before;
    // The prefix that must stand after the write. Where not even the header was whole, that is a
    // fresh header.
    std::string kept;
  } cases[] = {
      {"cut in a field", kHeader + row + "SER-1;Lob", kHeader + row},
      {"cut inside a quoted line break", kHeader + row + "SER-1;;;;;;;;;;\"A\r\n", kHeader + row},
      {"cut in the header", "Serial;Pla", kHeader},
      {"zeros after a power cut", kHeader + row + std::string(7, '\0'), kHeader + row},
      {"empty file", "", kHeader},
      {"whole rows", kHeader + row, kHeader + row},
  };
  // One file per case (by serial), read back by one run of Python.
  std::string files;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each serial gives another file name, so the collector opens every prepared file for the
    // first time and has to deal with its tail.
    serial_ = "S" + std::to_string(i);
    writeAll(logs() / (serial_ + "-2026-12-16_playLog.csv"), cases[i].before);
    collector_.writePlayLogToFile(slide("New", clock_.now()));
    files += " " + quoted(logs() / (serial_ + "-2026-12-16_playLog.csv"));
  }
  const auto json = readWithPython(files);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const fs::path path = logs() / ("S" + std::to_string(i) + "-2026-12-16_playLog.csv");
    EXPECT_EQ(readAll(path).substr(0, cases[i].kept.size()), cases[i].kept);
    const auto& rows = json[path.string()]["rows"];
    ASSERT_FALSE(rows.empty());
    // A new row glued to a leftover would show up as a row with the wrong number of cells.
    for (const auto& r : rows) EXPECT_EQ(r.size(), 19u);
    EXPECT_EQ(rows.back()[10], "New");
  }
}

TEST_F(PlayLogCollectorTest, AFileRemovedOrReplacedUnderItsNameIsOpenedAgain) {
  collector_.writePlayLogToFile(slide("One", clock_.now()));
  // On POSIX systems an open file lives on after its name is removed, so writing on through an old
  // handle would lose the row without an error.
  fs::remove(todaysFile());
  collector_.writePlayLogToFile(slide("Two", clock_.now()));
  auto rows = readWithPython(quoted(todaysFile()))[todaysFile().string()]["rows"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][10], "Two");

  // Called on the class, not on collector_, which therefore has to notice by itself that the file
  // was replaced.
  PlayLogCollector::csvText(todaysFile());  // replaces the file by a header-only one
  EXPECT_EQ(readAll(todaysFile()), kHeader);
  collector_.writePlayLogToFile(slide("Three", clock_.now()));
  rows = readWithPython(quoted(todaysFile()))[todaysFile().string()]["rows"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][10], "Three");
}

TEST_F(PlayLogCollectorTest, WithoutFolderOrWithAnUnsafeSerialTheRecordIsDropped) {
  logsAvailable_ = false;
  collector_.writePlayLogToFile(slide("One", clock_.now()));
  logsAvailable_ = true;
  // A serial with a path separator would put the file outside playLogs; the record is dropped, not
  // stored under an altered name.
  serial_ = "../escape";
  collector_.writePlayLogToFile(slide("Two", clock_.now()));
  // Passes when the folder is missing as well as when it is empty, since the callback may have
  // created it.
  EXPECT_FALSE(fs::exists(logs()) && !fs::is_empty(logs()));
  // Where "../escape" would lead, seen from playLogs.
  EXPECT_FALSE(fs::exists(dir_ / "escape-2026-12-16_playLog.csv"));
}

TEST_F(PlayLogCollectorTest, CsvTextWritesTheHeaderAloneReplacingAnyFile) {
  fs::create_directories(logs());
  writeAll(todaysFile(), "old content\r\n");
  PlayLogCollector::csvText(todaysFile());
  EXPECT_EQ(readAll(todaysFile()), kHeader);
  PlayLogCollector::csvText(dir_ / "missing-folder" / "x.csv");  // fails quietly
  // The missing parent folder must not be created along the way.
  EXPECT_FALSE(fs::exists(dir_ / "missing-folder"));
}

// One file per day from 2026-01-01 on, created in date order, so creation order and name order
// agree. Noon in UTC plus steps of 24 hours never skips or repeats a day.
void makeDatedFiles(const fs::path& folder, int count) {
  fs::create_directories(folder);
  const TimeZone utc = TimeZone::utc();
  for (int i = 0; i < count; ++i) {
    const TimePoint day = utc.fromLocal({2026, 1, 1, 12, 0, 0, 0}) + std::chrono::hours(24 * i);
    writeAll(folder / ("SER-1-" + DateFormatter("yyyy-MM-dd", std::nullopt, utc).format(day) + "_playLog.csv"),
             kHeader);
  }
}

TEST_F(PlayLogCollectorTest, CleanUpKeepsTheNewest35) {
  makeDatedFiles(logs(), 40);
  writeAll(logs() / ".hidden", "x");  // hidden entries are not counted nor removed
  collector_.cleanPlayLogsDir();
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(logs())) left.push_back(e.path().filename().string());
  // A directory is listed in no fixed order. "." sorts before "S", which puts .hidden at index 0.
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 36u);
  EXPECT_EQ(left[0], ".hidden");
  EXPECT_EQ(left[1], "SER-1-2026-01-06_playLog.csv");  // the 5 oldest are gone
  // January has 31 days, so the 40th file is dated 9 February.
  EXPECT_EQ(left[35], "SER-1-2026-02-09_playLog.csv");

  collector_.cleanPlayLogsDir();  // 35 files: nothing more goes
  EXPECT_EQ(std::distance(fs::directory_iterator(logs()), fs::directory_iterator()), 36);
}

std::optional<std::int64_t> birthNanoseconds(const fs::path& path) {
  struct statx st {};
  // statx can succeed on a file system without creation dates; only the returned mask tells
  // whether the field was filled in.
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &st) != 0 || (st.stx_mask & STATX_BTIME) == 0) {
    return std::nullopt;
  }
  return std::int64_t{st.stx_btime.tv_sec} * 1'000'000'000 + st.stx_btime.tv_nsec;
}

TEST_F(PlayLogCollectorTest, CleanUpRemovesByCreationDateBeforeName) {
  // The file created first is the oldest, whatever its name says.
  fs::create_directories(logs());
  // By name this file sorts after every "SER-1-..." file, so an order by name alone would keep it
  // and remove a dated one.
  writeAll(logs() / "z-first.csv", kHeader);
  const auto first = birthNanoseconds(logs() / "z-first.csv");
  if (!first) GTEST_SKIP() << "this file system keeps no creation dates";
  // Creation dates move in coarse ticks: create probes until one is younger (bounded).
  bool younger = false;
  for (int i = 0; i < 200000 && !younger; ++i) {
    // Writing over the existing probe would keep its creation date; it has to be removed to get a
    // new one.
    fs::remove(logs() / ".probe");
    writeAll(logs() / ".probe", "");
    // An empty optional compares less than any value, so an unreadable date just means another
    // try.
    younger = birthNanoseconds(logs() / ".probe") > first;
  }
  ASSERT_TRUE(younger);
  fs::remove(logs() / ".probe");
  // 35 dated files and z-first.csv make 36, so exactly one has to go.
  makeDatedFiles(logs(), 35);
  collector_.cleanPlayLogsDir();
  EXPECT_EQ(std::distance(fs::directory_iterator(logs()), fs::directory_iterator()), 35);
  EXPECT_FALSE(fs::exists(logs() / "z-first.csv"));
}

TEST_F(PlayLogCollectorTest, ZipPacksEveryFileUnderItsOwnNameAndPassesUnzipTest) {
  makeDatedFiles(logs(), 3);
  writeAll(logs() / ".hidden.tmp", "not packed");
  collector_.writePlayLogToFile(slide("Now", clock_.now()));
  const fs::path archive = collector_.zipPlayLogs();
  EXPECT_EQ(archive, tmp() / "playlog.zip");
  // The messages are thrown away and unzip's exit status is echoed, so "0\n" is the only output
  // that means a pass.
  EXPECT_EQ(testing::runCommand("unzip -tq " + quoted(archive) + " >/dev/null 2>&1; echo $?").output, "0\n");
  const auto entries = readWithPython("--zip " + quoted(archive));
  // Three dated files and today's; the hidden file stays out.
  ASSERT_EQ(entries.size(), 4u);
  for (const char* name : {"SER-1-2026-01-01_playLog.csv", "SER-1-2026-01-03_playLog.csv",
                           "SER-1-2026-12-16_playLog.csv"}) {
    ASSERT_TRUE(entries.contains(name)) << name;
    EXPECT_TRUE(entries[name]["deflated"]);
  }
  EXPECT_EQ(entries["SER-1-2026-12-16_playLog.csv"]["rows"].size(), 2u);
  EXPECT_TRUE(fs::exists(todaysFile()));  // the files stay

  // A second zip replaces the first one.
  collector_.writePlayLogToFile(slide("Later", clock_.now()));
  collector_.zipPlayLogs();
  EXPECT_EQ(readWithPython("--zip " + quoted(archive))["SER-1-2026-12-16_playLog.csv"]["rows"].size(), 3u);
  EXPECT_FALSE(fs::exists(tmp() / ".playlog.zip.tmp"));
}

TEST_F(PlayLogCollectorTest, ZipOfAnEmptyFolderHasNoEntries) {
  fs::create_directories(logs());
  const fs::path archive = collector_.zipPlayLogs();
  // ZipFile refuses a file without a zip end record, so an empty archive must still be a
  // well-formed one.
  const auto result = testing::runCommand(
      testing::python3() + " -c \"import zipfile,sys; print(len(zipfile.ZipFile(sys.argv[1]).infolist()))\" " + quoted(archive));
  EXPECT_EQ(result.output, "0\n");
}

TEST_F(PlayLogCollectorTest, ZipWithoutAFolderThrowsTheUploadText) {
  logsAvailable_ = false;
  // Caught by hand because the exact text matters, not just the type.
  try {
    collector_.zipPlayLogs();
    FAIL() << "no error";
  } catch (const PlayLogError& e) {
    EXPECT_STREQ(e.what(), "could not find playLogs or tmp directory");
  }
}

TEST_F(PlayLogCollectorTest, ZipLeavesOutACutOffRowOfAnOlderFile) {
  fs::create_directories(logs());
  const std::string row = "SER-1;;2026-12-15;10:00:00;;;;;;;;;;1.00;;;;active;Slide\r\n";
  // The collector has not written to this older file, so its tail is still on disk when the
  // archive is made and has to be left out while packing.
  writeAll(logs() / "SER-1-2026-12-15_playLog.csv", kHeader + row + "SER-1;;2026-12-15;10:00:05;;;\"open");
  const auto entries = readWithPython("--zip " + quoted(collector_.zipPlayLogs()));
  EXPECT_EQ(entries["SER-1-2026-12-15_playLog.csv"]["rows"].size(), 2u);
  EXPECT_TRUE(entries["SER-1-2026-12-15_playLog.csv"]["endsWithCrLf"]);
}

// A writer appends rows of many lengths (some spanning pages) while archives are made; each
// archive must pass `unzip -t` and hold only whole rows.
TEST_F(PlayLogCollectorTest, ZipWhileAWriterAppendsHoldsOnlyWholeRows) {
  // Makes sure the first archive already has a file to pack.
  collector_.writePlayLogToFile(slide("first", clock_.now()));
  std::atomic<bool> done{false};
  std::atomic<bool> zipping{false};
  std::atomic<int> rowsDuringZip{0};
  std::thread writer([&] {
    for (int i = 0; i < 6000 && !done; ++i) {
      // References of 50 to 549 characters plus a tail with a separator, a line break and a quote:
      // a copy cut at any CR LF could end inside a quoted field.
      collector_.writePlayLogToFile(slide("row " + std::to_string(i), clock_.now(),
                                          std::string(static_cast<size_t>(50 + (i * 37) % 500), 'x') + ";\r\n\""));
      // Counts rows finished while an archive is being made.
      if (zipping) ++rowsDuringZip;
    }
  });
  for (int archives = 0; archives < 3; ++archives) {
    zipping = true;
    const fs::path archive = collector_.zipPlayLogs();
    zipping = false;
    const auto test = testing::runCommand("unzip -tq " + quoted(archive) + " >/dev/null 2>&1; echo $?");
    EXPECT_EQ(test.output, "0\n");
    const auto entries = readWithPython("--zip " + quoted(archive));
    for (const auto& [name, entry] : entries.items()) {
      EXPECT_TRUE(entry["endsWithCrLf"]) << name;
      for (const auto& r : entry["rows"]) ASSERT_EQ(r.size(), 19u) << name;
    }
  }
  // Stops the writer after its current row; otherwise join would wait for all 6000.
  done = true;
  writer.join();
  // Without a row written during packing, the checks above would prove nothing about writing and
  // packing at the same time.
  EXPECT_GT(rowsDuringZip, 0);
}

}  // namespace
}  // namespace oblanto
