// What the people mode of the local service shows a person trying the program.
#pragma once

namespace talvoro::localservice {

// The six-digit code the people mode accepts for any e-mail address; printed
// on the service's console at start.
inline constexpr char kPeopleSignInCode[] = "123456";

// The demo person who follows every new user; the notifications tell of it.
inline constexpr char kDemoFollowerId[] = "n-sam";

// Default ports of the local environment.
inline constexpr int kDefaultApiPort = 8787;
inline constexpr int kDefaultAuthPort = 54321;
inline constexpr int kDefaultRealtimePort = 8001;
inline constexpr int kDefaultImagesPort = 8788;
// The error-tracking server people mode starts; the run command's build
// sends its problem reports there.
inline constexpr int kDefaultReportPort = 8789;

}  // namespace talvoro::localservice
