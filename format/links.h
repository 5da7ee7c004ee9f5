#pragma once
// Web addresses in text, the licence notices file and playback speeds.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


namespace talvoro::format {

// The distinct http and https addresses in a text, in order of appearance.
std::vector<std::string> extractLinks(std::string_view text);

// The address with control bytes, DEL and double quotes percent-encoded, ready
// for the default browser.
std::string launchUrl(std::string_view address);

// One package's section of the licence notices file.
struct Notice {
  std::string name;
  std::string summary;
  std::string heading;
  std::string text;
};

struct Notices {
  std::string intro;
  std::vector<Notice> entries;
};

// A line of 72 "=" starts a section; a line of 72 "-" starts its licence text.
extern const std::string kNoticeSectionMarker;
extern const std::string kNoticeBodyMarker;

Notices parseNotices(std::string_view text);

// "name, summary", or the name alone.
std::string noticeRow(const Notice& notice);

inline constexpr std::array<float, 7> kPlaybackSpeeds{0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};

// "1×", "0.5×", "1.25×".
std::string speedLabel(float speed);

// The next playback speed up or down.
float stepSpeed(float speed, bool up);

// The playback speed nearest to `speed` (ties go to the slower one).
float nearestSpeed(float speed);

}  // namespace talvoro::format
