// The user's hangout audio choices kept in the preference store between
// runs: devices, listening mode, echo, spatial audio, volume, the send mix
// and two per-person memories. Loads never fail and clamp into range; saves
// write and flush. GUI thread only.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "hangout/records.h"

namespace talvoro::ui {

hangout::AudioSettings loadHangoutAudio();
void saveHangoutAudio(hangout::AudioSettings const& settings);

std::vector<hangout::ExtraInput> loadExtraInputs();
void saveExtraInputs(std::vector<hangout::ExtraInput> const& inputs);

float loadMicGain();
void saveMicGain(float gain);

bool loadMixerShown();
void saveMixerShown(bool shown);

// Person id to listening volume (0 to 2); a person without an entry plays at 1.
std::map<std::string, float> loadPersonVolumes();
void savePersonVolume(std::string const& personId, float volume);

std::set<std::string> loadCentredPeople();
void savePersonCentred(std::string const& personId, bool centred);

}  // namespace talvoro::ui
