// Lends the settings dialog, the problem report and the licences what they
// reach of the application: app and game sounds, devices and the level
// meter, the global hotkeys and the reporter.
#pragma once

namespace talvoro::ui {
struct SettingsServices;
}

namespace talvoro::app {

class AppSounds;

// Fills the settings' services; `sounds` outlives them until clearSettingsWiring.
void wireSettings(ui::SettingsServices& services, AppSounds& sounds);
// Lets go of what wireSettings made, before the audio system stops.
void clearSettingsWiring(ui::SettingsServices& services);

}  // namespace talvoro::app
