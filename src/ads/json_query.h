#pragma once

#include <QByteArray>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace oblanto {

// What a JSON query gave: the compact JSON of its first result, none when it gave none; or why
// it failed.
struct JsonQueryResult {
  std::optional<QByteArray> first;
  std::optional<std::string> error;
};

// Runs `query` on `input` in the query child (oblanto-jq, libjq under its own limits), killed
// after `wallTime`. Any thread; blocks.
JsonQueryResult runJsonQuery(const std::filesystem::path& program, const std::string& query, const QByteArray& input,
                             std::chrono::milliseconds wallTime = std::chrono::seconds(5));

// The query child beside the player's plugins; empty when it is not there.
std::filesystem::path jsonQueryProgram();

}  // namespace oblanto
