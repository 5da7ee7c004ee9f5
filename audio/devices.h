// Audio device names: the lists the settings offer, the one chosen output
// for content and short sounds, and the lookup from a name to the device to
// open. A device is always named by its display name; an empty name, or one
// no device has, means the system default.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/audio/hub.h"

namespace talvoro::audio {

// Names of the capture / playback devices present now, the default first.
// Empty when the audio system is unavailable.
std::vector<std::string> inputDevices();
std::vector<std::string> outputDevices();

// The chosen output for content playback and sounds; empty for the default.
void setOutputDevice(std::string name);
std::string outputDevice();

// The first device of that kind with exactly this name, or no value (open the
// system default). A name that is not there is logged once per call.
std::optional<DeviceId> deviceIdFor(DeviceKind kind, std::string const& name);

// The same over a given hub.
std::vector<std::string> listDevices(Hub& hub, DeviceKind kind);
std::optional<DeviceId> deviceIdFor(Hub& hub, DeviceKind kind, std::string const& name);

}  // namespace talvoro::audio
