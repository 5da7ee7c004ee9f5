// One request as the HTTP library gave it, in the form the servers record.
#pragma once

#include <httplib.h>

#include "tools/localservice/api_server.h"

namespace talvoro::localservice {

inline RecordedRequest recordOf(httplib::Request const& req) {
  RecordedRequest record;
  record.method = req.method;
  record.target = req.target;
  record.path = req.path;
  record.body = req.body;
  for (auto const& [name, value] : req.headers) record.headers.emplace_back(name, value);
  record.query.assign(req.params.begin(), req.params.end());
  return record;
}

}  // namespace talvoro::localservice
