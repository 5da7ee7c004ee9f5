// The records the areas of the local API make and read: moments, people and
// pondles as the API writes them.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace talvoro::localservice {

// A moment as the API writes it: UTC, whole seconds, "Z" at the end.
std::string isoTime(std::chrono::system_clock::time_point when = std::chrono::system_clock::now());
// That many minutes before now, as the API writes it.
std::string minutesAgo(int minutes);

// A person; `createdAt` when they joined, left out when empty.
nlohmann::json personRecord(std::string id, std::string username, std::string fullName,
                            std::optional<std::string> createdAt = std::nullopt);

// A pondle with the keys every list reads.
nlohmann::json pondleBasics(std::string publicId, nlohmann::json author, std::string title, int seconds,
                            std::string createdAt);
// A pondle record as the feeds answer it (without the caller's own state):
// published, public, open for comments, last changed when made.
nlohmann::json pondleRecord(std::string publicId, nlohmann::json author, std::string title, int seconds,
                            std::string createdAt);
// The record with none of the caller's own marks (bookmarked, saved, commented).
nlohmann::json unmarked(nlohmann::json pondle);

// The id of a record's author, empty when it has none.
std::string authorIdOf(nlohmann::json const& record);
// The public id of a pondle's bubble, empty when it is in none.
std::string bubbleIdOf(nlohmann::json const& pondle);
// All reactions a pondle counts.
double reactionTotal(nlohmann::json const& pondle);

}  // namespace talvoro::localservice
