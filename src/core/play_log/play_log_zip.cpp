/*
 * Builds a zip archive under a temporary name and puts it in place once complete. The constructor
 * opens the temporary file, add() compresses one entry at a time into it, and commit() closes it
 * and moves it over the target. Every add() must come before commit(), which gives up the handle;
 * a handle still set tells the destructor to discard the file.
 */
#include "core/play_log/play_log_zip.h"

#include <zip.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "base/atomic_file.h"
#include "core/play_log/play_log_collector.h"

namespace oblanto {
namespace {

[[noreturn]] void fail(const std::string& what) { throw PlayLogError(what); }

}  // namespace

PlayLogZip::PlayLogZip(std::filesystem::path archive)
    : archive_(std::move(archive)), temporary_(archive_.parent_path() / ("." + archive_.filename().string() + ".tmp")) {
  zip_ = zipOpen64(temporary_.c_str(), APPEND_STATUS_CREATE);
  if (zip_ == nullptr) fail("could not create " + temporary_.string() + ": " + std::strerror(errno));
}

PlayLogZip::~PlayLogZip() {
  if (zip_ != nullptr) {
    zipClose(zip_, nullptr);
    std::error_code ec;
    std::filesystem::remove(temporary_, ec);
  }
}

void PlayLogZip::add(const std::string& name, std::string_view data, TimePoint modified) {
  zip_fileinfo info{};
  const std::time_t t = std::chrono::system_clock::to_time_t(modified);
  std::tm local{};
  if (localtime_r(&t, &local) != nullptr) {
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    // tm_year counts from 1900, so 125 becomes 2025; the month counts from 0 on both sides.
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  }
  // Sizes from 0xFFFFFFFF up do not fit the plain 32-bit fields, and zip64 must be chosen before
  // the data is written.
  const int zip64 = data.size() >= 0xFFFFFFFFu ? 1 : 0;
  if (zipOpenNewFileInZip64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION, zip64) != ZIP_OK) {
    fail("could not add " + name + " to the archive");
  }
  while (!data.empty()) {
    // The length parameter is unsigned, so 2.5 GiB goes in as 1, 1 and 0.5 GiB. Empty data skips
    // the loop and leaves an empty entry.
    const auto chunk = static_cast<unsigned>(std::min<size_t>(data.size(), 1u << 30));
    if (zipWriteInFileInZip(zip_, data.data(), chunk) != ZIP_OK) fail("could not write " + name + " to the archive");
    data.remove_prefix(chunk);
  }
  if (zipCloseFileInZip(zip_) != ZIP_OK) fail("could not finish " + name + " in the archive");
}

void PlayLogZip::commit() {
  const int closed = zipClose(zip_, nullptr);
  // Cleared before anything can throw, or the destructor would close the handle twice.
  zip_ = nullptr;
  std::error_code ec;
  if (closed != ZIP_OK) {
    std::filesystem::remove(temporary_, ec);
    fail("could not finish the archive " + archive_.string());
  }
  if (const auto failure = moveFileIntoPlace(temporary_, archive_)) {
    fail("could not move the archive to " + archive_.string() + ": " + failure->reason);
  }
}

}  // namespace oblanto
