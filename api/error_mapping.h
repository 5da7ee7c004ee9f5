// Turning the service's error answers into one Error for the caller.
#pragma once

#include <string>

#include "base/cancel.h"

namespace talvoro::api {

// The error for an answer with a status outside 200 to 299: the server's
// code and message from its error envelope when it sends them, with
// validation failures joined into readable sentences and the first field's
// key as detail. Never throws.
Error errorFromBody(int status, std::string const& body);

}  // namespace talvoro::api
