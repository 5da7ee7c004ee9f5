/*
 * Gives errorFromBody a status and the raw text of an answer, and compares the whole Error that
 * comes back. The cases run from bodies with no usable error in them, through plain envelopes, to
 * validation errors whose field messages are joined into sentences.
 */
#include <gtest/gtest.h>

#include "api/error_mapping.h"

namespace talvoro::api {
namespace {

TEST(ErrorFromBody, ReadsTheEnvelopeAndJoinsValidationSentences) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    Error error;
  };
  // What is left when the body offers nothing: 404 gives the code "http_404" and "Something went
  // wrong (404)". Code and message fall back separately, so a body with only the message "Taken"
  // keeps it beside "http_409", and a code that is a number counts as missing.
  auto const fallback = [](int status) {
    return Error{status, "http_" + std::to_string(status), "Something went wrong (" + std::to_string(status) + ")", ""};
  };
  // Form errors come first, then one message for each field, so "must be unique" is dropped.
  // "username" with "must be at least 3 character(s)" becomes "Username: must be at least 3
  // characters."; a message that already opens with the field's name gets no prefix. The last
  // member of Error is the first field with a usable message. Fields keep the body's order, zeta
  // before alpha, which a plain nlohmann::json object would lose by sorting its keys.
  for (auto const& c : std::vector<Case>{
           {"empty body", 404, "", fallback(404)},
           {"html", 500, "<html>oops</html>", fallback(500)},
           {"array", 400, "[1]", fallback(400)},
           {"envelope", 403, R"j({"success":false,"error":{"code":"FORBIDDEN","message":"Not yours"}})j",
            {403, "FORBIDDEN", "Not yours", ""}},
           {"error is a string", 409, R"j({"error":"x","message":"Taken"})j", {409, "http_409", "Taken", ""}},
           {"top-level message", 429, R"j({"message":"Slow down"})j", {429, "http_429", "Slow down", ""}},
           {"numeric code, no message", 400, R"j({"error":{"code":7}})j", fallback(400)},
           {"validation from details", 422,
            R"j({"success":false,"error":{"code":"VALIDATION_ERROR","message":"Invalid input","details":{
                "formErrors":["passwords do not match"],
                "fieldErrors":{"username":["must be at least 3 character(s)","must be unique"],
                               "website":["Website must start with https"]}}}})j",
            {422, "VALIDATION_ERROR",
             "Passwords do not match. Username: must be at least 3 characters. Website must start with https.",
             "username"}},
           {"body order, not alphabetical", 422,
            R"j({"error":{"code":"VALIDATION_ERROR","message":"m","details":{"fieldErrors":{
                "zeta":["bad"],"alpha":["worse"]}}}})j",
            {422, "VALIDATION_ERROR", "Zeta: bad. Alpha: worse.", "zeta"}},
           {"validation member", 422,
            R"j({"error":{"code":"VALIDATION_ERROR","message":"m","details":"x","validation":{
                "full_name":["full name is too long"],"bio":["(s)(s) ok?"],"skip":[""],"empty":[]}}})j",
            {422, "VALIDATION_ERROR", "Full name is too long. Bio: ss ok?", "full_name"}},
           {"field errors as strings", 422,
            R"j({"error":{"code":"VALIDATION_ERROR","message":"Server words","details":{"fieldErrors":{"a":"bad"}}}})j",
            {422, "VALIDATION_ERROR", "Server words", ""}},
           {"lower-case code", 422,
            R"j({"error":{"code":"validation_error","message":"m","details":{"fieldErrors":{"a":["bad"]}}}})j",
            {422, "validation_error", "m", ""}},
           {"exclamation kept", 422,
            R"j({"error":{"code":"VALIDATION_ERROR","details":{"formErrors":["stop!", 3, "ok."]}}})j",
            {422, "VALIDATION_ERROR", "Stop! Ok.", ""}},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorFromBody(c.status, c.body), c.error);
  }
}

}  // namespace
}  // namespace talvoro::api
