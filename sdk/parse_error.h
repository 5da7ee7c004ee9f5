#pragma once

#include <stdexcept>

namespace talvoro::sdk {

// Thrown by the record readers. The message is the innermost key that failed,
// ": ", then the JSON library's text of the error.
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace talvoro::sdk
