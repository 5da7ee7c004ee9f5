// The conversation commands several screens share: the mute choices and the
// mute request, and the new-conversation dialog (one person opens the direct
// conversation, two or more start a named group).
#pragma once

#include <wx/menu.h>
#include <wx/window.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/cancel.h"
#include "base/timer.h"
#include "ui/conversations/group_rules.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui::conversationActions {

using MuteChoiceAction = std::function<void(std::optional<std::string>)>;

// "&Unmute" while muted, otherwise the "M&ute" submenu of durations and
// "Until I turn it back &on"; the submenu's items are bound on `menu`. A
// timed choice reads `clock` as it is picked; the clock outlives the menu.
void appendMuteItems(wxMenu& menu, bool muted, MuteChoiceAction onChoice, TimeSource const& clock);

// Sends the setting, refreshes the counts and speaks the outcome; `onDone`
// gets the setting the service now holds, on success only.
void mute(app::AppContext& ctx, CancelToken token, std::int64_t conversationId, std::optional<std::string> until,
          std::function<void(std::optional<std::string>)> onDone);

// Shows the new-conversation dialog over `parent` and opens what it made.
// `token` serves the direct conversation's request.
void startConversation(wxWindow* parent, app::AppContext& ctx, CancelToken token);

}  // namespace talvoro::ui::conversationActions
