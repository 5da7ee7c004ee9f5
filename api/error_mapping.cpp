/*
 * Builds an Error from a failed answer, starting with defaults made from the status and replacing
 * them with what the body offers. A body with an "error" object gives code and message, and for
 * validation failures the messages are joined into sentences. Otherwise a "message" at the top
 * level is used.
 */
#include "api/error_mapping.h"

#include <nlohmann/json.hpp>

#include "base/bounded_json.h"

namespace talvoro::api {

namespace {

using Json = nlohmann::ordered_json;  // keeps the body's member order

std::string stringAt(Json const& value, char const* key, std::string const& fallback) {
  if (!value.is_object()) return fallback;
  auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::string lower(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void upperFirst(std::string& text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
}

void addSentence(std::string& text, std::string sentence) {
  if (sentence.empty()) return;
  if (!text.empty()) text += ' ';
  // Each "(s)" becomes a plain "s": "at least 3 character(s)" ends up as "At least 3 characters.".
  // The "s" that stays also means the sentence can't become empty before back() is called.
  for (std::size_t at = sentence.find("(s)"); at != std::string::npos; at = sentence.find("(s)", at + 1)) {
    sentence[at] = 's';
    sentence.erase(at + 1, 2);
  }
  upperFirst(sentence);
  char const last = sentence.back();
  if (last != '.' && last != '!' && last != '?') sentence += '.';
  text += sentence;
}

void addValidation(Error& error, Json const& fieldErrors, Json const& formErrors) {
  std::string text;
  if (formErrors.is_array())
    for (auto const& item : formErrors)
      if (item.is_string()) addSentence(text, item.get<std::string>());
  if (fieldErrors.is_object()) {
    for (auto const& [key, messages] : fieldErrors.items()) {
      // One message per field is used, the first; a field without a usable one is passed over and
      // can't become the detail either.
      if (!messages.is_array() || messages.empty() || !messages[0].is_string()) continue;
      auto const message = messages[0].get<std::string>();
      if (message.empty()) continue;
      if (error.detail.empty()) error.detail = key;
      std::string label = key;
      for (auto& c : label)
        if (c == '_') c = ' ';
      upperFirst(label);
      // The label is added only when the message doesn't name the field: `display_name` with "is
      // too short" gives "Display name: is too short.", while "Display name is required" just
      // gains its full stop.
      bool const named = label.empty() || lower(message).find(lower(label)) != std::string::npos;
      addSentence(text, named ? message : label + ": " + message);
    }
  }
  if (!text.empty()) error.message = std::move(text);
}

}  // namespace

Error errorFromBody(int status, std::string const& body) {
  Error error{status, "http_" + std::to_string(status), "Something went wrong (" + std::to_string(status) + ")", ""};
  Json const root = parseBoundedJson<Json>(body);
  // A body that isn't a JSON object keeps the defaults: for status 502, the code "http_502" and
  // "Something went wrong (502)".
  if (!root.is_object()) return error;
  auto const envelope = root.find("error");
  if (envelope != root.end() && envelope->is_object()) {
    error.code = stringAt(*envelope, "code", error.code);
    error.message = stringAt(*envelope, "message", error.message);
    if (error.code == "VALIDATION_ERROR") {
      auto const details = envelope->find("details");
      if (details != envelope->end() && details->is_object()) {
        auto const fields = details->find("fieldErrors");
        auto const forms = details->find("formErrors");
        // A missing list is passed as null, which is neither array nor object, so addValidation()
        // skips it.
        addValidation(error, fields != details->end() ? *fields : Json(), forms != details->end() ? *forms : Json());
      } else if (auto const validation = envelope->find("validation"); validation != envelope->end()) {
        addValidation(error, *validation, Json());
      }
    }
    return error;
  }
  error.message = stringAt(root, "message", error.message);
  return error;
}

}  // namespace talvoro::api
