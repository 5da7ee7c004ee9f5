// The one reader of every updater JSON file: plain JSON plus a nesting limit
// and no repeated key within one object. Writers share one layout: an
// insertion-ordered object, indent 2, UTF-8 as is, one final line feed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "brixupdate/src/core/Result.h"

namespace brixupdate {

using json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Never throws; every failure is `invalid-argument`.
Result<json> parseStrictJson(std::string_view text, std::int32_t maxDepth);

// The shared file layout of the library's writers.
std::string writeJsonFile(OrderedJson const& document);

}  // namespace brixupdate
