#include "base/logging/rolling_log_file_sink.h"

#include <algorithm>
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

}  // namespace

RollingLogFileSink::RollingLogFileSink(fs::path folder, std::string prefix, const Clock& clock, RollingPolicy policy)
    : folder_(std::move(folder)), prefix_(std::move(prefix)), clock_(clock), policy_(policy) {}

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
  if (file_ == nullptr) return true;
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
  std::FILE* file = std::fopen(newest.c_str(), "ab");
  if (file == nullptr) return false;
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
  file_ = std::fopen(path.c_str(), "ab");
  if (file_ == nullptr) return;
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
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

void RollingLogFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  if (file_ == nullptr && path_.empty() && reuseNewestFile()) {
    // continue in the newest file of an earlier run
  }
  if (needsNewFile()) openNewFile();
  if (file_ == nullptr) return;
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  // One write per line keeps every earlier line whole if the process dies.
  if (std::fwrite(line.data(), 1, line.size(), file_) == line.size()) size_ += line.size();
  std::fflush(file_);
}

void RollingLogFileSink::flush_() {
  if (file_ != nullptr) std::fflush(file_);
}

}  // namespace oblanto
