#include "sdk/request.h"

namespace talvoro::sdk {

std::string urlEncode(std::string const& text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool const plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

void Request::setPathParam(std::string const& placeholder, std::string const& value) {
  if (placeholder.empty()) return;
  auto const at = path.find(placeholder);
  if (at != std::string::npos) path.replace(at, placeholder.size(), urlEncode(value));
}

std::string Request::target() const {
  std::string out = path;
  bool first = true;
  for (auto const& [key, value] : query) {
    out += first ? '?' : '&';
    first = false;
    out += urlEncode(key);
    out += '=';
    out += urlEncode(value);
  }
  return out;
}

}  // namespace talvoro::sdk
