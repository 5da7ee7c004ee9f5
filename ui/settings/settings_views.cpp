#include "ui/settings/settings_views.h"

#include "ui/settings/licences.h"
#include "ui/settings/problem_report.h"
#include "ui/settings/settings_dialog.h"

namespace talvoro::ui {

void addSettingsViews(app::ViewDirectory& directory) {
  directory.settings = [](wxWindow* frame, app::AppContext& ctx, std::optional<int> page) {
    std::optional<SettingsPage> shown;
    if (page) shown = static_cast<SettingsPage>(*page);
    openSettings(dynamic_cast<wxFrame*>(frame), ctx, shown);
  };
  directory.report = [](wxWindow* frame, app::AppContext& ctx) { sendReport(frame, ctx); };
  directory.licences = [](wxWindow* frame, app::AppContext& ctx) { showLicences(frame, ctx); };
}

}  // namespace talvoro::ui
