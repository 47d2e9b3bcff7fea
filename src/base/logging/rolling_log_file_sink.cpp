#include "base/logging/rolling_log_file_sink.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/model/date_formatter.h"

namespace oblanto {
namespace fs = std::filesystem;
namespace {

const DateFormatter& fileDateFormatter() {
  // Never destroyed: the log writer may begin a file while the program ends.
  static const auto* formatter =
      new DateFormatter("yyyy'-'MM'-'dd'--'HH'-'mm'-'ss'-'SSS", std::nullopt, TimeZone::utc());
  return *formatter;
}

std::optional<TimePoint> creationTimeOf(const fs::path& file, const std::string& prefix) {
  const std::string name = file.filename().string();
  const std::string head = prefix + " ";
  if (name.size() <= head.size() + 4 || name.rfind(head, 0) != 0 || !name.ends_with(".log")) return std::nullopt;
  return fileDateFormatter().parse(name.substr(head.size(), name.size() - head.size() - 4));
}

// A log file opened to be appended to; -1 (errno set) when it cannot be, or is no regular file
// (a FIFO in its place would block the writer).
int openForAppending(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

RollingLogFileSink::RollingLogFileSink(fs::path folder, std::string prefix, const Clock& clock, RollingPolicy policy,
                                       Fallback fallback)
    : folder_(std::move(folder)),
      prefix_(std::move(prefix)),
      clock_(clock),
      policy_(policy),
      fallback_(fallback ? std::move(fallback) : Fallback(&RollingLogFileSink::writeToJournal)) {}

void RollingLogFileSink::writeToJournal(spdlog::level::level_enum level, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  int priority = 6;
  switch (level) {
    case spdlog::level::critical:
    case spdlog::level::err: priority = 3; break;
    case spdlog::level::warn: priority = 4; break;
    case spdlog::level::info: priority = 6; break;
    default: priority = 7; break;
  }
  // The journal's own datagram: fields, one a line, so the message holds no line break.
  std::string message(line);
  std::replace(message.begin(), message.end(), '\n', ' ');
  const std::string datagram =
      "PRIORITY=" + std::to_string(priority) + "\nSYSLOG_IDENTIFIER=oblanto\nMESSAGE=" + message + "\n";
  static constexpr char kJournalSocket[] = "/run/systemd/journal/socket";
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, kJournalSocket, sizeof(kJournalSocket));
    const bool sent = ::sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&address), sizeof(address)) >= 0;
    ::close(fd);
    if (sent) return;
  }
  // No journal (a player started by hand): standard error, which a service manager keeps too.
  message += '\n';
  (void)!::write(STDERR_FILENO, message.data(), message.size());
}

RollingLogFileSink::~RollingLogFileSink() { closeFile(); }

std::string RollingLogFileSink::fileNameFor(const std::string& prefix, TimePoint created) {
  return prefix + " " + fileDateFormatter().format(created) + ".log";
}

std::vector<fs::path> RollingLogFileSink::logFiles() const {
  std::vector<std::pair<TimePoint, fs::path>> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    if (auto created = creationTimeOf(entry.path(), prefix_)) found.emplace_back(*created, entry.path());
  }
  std::sort(found.begin(), found.end());
  std::vector<fs::path> files;
  files.reserve(found.size());
  for (auto& [created, path] : found) files.push_back(std::move(path));
  return files;
}

fs::path RollingLogFileSink::currentFile() {
  std::lock_guard lock(mutex_);
  return path_;
}

bool RollingLogFileSink::needsNewFile() const {
  if (file_ < 0) return true;
  if (size_ >= policy_.maximumFileSize) return true;
  return clock_.now() - created_ >= policy_.rollingFrequency;
}

bool RollingLogFileSink::reuseNewestFile() {
  const auto files = logFiles();
  if (files.empty()) return false;
  const fs::path& newest = files.back();
  const auto created = creationTimeOf(newest, prefix_);
  std::error_code ec;
  const auto size = fs::file_size(newest, ec);
  if (!created || ec || size >= policy_.maximumFileSize || clock_.now() - *created >= policy_.rollingFrequency ||
      *created > clock_.now()) {
    return false;
  }
  // Log files are only ever appended to (not replaced), so they do not go through the atomic writer.
  const int file = openForAppending(newest);
  if (file < 0) return false;
  file_ = file;
  path_ = newest;
  created_ = *created;
  size_ = size;
  return true;
}

void RollingLogFileSink::openNewFile() {
  closeFile();
  std::error_code ec;
  fs::create_directories(folder_, ec);
  TimePoint created = std::chrono::time_point_cast<std::chrono::milliseconds>(clock_.now());
  fs::path path = folder_ / fileNameFor(prefix_, created);
  // Two files begun within one millisecond must not share a name.
  for (int i = 0; i < 1000 && fs::exists(path, ec); ++i) {
    created += std::chrono::milliseconds(1);
    path = folder_ / fileNameFor(prefix_, created);
  }
  file_ = openForAppending(path);
  if (file_ < 0) return;
  path_ = path;
  created_ = created;
  size_ = 0;
  deleteOldFiles();
}

void RollingLogFileSink::deleteOldFiles() {
  auto files = logFiles();
  if (files.size() <= policy_.maximumNumberOfFiles) return;
  const std::size_t excess = files.size() - policy_.maximumNumberOfFiles;
  for (std::size_t i = 0; i < excess; ++i) {
    if (files[i] == path_) continue;
    std::error_code ec;
    fs::remove(files[i], ec);
  }
}

void RollingLogFileSink::closeFile() {
  if (file_ >= 0) {
    ::close(file_);
    file_ = -1;
  }
}

bool RollingLogFileSink::writeToFile(std::string_view line) {
  // A cut line that could not be taken off is ended before the next begins.
  if (cutLine_) {
    if (::write(file_, "\n", 1) != 1) return false;
    cutLine_ = false;
    ++size_;
  }
  // One write per line keeps every earlier line whole if the process dies.
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(file_, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (written == line.size()) {
    size_ += line.size();
    return true;
  }
  const int error = errno != 0 ? errno : EIO;
  // A line cut where the disk filled goes whole to the fallback: its start is taken off the file
  // again, so that the file's next line does not continue it.
  if (written > 0) {
    const off_t end = ::lseek(file_, 0, SEEK_END);
    if (end < 0 || ::ftruncate(file_, end - static_cast<off_t>(written)) != 0) cutLine_ = true;
  }
  errno = error;
  return false;
}

void RollingLogFileSink::fileFailed(int error, spdlog::level::level_enum level, std::string_view line) {
  const std::string why = error != 0 ? std::strerror(error) : "it cannot be opened";
  if (failure_ != why) {
    failure_ = why;
    fallback_(spdlog::level::err, "the log file " + (path_.empty() ? folder_ : path_).string() +
                                      " cannot be written (" + why + "): the log goes to the journal until it can");
  }
  ++missed_;
  fallback_(level, line);
}

void RollingLogFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  if (file_ < 0 && path_.empty() && reuseNewestFile()) {
    // continue in the newest file of an earlier run
  }
  errno = 0;
  if (needsNewFile()) openNewFile();
  spdlog::memory_buf_t formatted;
  formatter_->format(msg, formatted);
  const std::string_view line(formatted.data(), formatted.size());
  if (file_ < 0) {
    fileFailed(errno, msg.level, line);
    return;
  }
  if (!failure_.empty()) {
    // The file takes lines again: it says what it missed, and where those lines are.
    const std::string note = "the log file could not be written (" + failure_ + "): " + std::to_string(missed_) +
                             " lines went to the journal";
    spdlog::details::log_msg noteMsg(msg.time, msg.source, msg.logger_name, spdlog::level::warn, note);
    spdlog::memory_buf_t noteLine;
    formatter_->format(noteMsg, noteLine);
    if (!writeToFile(std::string_view(noteLine.data(), noteLine.size()))) {
      fileFailed(errno, msg.level, line);
      return;
    }
    failure_.clear();
    missed_ = 0;
  }
  if (!writeToFile(line)) fileFailed(errno, msg.level, line);
}

// Every line is written as it comes: nothing is held back.
void RollingLogFileSink::flush_() {}

}  // namespace oblanto
