#pragma once

#include <stdexcept>

namespace talvoro::sdk {

// Thrown by the record readers. The message is the innermost key that failed,
// ": ", then the reader's own words for what was expected and what came
// ("title: expected text, got a number").
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace talvoro::sdk
