/*
 * Reads and writes the hangout preferences in the program's wxConfig store, one load and one save
 * function for each group of values. Loads replace what is missing or out of range with a usable
 * value. Settings for a person are entries named after an escaped person id, and a value equal to
 * the default is removed rather than stored. Each save that goes through ends with a flush.
 */
#include "ui/hangouts/hangout_prefs.h"

#include <wx/config.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

namespace talvoro::ui {

namespace {

// Get(true) makes the store on demand, so no call here needs an earlier setup step.
wxConfigBase& store() { return *wxConfigBase::Get(true); }

std::string readString(char const* key) {
  wxString value;
  store().Read(key, &value, wxString());
  return value.utf8_string();
}

// A person id as one entry name: the store reads "/" and "\\" as path steps
// and "." and ".." as folders, so those are written as %2F, %5C and %2E
// (and "%" as %25 so the name reads back as the same id).
wxString entryName(std::string const& personId) {
  std::string name;
  // Dots are escaped just when the id has no other character: ".." becomes "%2E%2E", while "a.b"
  // stays as it is and "a/b" becomes "a%2Fb".
  bool const dots = personId.find_first_not_of('.') == std::string::npos;
  for (char const c : personId) {
    switch (c) {
      case '%': name += "%25"; break;
      case '/': name += "%2F"; break;
      case '\\': name += "%5C"; break;
      case '.': name += dots ? "%2E" : "."; break;
      default: name += c;
    }
  }
  return wxString::FromUTF8(name);
}

// The person id an entry name stands for; other "%" sequences are kept as
// they are, as entries written before ids were escaped hold them.
std::string personIdOf(wxString const& entry) {
  auto const name = entry.utf8_string();
  std::string id;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // A code needs two characters after the percent sign; nearer the end the sign is copied as
    // plain text.
    auto const code = name.compare(i, 1, "%") == 0 && i + 2 < name.size() ? name.substr(i + 1, 2) : std::string();
    // NUL stands for "no known code". Decoding is a single pass, so "%252F" gives "%2F" and not
    // "/": the "%25" turns into "%", and the "2F" after it is then read as ordinary text.
    char const decoded = code == "25" ? '%' : code == "2F" ? '/' : code == "5C" ? '\\' : code == "2E" ? '.' : '\0';
    if (decoded != '\0') {
      id += decoded;
      i += 2;
    } else {
      id += name[i];
    }
  }
  return id;
}

wxString personKey(char const* group, std::string const& personId) {
  return wxString(group) + "/" + entryName(personId);
}

// Person ids come from the service and become one entry name; one that is
// empty, not UTF-8 or holds a NUL cannot be one.
bool usableId(std::string const& personId) {
  if (personId.empty()) return false;
  if (wxString::FromUTF8(personId).empty()) return false;  // not UTF-8
  if (personId.find('\0') != std::string::npos) return false;
  return true;
}

// Visits the entries (not the subgroups) of one group with their names.
void forEachPerson(char const* group, std::function<void(wxConfigBase&, wxString const&)> const& fn) {
  auto& config = store();
  // Entering a missing group would create it.
  if (!config.HasGroup(group)) return;
  // The path belongs to the shared store, so it is put back at the end; otherwise later relative
  // keys would land in this group.
  wxString const previous = config.GetPath();
  config.SetPath(group);
  wxString name;
  long cookie = 0;
  // The names are collected before fn is called, so that nothing fn does to the store can disturb
  // the enumeration.
  std::vector<wxString> names;
  for (bool more = config.GetFirstEntry(name, cookie); more; more = config.GetNextEntry(name, cookie)) {
    names.push_back(name);
  }
  for (auto const& entry : names) fn(config, entry);
  config.SetPath(previous);
}

// A stored number that is not one counts as missing: every value read
// through here defaults to 1.
float clampTo(double value, float low, float high) {
  // NaN needs its own test, as its comparisons are all false and clamp would let it through. Other
  // values go to the nearer bound: 3.5 in the range 0 to 2 gives 2.
  if (std::isnan(value)) return 1.0f;
  return static_cast<float>(std::clamp(value, static_cast<double>(low), static_cast<double>(high)));
}

// The true also deletes the group once its last entry is gone, a case forEachPerson handles by
// looking for the group first.
void removeEntry(wxString const& key) { store().DeleteEntry(key, true); }

}  // namespace

hangout::AudioSettings loadHangoutAudio() {
  hangout::AudioSettings settings;
  settings.micDevice = readString("/Hangouts/Input");
  settings.outputDevice = readString("/Hangouts/Output");
  settings.speakers = readString("/Hangouts/ListeningOn") == "speakers";
  auto const echo = readString("/Hangouts/Echo");
  // Any word other than "on" or "off", including a missing one, means automatic. saveHangoutAudio
  // writes the same words, so the two must change together.
  settings.echo = echo == "on" ? 1u : echo == "off" ? 2u : 0u;
  store().Read("/Hangouts/Spatial", &settings.spatial, false);
  double volume = 1.0;
  store().Read("/Hangouts/Volume", &volume, 1.0);
  settings.volume = clampTo(volume, 0.0f, 1.0f);
  return settings;
}

void saveHangoutAudio(hangout::AudioSettings const& settings) {
  auto& config = store();
  config.Write("/Hangouts/Input", wxString::FromUTF8(settings.micDevice));
  config.Write("/Hangouts/Output", wxString::FromUTF8(settings.outputDevice));
  config.Write("/Hangouts/ListeningOn", settings.speakers ? "speakers" : "headphones");
  config.Write("/Hangouts/Echo", settings.echo == 1 ? "on" : settings.echo == 2 ? "off" : "automatic");
  config.Write("/Hangouts/Spatial", settings.spatial);
  config.Write("/Hangouts/Volume", static_cast<double>(settings.volume));
  config.Flush();
}

std::vector<hangout::ExtraInput> loadExtraInputs() {
  std::vector<hangout::ExtraInput> inputs;
  // The false turns exceptions off: text that does not parse gives a discarded value, which is not
  // an array and so leads to an empty result.
  auto const parsed = nlohmann::json::parse(readString("/Hangouts/ExtraInputs"), nullptr, false);
  if (!parsed.is_array()) return inputs;
  for (auto const& element : parsed) {
    if (!element.is_object()) continue;
    hangout::ExtraInput input;
    // Members of another type than expected read as their defaults.
    auto const kind = element.find("kind");
    if (kind != element.end() && kind->is_string() && kind->get<std::string>() == "app") {
      // Any other kind keeps the default. saveExtraInputs writes "app" for 1 and "device" for the
      // rest.
      input.kind = 1;
    }
    auto const name = element.find("name");
    if (name != element.end() && name->is_string()) input.name = name->get<std::string>();
    auto const gain = element.find("gain");
    if (gain != element.end() && gain->is_number()) input.gain = clampTo(gain->get<double>(), 0.0f, 2.0f);
    auto const enabled = element.find("enabled");
    if (enabled != element.end() && enabled->is_boolean()) input.enabled = enabled->get<bool>();
    // An input without a name is dropped, while one with a bad gain or kind is kept with the
    // default in its place.
    if (!input.name.empty()) inputs.push_back(std::move(input));
  }
  return inputs;
}

void saveExtraInputs(std::vector<hangout::ExtraInput> const& inputs) {
  auto array = nlohmann::json::array();
  for (auto const& input : inputs) {
    array.push_back({{"enabled", input.enabled},
                     {"gain", static_cast<double>(input.gain)},
                     {"kind", input.kind == 1 ? "app" : "device"},
                     {"name", input.name}});
  }
  store().Write("/Hangouts/ExtraInputs", wxString::FromUTF8(array.dump()));
  store().Flush();
}

float loadMicGain() {
  double gain = 1.0;
  store().Read("/Hangouts/MicGain", &gain, 1.0);
  return clampTo(gain, 0.0f, 2.0f);
}

void saveMicGain(float gain) {
  // Floats from a slider may miss 1 by a hair, hence the tolerance: 1.0005 removes the entry and
  // 1.01 is written. loadMicGain reads a missing entry as 1, so removing it loses nothing.
  if (std::fabs(gain - 1.0f) < 0.001f) {
    removeEntry("/Hangouts/MicGain");
  } else {
    store().Write("/Hangouts/MicGain", static_cast<double>(gain));
  }
  store().Flush();
}

bool loadMixerShown() {
  bool shown = false;
  store().Read("/Hangouts/MixerShown", &shown, false);
  return shown;
}

void saveMixerShown(bool shown) {
  store().Write("/Hangouts/MixerShown", shown);
  store().Flush();
}

std::map<std::string, float> loadPersonVolumes() {
  std::map<std::string, float> volumes;
  forEachPerson("/Hangouts/Volumes", [&volumes](wxConfigBase& config, wxString const& name) {
    double volume = 1.0;
    config.Read(name, &volume, 1.0);
    // The key is the decoded id, so callers can look people up by the id the service gave.
    volumes[personIdOf(name)] = clampTo(volume, 0.0f, 2.0f);
  });
  return volumes;
}

// An unusable id is logged without being quoted and leaves the store untouched. As with the
// microphone gain, a volume within 0.001 of 1 deletes the person's entry, so the group lists just
// the people who were changed.
void savePersonVolume(std::string const& personId, float volume) {
  if (!usableId(personId)) {
    spdlog::warn("hangout: not saving a volume for an unusable person id");
    return;
  }
  if (std::fabs(volume - 1.0f) < 0.001f) {
    removeEntry(personKey("/Hangouts/Volumes", personId));
  } else {
    store().Write(personKey("/Hangouts/Volumes", personId), static_cast<double>(volume));
  }
  store().Flush();
}

std::set<std::string> loadCentredPeople() {
  std::set<std::string> people;
  forEachPerson("/Hangouts/Centred", [&people](wxConfigBase& config, wxString const& name) {
    bool centred = false;
    config.Read(name, &centred, false);
    // An entry that is there but holds false counts the same as no entry.
    if (centred) people.insert(personIdOf(name));
  });
  return people;
}

void savePersonCentred(std::string const& personId, bool centred) {
  if (!usableId(personId)) {
    spdlog::warn("hangout: not saving centring for an unusable person id");
    return;
  }
  if (centred) {
    store().Write(personKey("/Hangouts/Centred", personId), true);
  } else {
    // Not centred is the default, so it is stored as the absence of an entry.
    removeEntry(personKey("/Hangouts/Centred", personId));
  }
  store().Flush();
}

}  // namespace talvoro::ui
