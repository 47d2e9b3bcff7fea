#pragma once

// An error of the XML decoder itself: a key that is missing, a value of the wrong form, a file
// that is not XML. `path` names the element (and attribute) where it happened.

#include <string>

namespace oblanto {

struct DecodingError {
  enum class Kind {
    keyNotFound,    // a required key is absent
    valueNotFound,  // a value is empty where one is needed (an empty element opened as a record, an empty list)
    typeMismatch,   // a value is present but not of the form asked for (number, flag, keyword, record)
    dataCorrupted,  // the document is not well-formed XML
  };

  Kind kind = Kind::dataCorrupted;
  std::string path;
  std::string message;

  std::string description() const;
  friend bool operator==(const DecodingError&, const DecodingError&) = default;
};

}  // namespace oblanto
