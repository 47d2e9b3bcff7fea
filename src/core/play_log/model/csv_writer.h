#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

// Settings of the CSV writer of the play logs: UTF-8 without byte-order mark, ";" between fields,
// CR LF after every row, an absent value as an empty field, and a header row only when given.
struct CsvEncodingConfig {
  char fieldDelimiter = ';';
  std::string rowDelimiter = "\r\n";
  std::vector<std::string> headers;  // empty: no header row
};

// Encodes rows by hand (no CSV library is packaged that keeps this exact dialect).
// Quoting: a field holding the field delimiter, a double quote, or any CR or LF is enclosed in
// double quotes with its inner quotes doubled; every other field is written bare, an empty one as
// nothing. Quoting every CR and LF, not only the pair CR LF, keeps a field with a lone line break
// from splitting its row for any reader. Bytes that are not UTF-8 become U+FFFD, so the file
// stays UTF-8 whatever a field held.
class CsvWriter {
 public:
  explicit CsvWriter(CsvEncodingConfig config) : config_(std::move(config)) {}

  const CsvEncodingConfig& config() const { return config_; }

  // The header row, ended by the row delimiter; empty when the config has no headers.
  std::string headerRow() const;
  // Appends one row, ended by the row delimiter.
  void appendRow(std::string& out, std::span<const std::optional<std::string_view>> fields) const;
  void appendField(std::string& out, std::string_view field) const;

 private:
  CsvEncodingConfig config_;
};

// The length of the longest prefix of `data` that is made of whole rows: it ends right after a
// row delimiter that lies outside quotes. Everything after it is a row whose write was cut off.
// Works for text written by CsvWriter, where a quote only ever appears inside a quoted field.
size_t completeRowsLength(std::string_view data, std::string_view rowDelimiter = "\r\n");

}  // namespace oblanto
