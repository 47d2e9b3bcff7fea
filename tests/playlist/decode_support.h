#pragma once

// Helpers shared by the playlist record tests: decode a snippet, name its failure, catch reports.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/cloud_log.h"
#include "playlist/model/reading/xml_document.h"

namespace oblanto::testing {

// The failure of a decode as a short word: "ok", a decoder kind ("keyNotFound", ...) or a parser
// case ("invalidPosition", "emptyContentTag", "noSubelements").
template <typename T>
std::string outcome(const Decoded<T>& decoded) {
  if (decoded.ok()) return "ok";
  if (const auto* parser = std::get_if<ParserError>(&decoded.error())) {
    switch (parser->kind()) {
      case ParserError::Case::noSubelements: return "noSubelements";
      case ParserError::Case::emptyContentTag: return "emptyContentTag";
      case ParserError::Case::invalidPosition: return "invalidPosition";
    }
  }
  switch (std::get<DecodingError>(decoded.error()).kind) {
    case DecodingError::Kind::keyNotFound: return "keyNotFound";
    case DecodingError::Kind::valueNotFound: return "valueNotFound";
    case DecodingError::Kind::typeMismatch: return "typeMismatch";
    case DecodingError::Kind::dataCorrupted: return "dataCorrupted";
  }
  return "?";
}

template <typename T>
T decodeOk(const std::string& xml) {
  auto decoded = decodeXml<T>(xml);
  if (!decoded.ok()) {
    ADD_FAILURE() << "decoding failed: " << decoded.description() << "\n" << xml;
    throw std::runtime_error("decoding failed");
  }
  return std::move(decoded).value();
}

// Collects the cloud-log reports made while it lives.
class CloudReports {
 public:
  CloudReports() {
    setCloudLogHandler([this](CloudLogReport report) {
      std::lock_guard lock(mutex_);
      reports_.push_back(std::move(report));
    });
  }
  ~CloudReports() { setCloudLogHandler(nullptr); }
  std::vector<CloudLogReport> reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<CloudLogReport> reports_;
};

}  // namespace oblanto::testing
