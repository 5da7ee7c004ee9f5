/*
 * Lets code that knows just the view directory open the conversation list, start a conversation
 * and ask about an open page, by filling the directory's slots with lambdas that name the concrete
 * view classes.
 */
#include "ui/conversations/conversation_entries.h"

#include "format/conversation.h"
#include "ui/conversations/conversation_actions.h"
#include "ui/conversations/conversation_view.h"
#include "ui/conversations/conversations_view.h"

namespace talvoro::ui {

void addConversationViews(app::ViewDirectory& directory) {
  directory.conversations = [](wxWindow* parent, app::AppContext& ctx) -> kit::ViewPanel* {
    return new ConversationsView(parent, ctx);
  };
  directory.newConversation = [](wxWindow* frame, app::AppContext& ctx, CancelToken alive) {
    conversationActions::startConversation(frame, ctx, std::move(alive));
  };
  directory.watchesConversation = [](kit::ViewPanel* view, std::int64_t id) {
    // A null view or another kind of page casts to null, and the answer is then false.
    auto* page = dynamic_cast<ConversationView*>(view);
    return page != nullptr && page->conversationId == id && page->watching();
  };
  directory.messageArrival = [](nlohmann::json const& event) -> std::optional<format::SpokenNotice> {
    auto const message = ConversationView::messageFrom(event);
    // An event that yields no message gives no notice.
    if (!message) return std::nullopt;
    return format::messageNotice(*message);
  };
}

}  // namespace talvoro::ui
