/*
 * Hands each caller the same SettingsServices, made with its defaults on first use.
 */
#include "ui/settings/settings_services.h"

namespace talvoro::ui {

SettingsServices& settingsServices() {
  static SettingsServices services;
  return services;
}

}  // namespace talvoro::ui
