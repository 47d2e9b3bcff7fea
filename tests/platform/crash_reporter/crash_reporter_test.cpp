// The crash reporter in a program that really faults (crash_probe): the report it leaves, that the
// program still dies of its signal, and what the next start does with the report.
#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_text.h"
#include "base/logging/cloud_log.h"
#include "platform/fatal_signal_crash_reporter.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

extern char** environ;

namespace oblanto {
namespace {

// Runs the probe on `home` until it ends; its wait status. With `kill`, the probe waits and is sent
// that signal once it is ready.
int runProbe(const std::filesystem::path& home, const std::string& fault, int kill = 0) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string program = OBLANTO_CRASH_PROBE;
  const std::string folder = home.string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()),
                  const_cast<char*>(fault.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return -1;
  }
  char ready[16] = {};
  const ssize_t got = ::read(out[0], ready, sizeof(ready) - 1);  // the probe says "ready", or ends
  if (kill != 0 && got > 0) ::kill(pid, kill);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
  return status;
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string read(const std::filesystem::path& file) { return readFileText(file, 1 << 20).value_or(""); }

// Seconds since 1970 of "time: 2026-05-01T10:00:00Z" in a report; -1 without one.
long long reportTime(const std::string& text) {
  const auto at = text.find("\ntime: ");
  if (at == std::string::npos) return -1;
  std::tm tm{};
  if (!strptime(text.c_str() + at + 7, "%Y-%m-%dT%H:%M:%SZ", &tm)) return -1;
  return static_cast<long long>(timegm(&tm));
}

// The lines of the text that contain `needle`.
std::vector<std::string> linesWith(const std::string& text, const std::string& needle) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find(needle) != std::string::npos) found.push_back(line);
  return found;
}

// Each fatal signal, from a real fault of the program (a stack overflow and a fault in another
// thread among them) or sent by another process: the program leaves one report that names its
// version, user id, serial, build id, signal and time with a backtrace, and dies of the signal all
// the same. The next start names the frames from the program's debug information: the function
// that faulted with its file and line.
TEST(FatalSignalCrashReporter, EachFatalSignalLeavesAReportAndStillEndsTheProgram) {
  struct Case {
    const char* fault;
    int signal;
    const char* name;
    const char* frame;  // a function of the probe that a named frame of the backtrace shows
    int kill = 0;
  };
  const char* kFault = "probe::fault(";
  const Case cases[] = {
      {"segv", SIGSEGV, "SIGSEGV", kFault},
      {"bus", SIGBUS, "SIGBUS", kFault},
      {"fpe", SIGFPE, "SIGFPE", kFault},
      {"ill", SIGILL, "SIGILL", kFault},
      {"abrt", SIGABRT, "SIGABRT", kFault},
      {"stack", SIGSEGV, "SIGSEGV", "probe::deeper("},
      {"thread", SIGSEGV, "SIGSEGV", "probe::faultInThread("},
      {"wait", SIGSEGV, "SIGSEGV", "main at ", SIGSEGV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    testing::TempDir home;
    const long long before = std::time(nullptr);
    const int status = runProbe(home.path(), c.fault, c.kill);
    const long long after = std::time(nullptr);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    const auto files = filesIn(home.path() / "Crashes");
    ASSERT_EQ(files.size(), 1U);
    const std::string name = files[0].filename().string();
    EXPECT_EQ(name.rfind("crash-", 0), 0U) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".new") << name;
    const std::string text = read(files[0]);
    EXPECT_EQ(
        text.rfind("Oblanto crash report\nversion: 9.8.7-probe\nuser id: PROBE-SERIAL\nserial: PROBE-SERIAL\n", 0), 0U)
        << text;
    EXPECT_NE(text.find("\nprogram: " + std::filesystem::canonical(OBLANTO_CRASH_PROBE).string() + "\n"),
              std::string::npos)
        << text;
    const std::vector<std::string> id = linesWith(text, "build id: ");
    ASSERT_EQ(id.size(), 1U) << text;
    EXPECT_EQ(id[0].find_first_not_of("0123456789abcdef", 10), std::string::npos) << id[0];
    EXPECT_GE(id[0].size(), 10U + 16U) << id[0];
    EXPECT_NE(text.find("\nsignal: " + std::to_string(c.signal) + " " + c.name + "\n"), std::string::npos) << text;
    const long long at = reportTime(text);
    EXPECT_GE(at, before) << text;
    EXPECT_LE(at, after) << text;
    const auto backtrace = text.find("\nbacktrace:\n#0 0x");
    ASSERT_NE(backtrace, std::string::npos) << text;
    if (c.kill != 0) {
      EXPECT_NE(text.find("\nsent by process: " + std::to_string(::getpid()) + "\n"), std::string::npos);
    }

    FatalSignalCrashReporter next(home.path() / "Crashes", "9.8.7-probe");
    next.startReporting();
    ASSERT_EQ(next.reports().size(), 1U);
    const std::string named = read(next.reports()[0]);
    EXPECT_EQ(named.substr(0, backtrace), text.substr(0, backtrace));
    bool found = false;
    for (const std::string& line : linesWith(named, c.frame))
      found = found || (line.rfind("#", 0) == 0 && line.find("crash_probe.cpp:") != std::string::npos);
    EXPECT_TRUE(found) << named;
  }
}

// The next start warns of a new report and hands it to the cloud log, once; the start after it
// does neither. The newest ten reports are kept, and what a handler left half-written goes.
TEST(FatalSignalCrashReporter, TheNextStartHandsANewReportOverOnceAndKeepsTheNewestTen) {
  testing::TempDir home;
  const auto folder = home.path() / "Crashes";
  std::filesystem::create_directories(folder);
  std::vector<std::filesystem::path> older;
  for (int i = 0; i < 10; ++i) {
    older.push_back(folder / ("crash-20000101T00000" + std::to_string(i) + "Z-7.txt"));
    std::ofstream(older.back()) << "Oblanto crash report\n";
  }
  const auto unfinished = folder / ".crash-20000102T000000Z-8.new.tmp-000008";
  std::ofstream(unfinished) << "Oblanto crash";
  std::ofstream(folder / "notes") << "kept";
  ASSERT_TRUE(WIFSIGNALED(runProbe(home.path(), "segv")));

  std::vector<CloudLogReport> cloud;
  setCloudLogHandler([&](CloudLogReport report) { cloud.push_back(std::move(report)); });
  testing::LogLines log;
  FatalSignalCrashReporter next(folder, "9.8.8");
  next.startReporting();
  ASSERT_EQ(cloud.size(), 1U);
  EXPECT_EQ(cloud[0].level, LogLevel::failure);
  EXPECT_NE(cloud[0].message.find("\\nserial: PROBE-SERIAL\\n"), std::string::npos) << cloud[0].message;
  EXPECT_NE(cloud[0].message.find("\\nsignal: 11 SIGSEGV\\n"), std::string::npos) << cloud[0].message;
  EXPECT_NE(cloud[0].message.find("backtrace:"), std::string::npos);
  const auto reports = next.reports();
  ASSERT_EQ(reports.size(), 10U);
  const std::filesystem::path report = reports.back();
  EXPECT_EQ(report.extension(), ".txt");
  EXPECT_EQ(log.count("The player crashed at "), 1) << log.text();
  EXPECT_EQ(log.count("(11 SIGSEGV); report " + report.string()), 1) << log.text();
  EXPECT_FALSE(std::filesystem::exists(older[0])) << "the oldest of eleven goes";
  for (std::size_t i = 1; i < older.size(); ++i) EXPECT_TRUE(std::filesystem::exists(older[i])) << i;
  EXPECT_FALSE(std::filesystem::exists(unfinished));
  EXPECT_TRUE(std::filesystem::exists(folder / "notes"));

  FatalSignalCrashReporter third(folder, "9.8.8");
  third.startReporting();
  EXPECT_EQ(cloud.size(), 1U) << "handed over once";
  EXPECT_EQ(log.count("The player crashed at "), 1);
  EXPECT_EQ(third.reports(), reports);
  setCloudLogHandler(nullptr);
}

// A start that ended while it named the frames of a report (a fault in the debug information)
// leaves its mark; the next start then hands the reports over with their frames unnamed, so that
// the naming cannot end every start, and names them again after that.
TEST(FatalSignalCrashReporter, AStartThatEndedNamingFramesNamesNoneTheNextTime) {
  testing::TempDir home;
  const auto folder = home.path() / "Crashes";
  ASSERT_TRUE(WIFSIGNALED(runProbe(home.path(), "segv")));
  std::ofstream(folder / ".naming") << "";
  testing::LogLines log;
  FatalSignalCrashReporter next(folder, "9.8.8");
  next.startReporting();
  EXPECT_FALSE(std::filesystem::exists(folder / ".naming"));
  EXPECT_EQ(log.count("the last start ended while it named the frames of a report; this start names none"), 1)
      << log.text();
  ASSERT_EQ(next.reports().size(), 1U);
  const std::string text = read(next.reports()[0]);
  EXPECT_NE(text.find("\n#0 0x"), std::string::npos) << text;
  EXPECT_EQ(text.find("probe::fault("), std::string::npos) << text;

  ASSERT_TRUE(WIFSIGNALED(runProbe(home.path(), "segv")));
  FatalSignalCrashReporter third(folder, "9.8.8");
  third.startReporting();
  EXPECT_FALSE(std::filesystem::exists(folder / ".naming"));
  ASSERT_EQ(third.reports().size(), 2U);
  EXPECT_NE(read(third.reports()[1]).find("probe::fault("), std::string::npos) << read(third.reports()[1]);
}

// Only files of the handler's naming are reports, in the order of the crash times in their names:
// other files beside a report, however they sort, neither count towards the ten kept nor go out.
// A report's text goes to the logs as one entry, its line ends and other control characters
// escaped.
TEST(FatalSignalCrashReporter, OnlyTheHandlersReportsAreTakenAndTheirTextIsOneEntry) {
  testing::TempDir home;
  const auto folder = home.path() / "Crashes";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(WIFSIGNALED(runProbe(home.path(), "abrt")));
  const auto real = filesIn(folder);
  ASSERT_EQ(real.size(), 1U);
  const std::vector<std::string> others = {"crash-z.txt",
                                           "crash-zz.new",
                                           "crash-99991231T235959Z-.txt",
                                           "crash-99991231T235959Z-1x.new",
                                           "crash-9999123T235959Z-1.txt",
                                           "crash-99991231T2359590-1.txt",
                                           "crash-99991231T235959Z-1.txt.new~",
                                           "crash-99991231T235959Z-1.new.bak",
                                           "crash-\x1b[2J-1.new",
                                           "crash-99991231t235959z-1.txt"};
  for (const std::string& name : others) std::ofstream(folder / name) << "signal: 6 SIGABRT\r\nERROR: forged\x1b[2J\n";
  // An older report whose text is not the handler's.
  const auto forged = folder / "crash-20000101T000000Z-12.new";
  std::ofstream(forged) << "Oblanto crash report\nsignal: 11\x1b]0;x\x07 SIGSEGV\ntime: now\r\nINFO: forged \\ line\n";

  std::vector<CloudLogReport> cloud;
  setCloudLogHandler([&](CloudLogReport report) { cloud.push_back(std::move(report)); });
  testing::LogLines log;
  FatalSignalCrashReporter next(folder, "9.8.8");
  next.startReporting();
  setCloudLogHandler(nullptr);

  const auto reports = next.reports();
  ASSERT_EQ(reports.size(), 2U);
  EXPECT_EQ(reports[0].filename(), "crash-20000101T000000Z-12.txt");
  EXPECT_EQ(reports[1].filename().string(), real[0].filename().replace_extension(".txt").string());
  for (const std::string& name : others) EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
  ASSERT_EQ(cloud.size(), 2U);
  EXPECT_EQ(cloud[0].message,
            "Crash report crash-20000101T000000Z-12.txt:\\nOblanto crash report\\nsignal: 11\\x1b]0;x\\x07 "
            "SIGSEGV\\ntime: now\\r\\nINFO: forged \\\\ line\\n");
  EXPECT_NE(cloud[1].message.find("\\nsignal: 6 SIGABRT\\n"), std::string::npos) << cloud[1].message;
  const std::string text = log.text();
  for (const CloudLogReport& report : cloud)
    EXPECT_EQ(std::count_if(report.message.begin(), report.message.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }),
              0)
        << report.message;
  EXPECT_EQ(log.count("forged"), 1) << text;
  EXPECT_EQ(log.count("\nINFO: forged"), 0) << text;
  EXPECT_EQ(log.count("\x1b"), 0) << text;
  EXPECT_EQ(log.count("The player crashed at now\\r (11\\x1b]0;x\\x07 SIGSEGV); report "), 1) << text;
}

int openDescriptors() {
  int count = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++count;
  return count;
}

// What one start did with the reports of `folder`, run in a child process under `descriptors`
// open files at most (a user service's limit), as the user `user` when one is given.
struct Start {
  bool ended = false;  // within the bound, else the child was killed
  std::vector<std::string> cloud;
  int descriptorsBefore = 0;
  int descriptorsMost = 0;  // when a report went to the cloud log
  std::string log;
};
Start startInChild(const std::filesystem::path& folder, rlim_t descriptors, std::optional<uid_t> user = std::nullopt) {
  testing::TempDir out;
  std::filesystem::permissions(out.path(), std::filesystem::perms::all);  // for the child's user too
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limit{descriptors, descriptors};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
    if (user && (::setgid(*user) != 0 || ::setuid(*user) != 0)) _exit(3);
    int most = 0;
    int n = 0;
    const int before = openDescriptors();
    setCloudLogHandler([&](CloudLogReport report) {
      most = std::max(most, openDescriptors());
      std::ofstream(out.path() / ("cloud-" + std::to_string(n++))) << report.message;
    });
    testing::LogLines log;
    FatalSignalCrashReporter(folder, "9.8.8").startReporting();
    std::ofstream(out.path() / "log") << log.text();
    std::ofstream(out.path() / "descriptors") << before << " " << most;
    _exit(0);
  }
  Start start;
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > bound) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return start;
    }
    ::poll(nullptr, 0, 50);
  }
  start.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  for (int n = 0; std::filesystem::exists(out.path() / ("cloud-" + std::to_string(n))); ++n)
    start.cloud.push_back(read(out.path() / ("cloud-" + std::to_string(n))));
  start.log = read(out.path() / "log");
  std::istringstream(read(out.path() / "descriptors")) >> start.descriptorsBefore >> start.descriptorsMost;
  return start;
}

// Reports that name hostile modules for their frames, older than a real report: a FIFO, and 2,000
// distinct links to the program over the 1,024 files a user service may have open. The start
// ends, naming no frame from the FIFO and opening the program once for all its names, at most the
// first 256 frames of a report; what it opened for a report is closed after it, and the real report
// goes out whole, its frames named.
TEST(FatalSignalCrashReporter, HostileModulesOfAReportNeitherStopTheStartNorSpoilTheRealReport) {
  struct Case {
    const char* name;
    std::function<std::string(const std::filesystem::path&)> frames;  // the backtrace, given a folder for files
  };
  const Case cases[] = {
      {"2,000 links to the program",
       [](const std::filesystem::path& dir) {
         std::string frames;
         for (int i = 0; i < 2000; ++i) {
           const auto link = dir / ("link-" + std::to_string(i));
           std::filesystem::create_symlink(std::filesystem::canonical(OBLANTO_CRASH_PROBE), link);
           frames += "#" + std::to_string(i) + " 0x1010 +0x1010 " + link.string() + "\n";
         }
         return frames;
       }},
      {"a FIFO as a module",
       [](const std::filesystem::path& dir) {
         ::mkfifo((dir / "module").c_str(), 0600);
         return "#0 0x1010 +0x1010 " + (dir / "module").string() + "\n";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir home;
    testing::TempDir modules;
    const auto folder = home.path() / "Crashes";
    ASSERT_TRUE(WIFSIGNALED(runProbe(home.path(), "segv")));
    const auto hostile = folder / "crash-20000101T000000Z-7.new";
    std::ofstream(hostile) << "Oblanto crash report\nsignal: 11 SIGSEGV\nbacktrace:\n" << c.frames(modules.path());

    const Start start = startInChild(folder, 1024);
    ASSERT_TRUE(start.ended);
    ASSERT_EQ(start.cloud.size(), 2U) << start.log.substr(0, 2000);
    EXPECT_NE(start.cloud[1].find("\\nsignal: 11 SIGSEGV\\n"), std::string::npos) << start.cloud[1];
    EXPECT_NE(start.cloud[1].find("probe::fault("), std::string::npos) << start.cloud[1];
    EXPECT_LE(start.descriptorsMost, start.descriptorsBefore + 2);
    const auto reports = FatalSignalCrashReporter(folder, "9.8.8").reports();
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0].filename(), "crash-20000101T000000Z-7.txt");
    EXPECT_LE(linesWith(read(reports[0]), ": ").size(), 256U + 1U);  // the signal's line and named frames
    EXPECT_EQ(reports[1].extension(), ".txt");
    EXPECT_NE(read(reports[1]).find("probe::fault("), std::string::npos);
  }
}

// A report that cannot be read is never handed over as an empty one: one the player may not read
// waits for the next start; one larger than any the handler writes goes out saying so.
TEST(FatalSignalCrashReporter, AReportThatCannotBeReadIsNotHandedOverEmpty) {
  testing::TempDir home;
  const auto folder = home.path() / "Crashes";
  std::filesystem::create_directories(folder);
  // Another user runs the start, so that a file it may not read is one root may not read either.
  const std::optional<uid_t> user = ::geteuid() == 0 ? std::optional<uid_t>(65534) : std::nullopt;
  std::filesystem::permissions(home.path(), std::filesystem::perms(0755));
  std::filesystem::permissions(folder, std::filesystem::perms(0777));
  const auto unreadable = folder / "crash-20000101T000000Z-1.new";
  std::ofstream(unreadable) << "Oblanto crash report\nsignal: 11 SIGSEGV\n";
  std::filesystem::permissions(unreadable, std::filesystem::perms::none);
  const auto large = folder / "crash-20000101T000000Z-2.new";
  std::ofstream(large) << "Oblanto crash report\nsignal: 11 SIGSEGV\n" << std::string(300 * 1024, 'x') << "\n";

  const Start start = startInChild(folder, 1024, user);
  ASSERT_TRUE(start.ended);
  EXPECT_TRUE(std::filesystem::exists(unreadable));
  EXPECT_NE(start.log.find("the report " + unreadable.string() + " cannot be read (" + std::strerror(EACCES) +
                           "); it waits for the next start"),
            std::string::npos)
      << start.log;
  ASSERT_EQ(start.cloud.size(), 1U);
  EXPECT_EQ(start.cloud[0],
            "Crash report crash-20000101T000000Z-2.txt:\\nThe report is larger than 262144 bytes and was not read.\\n");
  EXPECT_TRUE(std::filesystem::exists(folder / "crash-20000101T000000Z-2.txt"));
}

// However many reports wait, a start hands over only those it keeps, the newest ten, and says in
// one line how many older ones it removed unsent.
TEST(FatalSignalCrashReporter, AStartHandsOverOnlyTheReportsItKeeps) {
  testing::TempDir home;
  const auto folder = home.path() / "Crashes";
  std::filesystem::create_directories(folder);
  for (int i = 10; i < 35; ++i)
    std::ofstream(folder / ("crash-20000101T0000" + std::to_string(i) + "Z-7.new"))
        << "Oblanto crash report\nsignal: 11 SIGSEGV\ntime: 2000-01-01T00:00:" << i << "Z\n";
  std::vector<CloudLogReport> cloud;
  setCloudLogHandler([&](CloudLogReport report) { cloud.push_back(std::move(report)); });
  testing::LogLines log;
  FatalSignalCrashReporter next(folder, "9.8.8");
  next.startReporting();
  setCloudLogHandler(nullptr);
  ASSERT_EQ(cloud.size(), 10U);
  EXPECT_NE(cloud[0].message.find("time: 2000-01-01T00:00:25Z"), std::string::npos) << cloud[0].message;
  EXPECT_EQ(log.count("The player crashed at "), 10) << log.text();
  EXPECT_EQ(log.count("crash reporting: 15 waiting reports older than the newest 10 are removed without being handed "
                      "over"),
            1)
      << log.text();
  const auto kept = next.reports();
  ASSERT_EQ(kept.size(), 10U);
  for (const auto& report : kept) EXPECT_EQ(report.extension(), ".txt") << report;
}

}  // namespace
}  // namespace oblanto
