/*
 * Keeps a move between servers on disk, so that it can be picked up again after a restart. The
 * file's presence is the state: record() writes it with the old and new pair, pending() returns it
 * while it exists, and finish() removes it.
 */
#include "heartbeat/server_move_journal.h"

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/logging/log.h"
#include "base/logging/own_file.h"

namespace oblanto {
namespace {

nlohmann::json toJson(const ServerPair& pair) {
  nlohmann::json out = nlohmann::json::object();
  // An absent value is written as null, which optionalText reads back as absent; an empty string
  // stays distinct from both.
  out["serverHost"] = pair.serverHost ? nlohmann::json(*pair.serverHost) : nlohmann::json();
  out["publicKey"] = pair.publicKey ? nlohmann::json(*pair.publicKey) : nlohmann::json();
  return out;
}

std::optional<std::string> optionalText(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<ServerPair> pairFrom(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  return ServerPair{optionalText(object, "serverHost"), optionalText(object, "publicKey")};
}

}  // namespace

bool ServerMoveJournal::record(const ServerMoveRecord& move) const {
  const nlohmann::json doc = {{"from", toJson(move.from)}, {"to", toJson(move.to)}};
  std::error_code ec;
  // The error code is not examined: if the directory is missing, the write below fails and reports
  // it.
  std::filesystem::create_directories(file_.parent_path(), ec);
  // Mode 0600 limits the file to its owner. Invalid UTF-8 is replaced, since dump would otherwise
  // throw.
  const auto failure =
      writeFileAtomically(file_, doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", 0600);
  if (failure) {
    LOG_ERROR("could not record the server move in {}: {}", file_.string(), failure->reason);
    return false;
  }
  return true;
}

std::optional<ServerMoveRecord> ServerMoveJournal::pending() const {
  // Two server addresses and their keys: a few kilobytes.
  const auto text = readOwnFile(file_, 1024 * 1024);
  // No text means no move to resume, so nothing is logged.
  if (!text) return std::nullopt;
  // Parsed without exceptions: broken JSON gives a discarded value, which is not an object, and so
  // leaves both pairs empty for the test below.
  const auto doc = nlohmann::json::parse(*text, nullptr, false);
  std::optional<ServerPair> from, to;
  if (doc.is_object()) {
    from = pairFrom(doc.value("from", nlohmann::json()));
    to = pairFrom(doc.value("to", nlohmann::json()));
  }
  // Written whole or not at all: anything else is not ours to act on.
  if (!from || !to || !to->serverHost || !to->publicKey) {
    LOG_ERROR("the server move record {} cannot be read; it is ignored", file_.string());
    return std::nullopt;
  }
  return ServerMoveRecord{*from, *to};
}

void ServerMoveJournal::finish() const {
  std::error_code ec;
  // Removing a file that is not there returns false with no error set, so a repeated call stays
  // silent.
  if (std::filesystem::remove(file_, ec)) LOG_INFO("the move to the new server is complete");
  else if (ec) LOG_ERROR("could not remove the server move record {}: {}", file_.string(), ec.message());
}

}  // namespace oblanto
