// The hangouts as a directory: the list and its filters, starting one, the
// peek, the public feed's news, the scripted failures, and a raised hand in
// the room. Requests are built as the program builds them and read into the
// records it reads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/http/http.h"
#include "platform/websocket/websocket.h"
#include "sdk/endpoint_table.h"
#include "sdk/endpoints.h"
#include "sdk/models/CreateHangoutRequest.h"
#include "sdk/models/HangoutPeekResponse.h"
#include "sdk/models/HangoutSuccessResponse.h"
#include "sdk/models/ListHangoutsResponse.h"
#include "tests/tools/localservice/api_call.h"
#include "tools/localservice/local_service.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace endpoints = sdk::endpoints;

using Query = endpoints::Hangouts::ListHangoutsQuery;
using Text = std::optional<std::string>;
using Number = std::optional<std::int64_t>;

// Arguments are positional, and {} in any place leaves that field a nullopt, so a case names just
// the filters it is about: query({}, {}, {}, 1, 1) sets limit and offset and nothing else.
Query query(Text visibility, Text status, Text owner, Number limit, Number offset) {
  Query out;
  out.visibility = std::move(visibility);
  out.status = std::move(status);
  out.owner_id = std::move(owner);
  out.limit = limit;
  out.offset = offset;
  return out;
}

class HangoutRoutesTest : public ::testing::Test {
 protected:
  HangoutRoutesTest() {
    // A bearer token is the caller's id.
    service.world().identify([](std::string const& token) { return Identity{token, token + "@example.com"}; });
    // Collects the public feed's events in the order they are announced. The lock lets an event be
    // added on one thread while published() copies the list on another.
    service.hangouts->announceTo([this](json const& event) {
      std::lock_guard guard(feedLock);
      feed.push_back(event);
    });
  }

  // The bearer doubles as the caller's id under the identify rule set above, so passing "u-bo"
  // here is all it takes to act as that user.
  testing::ApiAnswer send(sdk::Request const& call, std::string const& bearer) {
    return testing::sendCall(service, call, bearer);
  }

  template <typename Model>
  Model read(sdk::Request const& call, std::string const& bearer) {
    return testing::readCall<Model>(service, call, bearer);
  }

  // Gives the ids in the order the service answered, which lets a test check sorting and filtering
  // in one comparison. It asks as u-ann each time, so a case about owners has to set owner_id
  // itself.
  std::vector<std::string> listed(Query const& asked) {
    std::vector<std::string> ids;
    // The loop binds to a member of the returned response, which keeps that temporary alive until
    // the loop ends. Reaching the list through a function that returns a reference would not.
    for (auto const& h : read<sdk::models::ListHangoutsResponse>(endpoints::Hangouts::listHangouts(asked), "u-ann")
                             .data.hangouts)
      ids.push_back(h.id);
    return ids;
  }

  // Goes through the real route, so unlike hangouts->add it also puts a hangout.new event in the
  // feed. Tests that count events have to start from that one.
  std::string create(std::string const& caller, std::string const& title) {
    sdk::models::CreateHangoutRequest body;
    body.title = title;
    body.visibility = "public";
    return read<sdk::models::HangoutSuccessResponse>(endpoints::createHangout(body), caller).data.id;
  }

  // Returns a copy taken under the lock: a test can index it at leisure, but must call again to
  // see later events.
  std::vector<json> published() {
    std::lock_guard guard(feedLock);
    return feed;
  }

  LocalService service;
  std::mutex feedLock;
  std::vector<json> feed;
};

TEST_F(HangoutRoutesTest, ListFiltersNewestFirstWithOwnerAndOccupancy) {
  // The order of these three steps is the expected order reversed: h-old, then the created one,
  // then h-gone. Closing h-gone does not take it off the unfiltered list, where it still comes
  // first as the newest.
  service.hangouts->add("h-old", "u-ann");
  std::string const bos = create("u-bo", "Bo's corner");
  service.hangouts->add("h-gone", "u-ann");
  service.hangouts->close("h-gone");
  // In Bo's room: Bo (the owner), Ann brought to the stage, two listeners.
  for (auto const* who : {"u-bo", "u-ann", "u-x", "u-y"}) service.rooms->addTestPeer(bos, who, 0, 0);
  // The owner is on the stage without being approved, so this one approval gives two on stage and
  // leaves u-x and u-y as the audience of two checked below.
  ASSERT_EQ(service.hangouts->answer("u-bo", "POST", bos, "approve", {{"target_profile_id", "u-ann"}}).status, 200);

  const struct {
    char const* name;
    Query query;
    // Expected ids, in order. The page case skips one of h-gone, bos, h-old and takes one, which
    // leaves bos; an offset of 3 is past all three and gives an empty list, not an error.
    std::vector<std::string> ids;
  } cases[] = {
      {"every one", query({}, {}, {}, {}, {}), {"h-gone", bos, "h-old"}},
      {"the list's own query", query("public", "open", {}, 50, {}), {bos, "h-old"}},
      {"closed", query({}, "closed", {}, {}, {}), {"h-gone"}},
      {"by owner", query({}, {}, "u-ann", {}, {}), {"h-gone", "h-old"}},
      {"a page", query({}, {}, {}, 1, 1), {bos}},
      {"past the end", query({}, {}, {}, {}, 3), {}},
      {"another visibility", query("private", {}, {}, {}, {}), {}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed(c.query), c.ids);
  }

  // Two hangouts are open here, and limit 1 keeps the newer, which is the one with people in its
  // room.
  auto const page = read<sdk::models::ListHangoutsResponse>(
      endpoints::Hangouts::listHangouts(query({}, "open", {}, 1, {})), "u-cy");
  // A fatal check, since the next line takes the first element.
  ASSERT_EQ(page.data.hangouts.size(), 1u);
  auto const& h = page.data.hangouts[0];
  EXPECT_EQ(h.title, "Bo's corner");
  EXPECT_EQ(h.owner.id, "u-bo");
  EXPECT_EQ(h.owner.full_name, "Bo Park");  // the owner's whole profile
  ASSERT_TRUE(h.occupancy.has_value());
  EXPECT_EQ(h.occupancy->on_stage, 2);
  EXPECT_EQ(h.occupancy->audience, 2);
  EXPECT_FALSE(h.created_at.empty());
  EXPECT_EQ(page.data.pagination.limit, 1);
  // Counts the rows on this page: it is 1 although two open hangouts match the filter.
  EXPECT_EQ(page.data.pagination.count, 1);
}

TEST_F(HangoutRoutesTest, ListRefusesBadPagingAndStrangers) {
  // Values go in as raw query text because "x" could not pass through the record's numeric limit.
  // The other limits, 0 and 101, are numbers but out of range, and they are refused with 400, not
  // brought into range.
  const std::pair<char const*, char const*> bad[] = {
      {"limit", "0"}, {"limit", "101"}, {"limit", "x"}, {"offset", "-1"}, {"status", "live"}};
  for (auto const& [key, value] : bad) {
    SCOPED_TRACE(std::string(key) + "=" + value);
    EXPECT_EQ(send(endpoints::listHangouts().withQuery(key, value), "u-ann").status, 400);
  }
  // Built by hand because send() takes a bearer for each call, and this request must carry no
  // Authorization header at all.
  http::Request anonymous;
  anonymous.url = service.api.url() + "/hangouts";
  anonymous.timeout = 10s;
  EXPECT_EQ(http::defaultClient().perform(anonymous).status, 401);
}

TEST_F(HangoutRoutesTest, TheCreatorOwnsTheNewHangoutAndEveryoneHearsOfIt) {
  sdk::models::CreateHangoutRequest body;
  body.title = "Evening chat";
  body.description = "Bring a story";
  body.visibility = "public";
  auto const made = read<sdk::models::HangoutSuccessResponse>(endpoints::createHangout(body), "u-cy").data;
  EXPECT_EQ(made.title, "Evening chat");
  EXPECT_EQ(made.description, "Bring a story");
  EXPECT_EQ(made.owner_profile_id, "u-cy");
  EXPECT_EQ(made.visibility, "public");
  EXPECT_FALSE(made.closed_at.has_value());

  auto events = published();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["type"], "hangout.new");
  EXPECT_EQ(events[0]["hangout_id"], made.id);
  EXPECT_EQ(events[0]["hangout"]["owner"]["id"], "u-cy");

  // The owner's rights come with it: a token, an edit, the end.
  EXPECT_EQ(service.hangouts->token("u-cy", made.id).status, 200);
  // An empty action addresses the hangout itself, here to edit it; "close", "approve" or "hand" in
  // that place names something done to it.
  EXPECT_EQ(service.hangouts->answer("u-cy", "PATCH", made.id, "", {{"title", "Later chat"}}).status, 200);
  // Tried before the owner's own close, while the hangout is still open, so the 403 is about who
  // asks and not about a hangout that has already ended.
  EXPECT_EQ(service.hangouts->answer("u-bo", "POST", made.id, "close", json::object()).status, 403);
  EXPECT_EQ(service.hangouts->answer("u-cy", "POST", made.id, "close", json::object()).status, 200);
  service.hangouts->close(made.id);  // a second close tells no one again
  events = published();
  // One event for the creation and one for the close. The token, the edit, the refused close and
  // the repeated close added nothing.
  ASSERT_EQ(events.size(), 2u);
  // Compares the whole object, so a closed event carries the type and the id alone; an extra field
  // would fail here.
  EXPECT_EQ(events[1], (json{{"type", "hangout.closed"}, {"hangout_id", made.id}}));

  // Tests announce a hangout as creating one does.
  service.hangouts->add("h-seeded", "u-ann");
  service.hangouts->announceNew("h-seeded");
  // An id the service does not know is passed over quietly: the count goes from two to three, not
  // four. Adding h-seeded announced nothing by itself either.
  service.hangouts->announceNew("h-unknown");
  events = published();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2]["type"], "hangout.new");
  EXPECT_EQ(events[2]["hangout"]["id"], "h-seeded");
}

TEST_F(HangoutRoutesTest, ABadNewHangoutIsRefusedAndNothingIsMade) {
  // The two description cases carry a valid title, so the 400 can come from the description alone.
  // A title of spaces counts as no title.
  const struct {
    char const* name;
    json body;
  } cases[] = {
      {"no title", json::object()},
      {"blank title", {{"title", "   "}}},
      {"title not text", {{"title", 5}}},
      {"title too long", {{"title", std::string(121, 'a')}}},
      {"description not text", {{"title", "t"}, {"description", 3}}},
      {"description too long", {{"title", "t"}, {"description", std::string(2001, 'a')}}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty record supplies the method and path; its body is replaced on the next line.
    sdk::Request request = endpoints::createHangout(sdk::models::CreateHangoutRequest{});
    request.body = c.body;  // past the record, as a peer could send it
    EXPECT_EQ(send(request, "u-ann").status, 400);
  }
  // Asked without any filter, so a hangout left behind in whatever state would show up.
  EXPECT_TRUE(listed(Query()).empty());
  EXPECT_TRUE(published().empty());
}

TEST_F(HangoutRoutesTest, PeekCountsTheStageAndTheAudienceInTheRoom) {
  std::string const id = create("u-ann", "Morning");
  // Asks anew at each call, as u-cy, who never enters the room and so does not change the counts
  // being read.
  auto const peek = [&] {
    return read<sdk::models::HangoutPeekResponse>(endpoints::hangoutPeek(sdk::HangoutId{id}), "u-cy").data;
  };
  // Creating a hangout does not put its owner in the room, so the stage is empty until u-ann is
  // added as a peer.
  auto empty = peek();
  EXPECT_EQ(empty.on_stage_count, 0);
  EXPECT_EQ(empty.audience_count, 0);
  EXPECT_TRUE(empty.on_stage.empty());

  // u-x comes in first on purpose: being in the audience, it must be left out of on_stage, and
  // u-ann then takes the first place.
  for (auto const* who : {"u-x", "u-ann", "u-bo", "u-y"}) service.rooms->addTestPeer(id, who, 0, 0);
  ASSERT_EQ(service.hangouts->answer("u-ann", "POST", id, "approve", {{"target_profile_id", "u-bo"}}).status, 200);
  auto const full = peek();
  EXPECT_EQ(full.on_stage_count, 2);
  EXPECT_EQ(full.audience_count, 2);
  ASSERT_EQ(full.on_stage.size(), 2u);
  EXPECT_EQ(full.on_stage[0].id, "u-ann");  // in the order they came in
  EXPECT_EQ(full.on_stage[0].full_name, "Ann Lee");
  EXPECT_EQ(full.on_stage[1].id, "u-bo");

  service.hangouts->close(id);
  // A closed hangout answers a peek just as an unknown id does.
  EXPECT_EQ(send(endpoints::hangoutPeek(sdk::HangoutId{id}), "u-cy").status, 404);
  EXPECT_EQ(send(endpoints::hangoutPeek(sdk::HangoutId{"h-none"}), "u-cy").status, 404);
}

TEST_F(HangoutRoutesTest, ScriptedFailuresAnswerOnceThenTheServiceAgain) {
  std::string const id = create("u-ann", "Morning");
  service.hangouts->token("u-ann", id);
  sdk::models::CreateHangoutRequest another;
  another.title = "Another";
  sdk::models::SendHangoutChatRequest chat;
  chat.content = "hi";
  const struct {
    sdk::Request call;
  } cases[] = {
      {endpoints::createHangout(another)},
      {endpoints::sendHangoutChat(sdk::HangoutId{id}, chat)},
      {endpoints::hangoutPeek(sdk::HangoutId{id})},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.call.path);
    auto fault = Reply::error(500, "INTERNAL", "Something broke");
    fault.times = 1;
    // Scripted right before the call it is meant for, and good for one answer: the first send gets
    // the 500, and the second, the very same request, reaches the real route.
    service.api.script(c.call.method, c.call.path, fault);
    auto const failed = send(c.call, "u-ann");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body["error"]["message"], "Something broke");
    EXPECT_EQ(send(c.call, "u-ann").status, 200);
  }
  // The failed create made nothing: the one made afterwards is the second.
  EXPECT_EQ(listed(Query()).size(), 2u);
}

TEST_F(HangoutRoutesTest, ARaisedHandIsTheParticipantsMetadataInTheRoom) {
  std::string const id = create("u-ann", "Morning");
  for (auto const* who : {"u-ann", "u-bo"}) service.rooms->addTestPeer(id, who, 0, 0);
  // Without target_profile_id the hand is the caller's own; with it, the caller acts on someone
  // else's, which the owner may do and u-bo, further down, may not.
  auto const hand = [&](std::string const& caller, json body) {
    return service.hangouts->answer(caller, "POST", id, "hand", body).status;
  };
  ASSERT_EQ(hand("u-bo", {{"state", "raised"}}), 200);
  // Parsed before comparing, so spacing and key order in the stored text do not matter.
  EXPECT_EQ(json::parse(service.rooms->metadataOf(id, "u-bo")), (json{{"handRaised", true}}));
  ASSERT_EQ(hand("u-ann", {{"state", "none"}, {"target_profile_id", "u-bo"}}), 200);
  EXPECT_EQ(json::parse(service.rooms->metadataOf(id, "u-bo")), (json{{"handRaised", false}}));
  // Brought to the stage, the hand comes down in the room too.
  ASSERT_EQ(hand("u-bo", {{"state", "raised"}}), 200);
  ASSERT_EQ(service.hangouts->answer("u-ann", "POST", id, "approve", {{"target_profile_id", "u-bo"}}).status, 200);
  EXPECT_EQ(json::parse(service.rooms->metadataOf(id, "u-bo")), (json{{"handRaised", false}}));
  // A hand raised before entering the room is there as one enters.
  auto const token = json::parse(service.hangouts->token("u-cy", id).body)["data"]["token"].get<std::string>();
  EXPECT_EQ(service.hangouts->check(token)->metadata, "");
  ASSERT_EQ(hand("u-cy", {{"state", "raised"}}), 200);
  // This is the same token as before the hand went up, so the metadata is looked up when the token
  // is checked, not fixed when it is issued.
  EXPECT_EQ(json::parse(service.hangouts->check(token)->metadata), (json{{"handRaised", true}}));
  // A refused lowering changes nothing.
  ASSERT_EQ(hand("u-ann", {{"state", "raised"}}), 200);
  EXPECT_EQ(hand("u-bo", {{"state", "none"}, {"target_profile_id", "u-ann"}}), 403);
  EXPECT_EQ(json::parse(service.rooms->metadataOf(id, "u-ann")), (json{{"handRaised", true}}));
}

// A list read when a hangout was made finds its room empty: its host enters
// a moment later. The host's first entry tells everyone again, so the lists
// read it with the host on the stage; nobody else's entry, nor the host's
// return, tells anyone.
TEST_F(HangoutRoutesTest, TheHostEnteringANewHangoutTellsTheListsAgain) {
  std::string const id = create("u-cy", "Evening chat");
  ASSERT_EQ(published().size(), 1u);
  // Enters as a client does: takes a token, connects, sends the join, then waits until the room
  // lists the person. The caller has to keep the returned socket, since it is what holds that
  // person in the room.
  auto const enter = [&](std::string const& who) {
    auto const token = json::parse(service.hangouts->token(who, id).body)["data"]["token"].get<std::string>();
    auto socket = websocket::makeWebSocket();
    std::atomic<bool> open{false};
    socket->setCallback([&open](websocket::Message const& m) {
      if (m.type == websocket::Message::Type::open) open = true;
    });
    socket->setUrl(service.rooms->url());
    socket->start();
    // Waits up to 400 times 5 ms, two seconds in all, because the join can be sent only over an
    // open connection.
    for (int i = 0; i < 400 && !open; ++i) std::this_thread::sleep_for(5ms);
    socket->send(json{{"type", "join"}, {"token", token}}.dump());
    auto const inRoom = [&] {
      auto const present = service.rooms->present(id);
      return std::find(present.begin(), present.end(), who) != present.end();
    };
    // The join is handled on the service's side in its own time, so the room itself is asked.
    // Running out of turns does not stop the test here; the check after the loop reports who is
    // missing.
    for (int i = 0; i < 400 && !inRoom(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(inRoom()) << who;
    return socket;
  };

  auto bo = enter("u-bo");
  EXPECT_EQ(published().size(), 1u) << "someone else came first";
  auto host = enter("u-cy");
  auto events = published();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["type"], "hangout.new");
  EXPECT_EQ(events[1]["hangout_id"], id);
  // u-bo, though first in the room, is the audience of one; the host takes the stage on entering.
  // The event already counts the entry that caused it.
  EXPECT_EQ(events[1]["hangout"]["occupancy"], (json{{"audience", 1}, {"on_stage", 1}}));
  EXPECT_EQ(events[1]["hangout"]["owner"]["id"], "u-cy");
  auto const row = read<sdk::models::ListHangoutsResponse>(endpoints::Hangouts::listHangouts(query("public", "open", {}, 50, {})), "u-ann")
                       .data.hangouts.at(0);
  ASSERT_TRUE(row.occupancy.has_value());
  EXPECT_EQ(row.occupancy->on_stage, 1);
  EXPECT_EQ(row.occupancy->audience, 1);

  host->stop(1000, "bye");
  // Waits for the service to notice the departure. Entering again sooner could find the host's old
  // presence and take it for the return.
  auto const gone = [&] { return service.rooms->present(id) == std::vector<std::string>{"u-bo"}; };
  for (int i = 0; i < 400 && !gone(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(gone());
  host = enter("u-cy");
  EXPECT_EQ(published().size(), 2u) << "the host's return is no news";
  host->stop(1000, "bye");
  bo->stop(1000, "bye");
}

}  // namespace
}  // namespace talvoro::localservice
