// The plain records of a hangout: the audio settings, one person of the
// roster, one chat line and one extra source of what the user sends.
#pragma once

#include <cstdint>
#include <string>

namespace talvoro::hangout {

struct AudioSettings {
  std::string micDevice;     // empty: the system default
  std::string outputDevice;  // empty: the system default
  bool speakers = false;     // false: headphones
  // 0 automatic (on while listening on speakers), 1 on, anything else off
  // (2 is stored for off).
  std::uint32_t echo = 0;
  bool spatial = false;
  float volume = 1.0f;

  friend bool operator==(AudioSettings const&, AudioSettings const&) = default;
};

struct Person {
  std::string identity;  // the profile id
  std::string name;
  std::string avatarUrl;
  std::string role;  // "owner", "admin", "mod" or another word, as the server sends it
  bool owner = false;
  bool present = false;  // in the media room
  bool onStage = false;
  bool handRaised = false;
  bool muted = true;
  bool speaking = false;
  bool you = false;
  // Filled only in the copies the roster query hands out.
  float volume = 1.0f;
  bool centred = false;

  friend bool operator==(Person const&, Person const&) = default;
};

struct ChatLine {
  std::string id;  // the message id; a line is listed once per id
  std::string senderId;
  std::string senderName;
  std::string text;
  bool mine = false;

  friend bool operator==(ChatLine const&, ChatLine const&) = default;
};

struct ExtraInput {
  enum Kind : std::uint32_t { Device = 0, App = 1 };  // what the source is; stored as its number
  std::uint32_t kind = Device;
  std::string name;        // the source's key
  float gain = 1.0f;       // 0..2
  bool enabled = true;

  friend bool operator==(ExtraInput const&, ExtraInput const&) = default;
};

}  // namespace talvoro::hangout
