#include "platform/fatal_signal_crash_reporter.h"

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include "base/atomic_file.h"
#include "base/encoding.h"
#include "base/file_text.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/text.h"
#include "platform/crash_frame_names.h"

namespace oblanto {
namespace {

// What the handler reads; set up before it is installed. Two heads, so that a change of the
// user id or the serial after the start never shows a handler a half-written one.
constexpr std::size_t kHeadCapacity = 2048;
struct Head {
  char text[kHeadCapacity];
  std::size_t size = 0;
};
Head heads[2];
std::atomic<int> currentHead{-1};
std::atomic<int> folderFd{-1};
// The program's file, for its frames: the loader knows it by no name.
char programPath[4096];
// The first fatal signal writes the report; one in another thread meanwhile waits for it.
std::atomic<int> entered{0};
std::atomic<bool> reportDone{false};
// A stack of its own for the handler, so that a stack overflow is reported too.
constexpr std::size_t kSignalStackSize = 64 * 1024;
alignas(16) char signalStack[kSignalStackSize];

constexpr std::string_view kPendingSuffix = ".new";
constexpr std::string_view kHandedSuffix = ".txt";
constexpr std::string_view kReportPrefix = "crash-";
constexpr std::uintmax_t kMaxReportBytes = 256 * 1024;
constexpr std::size_t kMaxCloudText = 16 * 1024;
constexpr std::string_view kNamingMark = ".naming";
// How long a start names the frames of its reports at most; the frames after keep their offsets.
constexpr auto kNamingTime = std::chrono::seconds(10);

const char* signalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Appends to a fixed buffer, cutting what does not fit; no allocation.
struct Text {
  char* data;
  std::size_t capacity;
  std::size_t size = 0;

  void add(std::string_view s) {
    const std::size_t n = std::min(s.size(), capacity - size);
    std::memcpy(data + size, s.data(), n);
    size += n;
  }
  void add(const char* s) { add(std::string_view(s, std::strlen(s))); }
  void number(std::uint64_t value, int width = 0, int base = 10) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value % static_cast<unsigned>(base)];
      value /= static_cast<unsigned>(base);
    } while (value != 0 && n < 24);
    while (n < width && n < 24) digits[n++] = '0';
    while (n > 0 && size < capacity) data[size++] = digits[--n];
  }
};

// The UTC calendar date and time of seconds since 1970, as 20260501T100000Z or
// 2026-05-01T10:00:00Z (civil-from-days, without the C library's time functions).
void addTime(Text& out, std::int64_t seconds, bool compact) {
  const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const std::int64_t secondOfDay = seconds - days * 86400;
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  out.number(static_cast<std::uint64_t>(std::max<std::int64_t>(year, 0)), 4);
  if (!compact) out.add("-");
  out.number(static_cast<std::uint64_t>(month), 2);
  if (!compact) out.add("-");
  out.number(static_cast<std::uint64_t>(day), 2);
  out.add("T");
  out.number(static_cast<std::uint64_t>(secondOfDay / 3600), 2);
  if (!compact) out.add(":");
  out.number(static_cast<std::uint64_t>(secondOfDay / 60 % 60), 2);
  if (!compact) out.add(":");
  out.number(static_cast<std::uint64_t>(secondOfDay % 60), 2);
  out.add("Z");
}

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The instruction the signal interrupted; 0 where unknown.
std::uintptr_t interruptedAt(const void* context) {
  if (context == nullptr) return 0;
  const auto* state = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(state->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(state->uc_mcontext.pc);
#else
  (void)state;
  return 0;
#endif
}

// A line a frame, from the one the signal interrupted on ("#0 0x55d0c09b6450 +0x9b6450
// /usr/bin/oblanto": the address, its offset in its module and the module's file), for the next
// start to name. The loader's look-up (dladdr1) is what backtrace_symbols_fd uses too.
void writeFrames(int fd, const void* context) {
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  const std::uintptr_t interrupted = interruptedAt(context);
  int first = 0;
  for (int i = 0; i < count; ++i)
    if (reinterpret_cast<std::uintptr_t>(frames[i]) == interrupted) {
      first = i;
      break;
    }
  for (int i = first; i < count; ++i) {
    char buffer[sizeof(programPath) + 64];
    Text line{buffer, sizeof(buffer) - 1};
    const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
    line.add("#");
    line.number(static_cast<std::uint64_t>(i - first));
    line.add(" 0x");
    line.number(address, 0, 16);
    Dl_info found{};
    link_map* module = nullptr;
    if (::dladdr1(frames[i], &found, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) != 0 && module != nullptr) {
      line.add(" +0x");
      line.number(address - module->l_addr, 0, 16);
      line.add(" ");
      line.add(module->l_name[0] != '\0' ? module->l_name : programPath);
    }
    line.add("\n");
    writeAll(fd, buffer, line.size);
  }
}

void writeReport(int signal, const siginfo_t* info, const void* context) {
  const int folder = folderFd.load();
  const int head = currentHead.load();
  if (folder < 0 || head < 0) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const pid_t pid = ::getpid();

  char name[96];
  Text file{name, sizeof(name) - 1};
  file.add(kReportPrefix);
  addTime(file, now.tv_sec, true);
  file.add("-");
  file.number(static_cast<std::uint64_t>(pid));
  file.add(kPendingSuffix);
  name[file.size] = '\0';
  // The atomic writer's temporary name, so that the next start removes an unfinished one.
  char temporary[128];
  Text temp{temporary, sizeof(temporary) - 1};
  temp.add(".");
  temp.add(std::string_view(name, file.size));
  temp.add(".tmp-");
  temp.number(static_cast<std::uint64_t>(pid) % 1000000, 6);
  temporary[temp.size] = '\0';

  const int fd = ::openat(folder, temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  writeAll(fd, heads[head].text, heads[head].size);
  char buffer[512];
  Text line{buffer, sizeof(buffer)};
  line.add("signal: ");
  line.number(static_cast<std::uint64_t>(signal));
  line.add(" ");
  line.add(signalName(signal));
  line.add("\n");
  if (info != nullptr && info->si_code <= 0) {
    line.add("sent by process: ");
    line.number(static_cast<std::uint64_t>(info->si_pid));
    line.add("\n");
  } else if (info != nullptr && signal != SIGABRT) {
    line.add("address: 0x");
    line.number(reinterpret_cast<std::uintptr_t>(info->si_addr), 0, 16);
    line.add("\n");
  }
  line.add("time: ");
  addTime(line, now.tv_sec, false);
  line.add("\nprocess: ");
  line.number(static_cast<std::uint64_t>(pid));
  line.add("\nthread: ");
  line.number(static_cast<std::uint64_t>(::syscall(SYS_gettid)));
  line.add("\nbacktrace:\n");
  writeAll(fd, buffer, line.size);
  writeFrames(fd, context);
  ::fsync(fd);
  ::close(fd);
  if (::renameat(folder, temporary, folder, name) == 0) ::fsync(folder);
}

void onFatalSignal(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  if (entered.fetch_add(1) == 0) {
    writeReport(signal, info, context);
    reportDone.store(true);
  } else {
    // Another thread writes the report: give it up to two seconds before this one ends the process.
    const timespec step{0, 10 * 1000 * 1000};
    for (int i = 0; i < 200 && !reportDone.load(); ++i) ::nanosleep(&step, nullptr);
  }
  // Die of the signal as without the reporter: its default action, when the handler returns.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(signal, &defaultAction, nullptr);
  errno = savedErrno;
  ::raise(signal);
}

// The program's build id in hex, from its note; empty without one.
std::string programBuildId() {
  std::string id;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        // The program comes first.
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& header = info->dlpi_phdr[i];
          if (header.p_type != PT_NOTE) continue;
          const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
          const unsigned char* end = at + header.p_memsz;
          while (at + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const unsigned char* name = at + sizeof(ElfW(Nhdr));
            const unsigned char* desc = name + ((note->n_namesz + 3) & ~3u);
            if (desc + note->n_descsz > end) break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
              *static_cast<std::string*>(out) =
                  toHex(std::string_view(reinterpret_cast<const char*>(desc), note->n_descsz));
              return 1;
            }
            at = desc + ((note->n_descsz + 3) & ~3u);
          }
        }
        return 1;
      },
      &id);
  return id;
}

// One line of the head: control characters would break the report's lines.
void addField(std::string& head, std::string_view key, std::string_view value) {
  head.append(key).append(": ");
  for (char c : value) head.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
  head.push_back('\n');
}

// The value after "key: " on a line of the report; empty when there is none.
std::string field(std::string_view text, std::string_view key) {
  const std::string prefix = std::string(key) + ": ";
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    if (line.substr(0, prefix.size()) == prefix) return std::string(line.substr(prefix.size()));
    if (line == "backtrace:") break;
    at = end + 1;
  }
  return {};
}

// Seconds since 1970 of a report's "2026-05-01T10:00:00Z"; -1 for another text.
std::int64_t secondsOfReportTime(const std::string& text) {
  std::tm parts{};
  const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  if (end == nullptr || *end != '\0') return -1;
  return static_cast<std::int64_t>(::timegm(&parts));
}

// What the handler's naming makes: crash-20260501T100000Z-1234.new, .txt once handed over.
struct ReportName {
  std::string time;  // 20260501T100000Z
  std::uint64_t pid = 0;
  bool pending = false;
};

std::optional<ReportName> reportName(std::string_view name) {
  const auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  constexpr std::size_t kTimeSize = 16;  // 20260501T100000Z
  if (name.substr(0, kReportPrefix.size()) != kReportPrefix) return std::nullopt;
  name.remove_prefix(kReportPrefix.size());
  if (name.size() < kTimeSize + 1) return std::nullopt;
  const std::string_view time = name.substr(0, kTimeSize);
  if (!digits(time.substr(0, 8)) || time[8] != 'T' || !digits(time.substr(9, 6)) || time[15] != 'Z' ||
      name[kTimeSize] != '-')
    return std::nullopt;
  name.remove_prefix(kTimeSize + 1);
  ReportName parsed{std::string(time)};
  if (name.size() > kPendingSuffix.size() && name.substr(name.size() - kPendingSuffix.size()) == kPendingSuffix)
    parsed.pending = true;
  else if (!(name.size() > kHandedSuffix.size() && name.substr(name.size() - kHandedSuffix.size()) == kHandedSuffix))
    return std::nullopt;
  const std::string_view pid = name.substr(0, name.size() - kPendingSuffix.size());
  if (!digits(pid) || pid.size() > 10) return std::nullopt;
  for (char c : pid) parsed.pid = parsed.pid * 10 + static_cast<std::uint64_t>(c - '0');
  return parsed;
}

// The text as one log entry: control characters and backslashes escaped, ill-formed UTF-8
// replaced, cut at `limit` bytes without splitting an escape or a character.
std::string escapedEntry(std::string_view text, std::size_t limit) {
  const std::string valid = validUtf8(text);
  std::string out;
  out.reserve(std::min(valid.size(), limit));
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    char escape[5] = {};
    if (c == '\\') std::memcpy(escape, "\\\\", 2);
    else if (c == '\n') std::memcpy(escape, "\\n", 2);
    else if (c == '\r') std::memcpy(escape, "\\r", 2);
    else if (c == '\t') std::memcpy(escape, "\\t", 2);
    else if (c < 0x20 || c == 0x7f) {
      escape[0] = '\\';
      escape[1] = 'x';
      escape[2] = "0123456789abcdef"[c >> 4];
      escape[3] = "0123456789abcdef"[c & 0xf];
    }
    const std::size_t size = escape[0] != 0 ? std::strlen(escape) : 1;
    if (out.size() + size > limit) {
      // Not in the middle of a character: a continuation byte next takes its first bytes along.
      if ((c & 0xc0) == 0x80) {
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xc0) == 0x80) out.pop_back();
        if (!out.empty()) out.pop_back();
      }
      break;
    }
    if (escape[0] != 0) out.append(escape, size);
    else out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace

const std::vector<int>& FatalSignalCrashReporter::fatalSignals() {
  static const std::vector<int> signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
  return signals;
}

FatalSignalCrashReporter::FatalSignalCrashReporter(std::filesystem::path folder, std::string version)
    : folder_(std::move(folder)), version_(std::move(version)) {}

void FatalSignalCrashReporter::setUserId(const std::string& userId) {
  userId_ = userId;
  if (collecting_) formatHead();
}

void FatalSignalCrashReporter::setCustomValue(const std::string& key, const std::string& value) {
  customValues_[key] = value;
  if (collecting_) formatHead();
}

void FatalSignalCrashReporter::formatHead() {
  std::string head = "Oblanto crash report\n";
  addField(head, "version", version_);
  addField(head, "user id", userId_);
  for (const auto& [key, value] : customValues_) addField(head, key, value);
  addField(head, "program", programPath);
  addField(head, "build id", programBuildId());
  if (head.size() > kHeadCapacity) head.resize(kHeadCapacity);
  // The head not in use now; a handler reads the one named before this call.
  const int next = currentHead.load() == 0 ? 1 : 0;
  std::memcpy(heads[next].text, head.data(), head.size());
  heads[next].size = head.size();
  currentHead.store(next);
}

void FatalSignalCrashReporter::setCrashCollectionEnabled(bool enabled) {
  if (!enabled) {
    if (!collecting_) return;
    for (int signal : fatalSignals()) ::signal(signal, SIG_DFL);
    collecting_ = false;
    return;
  }
  if (collecting_) return;
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    installError_ = std::string(std::strerror(errno));
    return;
  }
  if (const int old = folderFd.exchange(fd); old >= 0) ::close(old);
  const ssize_t length = ::readlink("/proc/self/exe", programPath, sizeof(programPath) - 1);
  programPath[length > 0 ? length : 0] = '\0';
  formatHead();
  // backtrace() loads its unwinder on its first call, which allocates: not in the handler.
  void* frames[4];
  ::backtrace(frames, 4);
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t own{};
    own.ss_sp = signalStack;
    own.ss_size = sizeof(signalStack);
    ::sigaltstack(&own, nullptr);
  }
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : fatalSignals()) {
    if (::sigaction(signal, &action, nullptr) != 0) {
      installError_ = std::string("cannot handle ") + signalName(signal) + ": " + std::strerror(errno);
      for (int s : fatalSignals()) ::signal(s, SIG_DFL);
      return;
    }
  }
  installError_.reset();
  collecting_ = true;
}

std::vector<std::filesystem::path> FatalSignalCrashReporter::reports() const {
  std::vector<std::pair<ReportName, std::filesystem::path>> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::optional<ReportName> name = reportName(it->path().filename().string());
    if (!name) continue;
    std::error_code type;
    if (it->symlink_status(type).type() != std::filesystem::file_type::regular || type) continue;
    found.emplace_back(std::move(*name), it->path());
  }
  // Oldest first, by the time of the crash in the name.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first.time, a.first.pid, a.second) < std::tie(b.first.time, b.first.pid, b.second);
  });
  std::vector<std::filesystem::path> paths;
  for (auto& [name, path] : found) paths.push_back(std::move(path));
  return paths;
}

void FatalSignalCrashReporter::startReporting() {
  if (installError_) {
    LOG_ERROR("crash reporting: reports cannot be written to {} ({}); crash collection off", folder_.string(),
              *installError_);
  } else {
    LOG_INFO("crash reporting: reports of fatal signals go to {} (user id \"{}\", serial \"{}\", crash collection "
             "{}); no analytics service on this system",
             folder_.string(), userId_, customValues_.count("serial") ? customValues_.at("serial") : std::string(),
             collecting_ ? "on" : "off");
  }
  removeAbandonedTemporaryFilesIn(folder_);
  // Present while frames are named: a start that died at it names none the next time, so that a
  // fault in the naming cannot end every start.
  const std::filesystem::path naming = folder_ / kNamingMark;
  std::error_code markError;
  const bool nameFrames = !std::filesystem::exists(naming, markError);
  if (!nameFrames) {
    LOG_WARNING("crash reporting: the last start ended while it named the frames of a report; this start names none");
    std::filesystem::remove(naming, markError);
  }
  std::optional<CrashFrameNames> names;
  // Only the newest kMaxReports are kept, so only those of the waiting reports are handed over:
  // what a start logs stays bounded however many reports wait.
  const std::vector<std::filesystem::path> all = reports();
  const std::size_t firstKept = all.size() > kMaxReports ? all.size() - kMaxReports : 0;
  const auto waiting = [](const std::filesystem::path& report) {
    return reportName(report.filename().string())->pending;
  };
  if (const auto dropped = std::count_if(all.begin(), all.begin() + std::ptrdiff_t(firstKept), waiting); dropped > 0)
    LOG_WARNING("crash reporting: {} waiting reports older than the newest {} are removed without being handed over",
                dropped, kMaxReports);
  for (std::size_t i = firstKept; i < all.size(); ++i) {
    const std::filesystem::path& report = all[i];
    if (!waiting(report)) continue;
    const std::optional<std::string> read = readFileText(report, kMaxReportBytes);
    if (!read && errno != EFBIG) {
      LOG_WARNING("crash reporting: the report {} cannot be read ({}); it waits for the next start", report.string(),
                  std::strerror(errno));
      continue;
    }
    // Larger than a handler writes: no start reads it, so what goes out says so.
    std::string text =
        read ? *read : "The report is larger than " + std::to_string(kMaxReportBytes) + " bytes and was not read.\n";
    // Named while the report is still waiting: a start that dies at it leaves the report to the
    // next start, which hands it over unnamed.
    if (read && nameFrames) {
      if (!names) {
        writeFileAtomically(naming, "");
        names.emplace(std::chrono::steady_clock::now() + kNamingTime);
      }
      text = names->named(text, secondsOfReportTime(field(text, "time")));
    }
    // Marked as handed over before it is: a failure here must not hand it over at every start.
    auto handed = report;
    handed.replace_extension(kHandedSuffix);
    std::error_code renamed;
    std::filesystem::rename(report, handed, renamed);
    if (renamed) {
      LOG_ERROR("crash report {} cannot be marked as handed over ({}); not handed over", report.string(),
                renamed.message());
      continue;
    }
    if (read && text != *read) {
      if (const auto failed = writeFileAtomically(handed, text, 0600))
        LOG_WARNING("crash reporting: the named frames of {} cannot be written: {}", handed.string(), failed->reason);
    }
    const std::string signal = escapedEntry(field(text, "signal"), 64);
    const std::string time = escapedEntry(field(text, "time"), 64);
    LOG_WARNING("The player crashed at {} ({}); report {}", time.empty() ? "an unknown time" : time,
                signal.empty() ? "unknown signal" : signal, handed.string());
    // One entry, whatever the file holds: its lines are escaped, not lines of the log.
    DDLogCloud(escapedEntry("Crash report " + handed.filename().string() + ":\n" + text, kMaxCloudText),
               LogLevel::failure);
  }
  if (names) std::filesystem::remove(naming, markError);
  auto kept = reports();
  for (std::size_t i = 0; i + kMaxReports < kept.size(); ++i) {
    std::error_code ec;
    if (std::filesystem::remove(kept[i], ec)) LOG_INFO("crash reporting: removed the old report {}", kept[i].string());
    else LOG_WARNING("crash reporting: cannot remove the old report {}: {}", kept[i].string(), ec.message());
  }
}

}  // namespace oblanto
