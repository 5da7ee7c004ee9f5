// Short sounds, fire and forget: each play decodes a WAV, FLAC or MP3 sound
// from memory and mixes it, from the start, with what still sounds. Each
// instance has an output stream of its own on the output device the user
// chose, opened on the first play and reopened when the choice changes or
// the device goes away. GUI thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "base/sequence_checker.h"

namespace talvoro::audio {

class Hub;

class SoundEffects {
 public:
  // Over the process-wide device hub.
  SoundEffects();
  // Over another hub (tests).
  explicit SoundEffects(Hub& hub);
  // Sounds still audible stop at once.
  ~SoundEffects();
  SoundEffects(SoundEffects const&) = delete;
  SoundEffects& operator=(SoundEffects const&) = delete;

  // Starts the sound at `volume` (limited to 0..1); false when the output
  // can't be opened or the bytes don't decode. Nothing is ever spoken.
  bool play(std::vector<unsigned char> bytes, float volume);

  // Records of sounds held: playing, or ended and not yet freed (tests).
  std::size_t heldSounds() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl;
  TALVORO_SEQUENCE_CHECKER(sequence);  // GUI thread only
};

}  // namespace talvoro::audio
