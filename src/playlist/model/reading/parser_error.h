#pragma once

// The playlist model's own checks, beside the decoder's errors (decoding_error.h).

#include <string>

namespace oblanto {

class ParserError {
 public:
  enum class Case { noSubelements, emptyContentTag, invalidPosition };

  static ParserError noSubelements(std::string text) { return ParserError(Case::noSubelements, std::move(text)); }
  static ParserError emptyContentTag() { return ParserError(Case::emptyContentTag, {}); }
  static ParserError invalidPosition() { return ParserError(Case::invalidPosition, {}); }

  Case kind() const { return kind_; }
  // The payload of noSubelements; empty for the other cases.
  const std::string& text() const { return text_; }
  std::string description() const;

  friend bool operator==(const ParserError&, const ParserError&) = default;

 private:
  ParserError(Case kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Case kind_;
  std::string text_;
};

}  // namespace oblanto
