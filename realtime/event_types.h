// The "type" of every realtime event the service publishes, as it is written
// on the wire: the one place these names are spelt. Who sends an event and
// who acts on it compares against these constants.
#pragma once

#include <array>
#include <string_view>

namespace talvoro::realtime::events {

// Uploads.
inline constexpr std::string_view audioStatus = "audio.status";
// Conversations and their messages.
inline constexpr std::string_view messageNew = "message.new";
inline constexpr std::string_view messageRead = "message.read";
inline constexpr std::string_view messageDelete = "message.delete";
inline constexpr std::string_view conversationInvitations = "conversation.invitations";
inline constexpr std::string_view conversationUpdated = "conversation.updated";
inline constexpr std::string_view conversationRemoved = "conversation.removed";
// Notifications.
inline constexpr std::string_view notificationNew = "notification.new";
inline constexpr std::string_view notificationRead = "notification.read";
// Games: a venue's tables, a user's turn, and a table's own channel.
inline constexpr std::string_view gameTurn = "game.turn";
inline constexpr std::string_view gameTable = "game.table";
inline constexpr std::string_view gameView = "game.view";
// Hangouts: the list, then one hangout's people and chat.
inline constexpr std::string_view hangoutNew = "hangout.new";
inline constexpr std::string_view hangoutClosed = "hangout.closed";
inline constexpr std::string_view hangoutState = "hangout.state";
inline constexpr std::string_view hangoutRole = "hangout.role";
inline constexpr std::string_view hangoutChat = "hangout.chat";
// Pondles and their comments.
inline constexpr std::string_view pondleNew = "pondle.new";
inline constexpr std::string_view pondleNewFollowing = "pondle.new_following";
inline constexpr std::string_view pondleDelete = "pondle.delete";
inline constexpr std::string_view pondleUpdate = "pondle.update";
inline constexpr std::string_view commentNew = "comment.new";
inline constexpr std::string_view commentDelete = "comment.delete";

// Every type above, once.
inline constexpr std::array every = {
    audioStatus,  messageNew,  messageRead,   messageDelete, conversationInvitations, conversationUpdated,
    conversationRemoved, notificationNew, notificationRead, gameTurn, gameTable, gameView,
    hangoutNew,   hangoutClosed, hangoutState, hangoutRole,  hangoutChat, pondleNew,
    pondleNewFollowing, pondleDelete, pondleUpdate, commentNew, commentDelete,
};

}  // namespace talvoro::realtime::events
