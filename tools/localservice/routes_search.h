// Search over the shared records: pondles, people and bubbles whose words
// hold the query, paged by offset with the count of all hits.
#pragma once

#include "tools/localservice/api_server.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

// GET /search/pondles, /search/profiles and /search/bubbles.
void addSearchRoutes(ApiServer& api, World& world);

// Thirty people, thirty pondles and thirty public bubbles whose names all
// hold an "a", so a one-letter search pages; takes the world's mutex.
void seedSearchRecords(World& world);

}  // namespace talvoro::localservice
