#include "ui/more_actions.h"

namespace talvoro::ui {

void appendMoreActions(wxMenu& /*menu*/, wxWindow* /*parent*/, app::AppContext& /*ctx*/,
                       sdk::models::Pondle const& /*pondle*/, CancelToken /*token*/, PondleMenuOptions /*options*/) {}

}  // namespace talvoro::ui
