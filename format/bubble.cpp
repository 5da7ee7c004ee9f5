/*
 * Derives letter avatars from ids and names, and turns a bubble record into the labels, notices
 * and permissions its screens show. The avatar half walks UTF-8 one code point at a time to keep a
 * visible character whole. The bubble half holds no state: its decisions are read from visibility,
 * my_role, my_status and is_owner, and the order of the checks settles which wins when several
 * apply. Names and descriptions pass through cleanDisplayText before they join a sentence, and
 * membershipLabel builds on membershipAction so that words and action agree.
 */
#include "format/bubble.h"

#include <vector>

#include "format/text.h"
#include "talvoro/build_settings.h"

namespace talvoro::format {

namespace {

// `length` is at least 1, so a loop that adds it to its position always moves on.
struct CodePoint {
  char32_t value;
  std::size_t length;  // bytes
};

// Lenient UTF-8: a stray continuation byte is a character of its own value,
// and a sequence cut short by the end of the text is its first byte alone.
CodePoint decodeAt(std::string_view text, std::size_t at) {
  // The caller must keep `at` below the text's size. The lead byte alone sets the length; the
  // bytes after it aren't checked to be continuation bytes.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t n = 1;
  if (lead >= 0xF0) {
    n = 4;
  } else if (lead >= 0xE0) {
    n = 3;
  } else if (lead >= 0xC0) {
    n = 2;
  }
  if (n == 1 || at + n > text.size()) return {lead, 1};
  // The mask drops the length bits of the lead byte. For C3 A9 (é), n is 2 and the mask 0x1F,
  // which leaves 3; then 3 * 64 + 0x29 gives 0xE9.
  char32_t value = lead & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  return {value, n};
}

// Unicode white space, with the zero width no-break space (0xFEFF) added, so that a name made of
// these alone counts as empty.
bool isBlank(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// True for code points that belong to the character before them: combining marks, skin tones, tag
// characters and variation selectors. The zero width joiner isn't among them, as avatarInitial
// handles it separately.
bool extendsCharacter(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kRanges[] = {
      {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF}, {0x0300, 0x036F},
      {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05BF},   {0x05C1, 0x05C2},
      {0x05C4, 0x05C5},   {0x05C7, 0x05C7},   {0x0610, 0x061A},   {0x064B, 0x065F},
      {0x0670, 0x0670},   {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},
      {0x0EB1, 0x0EB1},   {0x0EB4, 0x0EBC},   {0x0EC8, 0x0ECE},   {0x1AB0, 0x1AFF},
      {0x1DC0, 0x1DFF},   {0x20D0, 0x20FF},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},
  };
  for (const auto& r : kRanges) {
    if (c >= r.first && c <= r.last) return true;
  }
  // The Indic blocks here are 128 code points each and start at multiples of 128, so the remainder
  // is the place within a block, and marks sit at much the same places in each. 0x093F gives 63
  // and extends; the letter 0x0915 gives 21 and doesn't.
  if (c >= 0x0900 && c <= 0x0D7F) {
    const unsigned m = c % 128;
    return m <= 3 || (m >= 58 && m <= 60) || (m >= 62 && m <= 79) || (m >= 81 && m <= 87) ||
           m == 98 || m == 99;
  }
  return false;
}

// Returns a view into the same text, so it lives no longer than the text does.
std::string_view skipBlanks(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const CodePoint cp = decodeAt(text, at);
    if (!isBlank(cp.value)) break;
    at += cp.length;
  }
  return text.substr(at);
}

// An absent status matches no word.
bool statusIs(const sdk::models::Bubble& b, std::string_view word) {
  return b.my_status && *b.my_status == word;
}

bool roleIs(const sdk::models::Bubble& b, std::string_view word) {
  return b.my_role && *b.my_role == word;
}

}  // namespace

// Uses at most the last eight digits, dashes left out, so the value fits in 32 bits. As 16 is a
// multiple of 8, the last digit read decides the result: an id ending in "3b" gives 11 % 8 = 3.
// Reading stops at the first character that isn't hexadecimal, and an id with no digits gives 0.
int avatarTint(std::string_view id) {
  std::string digits;
  for (const char c : id) {
    if (c != '-') digits += c;
  }
  if (digits.size() > 8) digits.erase(0, digits.size() - 8);
  std::uint64_t value = 0;
  for (const char c : digits) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  return static_cast<int>(value % 8);
}

std::string avatarInitial(const std::optional<std::string>& name, std::string_view handle) {
  // A name that is missing or all blanks falls back to the handle.
  std::string_view text = skipBlanks(name ? std::string_view(*name) : std::string_view{});
  if (text.empty()) text = skipBlanks(handle);
  if (text.empty()) return {};

  const CodePoint first = decodeAt(text, 0);
  std::size_t end = first.length;
  // A flag is two regional indicators. Only one more is taken, since a third would start the next
  // flag.
  if (isRegionalIndicator(first.value) && end < text.size()) {
    const CodePoint next = decodeAt(text, end);
    if (isRegionalIndicator(next.value)) end += next.length;
  }
  while (end < text.size()) {
    const CodePoint next = decodeAt(text, end);
    // The code point after a joiner is taken unchecked, then the loop goes on to pick up its
    // modifiers. Woman, joiner, girl is 4 + 3 + 4 bytes and stays one character of 11.
    if (next.value == 0x200D) {  // zero width joiner: takes the code point after it along
      end += next.length;
      if (end < text.size()) end += decodeAt(text, end).length;
      continue;
    }
    if (!extendsCharacter(next.value)) break;
    end += next.length;
  }
  return std::string(text.substr(0, end));
}

// The indexes rely on the order of kBubbleTiers. An unknown visibility gets the public tier.
const BubbleTier& bubbleTier(const std::string& visibility) {
  if (visibility == "approval") return kBubbleTiers[1];
  if (visibility == "private") return kBubbleTiers[2];
  return kBubbleTiers[0];
}

// A muted member may have no role and still belongs, which is where this differs from canPost.
bool standingMember(const sdk::models::Bubble& b) {
  return b.my_role.has_value() || statusIs(b, "muted");
}

bool canPost(const sdk::models::Bubble& b) { return b.my_role.has_value(); }

// A pending request comes before any role. Without a role, only a muted member has something to
// leave; every other status leads to Join.
MembershipAction membershipAction(const sdk::models::Bubble& b) {
  if (statusIs(b, "pending")) return MembershipAction::CancelRequest;
  if (!b.my_role) {
    if (statusIs(b, "muted")) return b.is_owner ? MembershipAction::Owner : MembershipAction::Leave;
    return MembershipAction::Join;
  }
  if (b.is_owner || *b.my_role == "owner") return MembershipAction::Owner;
  return MembershipAction::Leave;
}

std::string joinLabel(const sdk::models::Bubble& b) {
  // An invited person needs no approval, so the label is plain "Join" even in an approval bubble.
  if (b.visibility == "approval" && !statusIs(b, "invited")) return "Request to join";
  return "Join";
}

std::string membershipLabel(const sdk::models::Bubble& b) {
  switch (membershipAction(b)) {
    case MembershipAction::Join: return joinLabel(b);
    case MembershipAction::CancelRequest: return "Cancel request";
    case MembershipAction::Leave: return "Leave bubble";
    case MembershipAction::Owner: return {};
  }
  return {};
}

// Expects the bubble as it stands after the join call, when my_status tells a request from a
// membership.
std::string joinOutcome(const sdk::models::Bubble& b) {
  if (statusIs(b, "pending")) return "Request sent";
  return "Joined " + cleanDisplayText(b.name);
}

// Nothing means the posts may be shown. Public bubbles and owners pass first, then active and
// muted members. A status not named here falls through to the text for the visibility, and
// anything but "approval" there reads as invite only.
std::optional<FeedLock> feedLock(const sdk::models::Bubble& b) {
  if (b.visibility == "public") return std::nullopt;
  if (b.is_owner) return std::nullopt;
  if (b.my_status) {
    const std::string& status = *b.my_status;
    if (status == "active" || status == "muted") return std::nullopt;
    if (status == "pending") {
      return FeedLock{"Your request is pending approval",
                      "You'll see posts here once a moderator approves your request."};
    }
    if (status == "invited") return FeedLock{"You're invited to this bubble", "Join to see posts."};
  }
  if (b.visibility == "approval") {
    return FeedLock{"Request to join to see posts", "Posts in this bubble are visible to members only."};
  }
  return FeedLock{"This bubble is invite only", "Posts are visible to members only."};
}

std::string bubbleRow(const sdk::models::Bubble& b, TimePoint now, bool invited) {
  std::string row = cleanDisplayText(b.name);
  if (invited) row += ", invited";
  row += ", " + speakCount(b.member_count, "member");
  if (b.owner) row += ", by " + authorName(*b.owner);
  if (b.newest_post_at) {
    // A time that can't be parsed is left out, and the row still stands.
    if (const auto newest = parseTimestamp(*b.newest_post_at)) {
      row += ", last post " + relativeTime(*newest, now);
    }
  }
  return row;
}

std::string bubbleSummary(const sdk::models::Bubble& b) {
  std::vector<std::string> lines;
  lines.push_back(cleanDisplayText(b.name));
  if (b.owner) {
    lines.push_back("A bubble by " + authorName(*b.owner) + " (@" + b.owner->username + ")");
  }
  const BubbleTier& tier = bubbleTier(b.visibility);
  std::string tierLine = std::string(tier.label) + " bubble";
  if (b.is_owner) tierLine += std::string(": ") + tier.description;
  lines.push_back(tierLine);
  lines.push_back(speakCount(b.member_count, "member"));
  if (b.description) lines.push_back(cleanDisplayText(*b.description));

  // The first match wins, so there is at most one line about the user's standing. Roles come
  // before statuses: a moderator who is also muted reads as a moderator.
  if (b.is_owner || roleIs(b, "owner")) {
    lines.emplace_back("You own this bubble.");
  } else if (roleIs(b, "mod")) {
    lines.emplace_back("You're a moderator.");
  } else if (roleIs(b, "member")) {
    lines.emplace_back("You're a member.");
  } else if (statusIs(b, "muted")) {
    lines.emplace_back("You're muted here: you can read and listen, but not post.");
  } else if (statusIs(b, "banned")) {
    lines.emplace_back("You're banned from this bubble.");
  } else if (statusIs(b, "pending")) {
    lines.emplace_back("Your request is pending approval.");
  } else if (statusIs(b, "invited")) {
    lines.emplace_back("You're invited to this bubble.");
  }

  return joinNonEmpty(lines, "\n");
}

namespace detail {
std::string bubbleLinkOn(std::string_view host, const std::string& publicId) {
  if (host.empty()) return {};
  return "https://" + std::string(host) + "/b/" + publicId;
}
}  // namespace detail

std::string bubbleLink(const std::string& publicId) {
  return detail::bubbleLinkOn(talvoro::build::shareLinkHost, publicId);
}

std::string bubbleLoadFailure(int status, const std::string& message) {
  // Only 404 is treated as final; every other status keeps the server's message and offers a
  // retry.
  if (status == 404) return "This bubble isn't available. It may have been closed or removed.";
  return "Couldn't load this bubble: " + asSentence(message) + " Press Ctrl+R to try again.";
}

// Any code other than the private limit is worded as the limit on all bubbles. A limit below 1
// means the plan allows none, so archiving isn't suggested.
std::string bubbleLimitMessage(const std::string& code, std::int64_t limit) {
  if (code == "BUBBLE_PRIVATE_LIMIT_REACHED") {
    if (limit < 1) {
      return "Approval and private bubbles need a paid plan. Upgrade to make one, or set this "
             "bubble to public.";
    }
    return "Your plan allows " + speakCount(limit, "approval or private bubble") +
           ". Archive one to make room, upgrade for more, or set this bubble to public.";
  }
  if (limit < 1) return "Your plan does not allow any bubbles. Upgrade to make one.";
  return "Your plan allows " + speakCount(limit, "bubble") +
         ". Archive one to make room, or upgrade for more.";
}

std::string tierChangeNotice(const std::string& visibility) {
  if (visibility == "approval") {
    return "People will still find this bubble, but only members will read its posts, and joining "
           "will need your approval. Its current members stay.";
  }
  if (visibility == "private") {
    return "This bubble will disappear from search and browsing, and only people you invite will "
           "get in. Its current members stay.";
  }
  return "Anyone will be able to find this bubble, read it, and join it. Its current members stay.";
}

// Goes by my_role alone; is_owner isn't consulted.
bool managesBubble(const sdk::models::Bubble& b) { return roleIs(b, "owner") || roleIs(b, "mod"); }

// Only private bubbles take invitations, and only from an owner or moderator.
bool canInvite(const sdk::models::Bubble& b) { return b.visibility == "private" && managesBubble(b); }

}  // namespace talvoro::format
