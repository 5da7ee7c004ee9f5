// The profile editor and the profile card against the local service.
#include "tests/ui/people/people_fixture.h"

#include "kit/form_dialog.h"
#include "ui/people/profile_editor.h"

namespace talvoro::ui::testing {
namespace {

// Starts every test signed in as u-bo, the person bo() describes, so the editor's requests to
// /profiles/me concern that account. The card test signs out partway to see the other case.
class ProfileDialogsTest : public PeopleTest {
 protected:
  ProfileDialogsTest() { services.signIn("u-bo"); }

  sdk::models::ProfileDetail bo() {
    auto j = person("u-bo", "bo_p", "Bo Park");
    j["bio"] = "Hello";
    return j.get<sdk::models::ProfileDetail>();
  }

  // Types into the boxes, presses Save and waits for the answer; gives the focused box's name.
  std::string save(kit::FormDialog* dialog, std::map<std::string, std::string> const& typed) {
    // Each key must name a box the dialog has, since the pointer found is used unchecked.
    // ChangeValue sets the text without sending a text event, so nothing reacts to it before
    // submit().
    for (auto const& [key, text] : typed) dialog->body->textboxes[key]->ChangeValue(wxString::FromUTF8(text));
    dialog->submit();
    settleUntil([&] { return !dialog->isBusy(); });
    // The name stays empty when the focus is on something other than a text box.
    for (auto const& [key, box] : dialog->body->textboxes)
      if (wxWindow::FindFocus() == box) return key;
    return "";
  }
};

// Opens the editor four times from the same profile: unchanged, refused by its own checks, saved,
// and refused by the service. The runs share saved, so its final value of 1 shows that only the
// third called back.
TEST_F(ProfileDialogsTest, EditorSendsOnlyWhatChangedAndChecksFirst) {
  int saved = 0;
  sdk::models::Profile got;
  auto onSaved = [&](sdk::models::Profile const& p) {
    ++saved;
    got = p;
  };

  // Nothing changed: closes without a request.
  wxTEST_DIALOG(editProfile(frame.get(), context, bo(), onSaved), WithForm([&](kit::FormDialog* dialog) {
                  EXPECT_EQ(dialog->GetTitle(), "Edit your profile");
                  EXPECT_EQ(dialog->body->textboxes["username"]->GetValue(), "bo_p");
                  save(dialog, {});
                  return wxID_OK;
                }));
  EXPECT_EQ(count("PATCH /profiles/me"), 0u);
  EXPECT_TRUE(said().empty());

  // A broken rule is spoken and focuses its box; a removal is refused.
  wxTEST_DIALOG(editProfile(frame.get(), context, bo(), onSaved), WithForm([&](kit::FormDialog* dialog) {
                  // A lone space counts as an empty name, so it's treated as a removal.
                  EXPECT_EQ(save(dialog, {{"full_name", " "}}), "full_name");
                  EXPECT_EQ(said().back(), "Your display name can't be removed yet, only changed.");
                  // The name goes back to its old value, which leaves the username as the only
                  // broken rule. The escaped bytes are one letter, ê, so the text has four
                  // characters and its length is fine; the letter outside ASCII is what gets it
                  // refused.
                  EXPECT_EQ(save(dialog, {{"full_name", "Bo Park"}, {"username", "b\xC3\xAA_p"}}), "username");
                  EXPECT_EQ(said().back(), "A username needs 3 to 20 letters, numbers or underscores.");
                  return wxID_CANCEL;
                }));
  EXPECT_EQ(count("PATCH /profiles/me"), 0u);

  // A changed bio alone sends only "bio", says so and hands the saved profile back.
  quiet();
  auto savedProfile = person("u-bo", "bo_p", "Bo Park");
  savedProfile["bio"] = "New";
  serve("PATCH", "/profiles/me", savedProfile, 1);
  wxTEST_DIALOG(editProfile(frame.get(), context, bo(), onSaved), WithForm([&](kit::FormDialog* dialog) {
                  // The spaces and the line break are trimmed before sending: the body below holds
                  // "New".
                  save(dialog, {{"bio", "  New\n"}});
                  return wxID_OK;
                }));
  EXPECT_EQ(bodyOf("PATCH", "/profiles/me"), R"({"bio":"New"})");
  EXPECT_EQ(said(), std::vector<std::string>{"Profile updated"});
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(got.bio, "New");

  // A taken user name puts the focus in "Username".
  quiet();
  // The key under fieldErrors matches the name of the text box, which ties the refusal to the box
  // that should get the focus.
  Reply taken = Reply::json(
      422, R"({"success":false,"error":{"code":"VALIDATION_ERROR","message":"That username is taken.",)"
           R"("details":{"fieldErrors":{"username":["That username is taken."]}}}})");
  api.script("PATCH", "/profiles/me", taken);
  wxTEST_DIALOG(editProfile(frame.get(), context, bo(), onSaved), WithForm([&](kit::FormDialog* dialog) {
                  // Three letters is the shortest name the editor's own check allows, so this one
                  // reaches the service.
                  EXPECT_EQ(save(dialog, {{"username", "ann"}}), "username");
                  return wxID_CANCEL;
                }));
  EXPECT_EQ(said(), std::vector<std::string>{"Couldn't save: That username is taken."});
  EXPECT_EQ(saved, 1);
}

TEST_F(ProfileDialogsTest, CardReadsTheSameInAnyAnswerOrderAndAsksTheRelationshipOnlySignedIn) {
  std::string text;
  // Runs while the card is open and copies the text out, because the checks on it come after the
  // card has closed.
  auto read = [&](kit::FormDialog* dialog) {
    EXPECT_EQ(dialog->GetTitle(), "Cy");
    EXPECT_EQ(dialog->okButtonWindow()->GetLabel(), "Close");
    std::size_t const expected = services.auth->state() == auth::AuthState::signedIn ? 3 : 2;
    // Waits for the requests to be sent, which says nothing about their answers; the fixed wait
    // after it covers those.
    settleUntil([&] { return api.requests().size() == expected; });
    settle(400ms);  // the slowest answer below takes 300 ms
    text = dialog->body->textboxes["summary"]->GetValue().utf8_string();
    return wxID_OK;
  };
  auto answer = [](nlohmann::json data, int delayMs) {
    Reply reply = Reply::json(200, nlohmann::json{{"success", true}, {"data", std::move(data)}}.dump());
    reply.delay = std::chrono::milliseconds(delayMs);
    // Each reply is used up by one request, so a round's delays don't carry over into the next.
    reply.times = 1;
    return reply;
  };
  // The columns are the delays of the profile, the counts and the relationship. In the last row
  // the relationship comes first, then the profile at 150 ms and the counts at 300 ms.
  int const orders[][3] = {{0, 150, 300}, {300, 150, 0}, {150, 300, 0}};
  for (auto const& delays : orders) {
    SCOPED_TRACE(::testing::Message() << delays[0] << " " << delays[1] << " " << delays[2]);
    api.clearRequests();
    api.script("GET", "/profiles/u-cy", answer(person("u-cy", "cy", "Cy Moreno"), delays[0]));
    api.script("GET", "/follows/counts/u-cy", answer({{"follower_count", 2}, {"following_count", 1}}, delays[1]));
    api.script("GET", "/profiles/u-cy/relationship",
               answer({{"is_blocked", false}, {"is_blocked_by", false}, {"is_followed_by", false},
                       {"is_following", true}},
                      delays[2]));
    wxTEST_DIALOG(showProfileCard(frame.get(), context, "u-cy", "Cy"), WithForm(read));
    EXPECT_EQ(api.requests().size(), 3u);
    EXPECT_EQ(text, "Cy Moreno, @cy\n2 followers, 1 following\nYou follow them\nJoined 11 months ago");
  }

  api.clearScripts();
  // Starts the request count afresh, so the 2 and the 0 below are about the signed-out card alone.
  api.clearRequests();
  services.signOut();
  serve("GET", "/profiles/u-cy", person("u-cy", "cy", "Cy Moreno"));
  serve("GET", "/follows/counts/u-cy", {{"follower_count", 2}, {"following_count", 1}});
  wxTEST_DIALOG(showProfileCard(frame.get(), context, "u-cy", "Cy"), WithForm(read));
  EXPECT_EQ(api.requests().size(), 2u);
  EXPECT_EQ(count("GET /profiles/u-cy/relationship"), 0u);
  EXPECT_EQ(text, "Cy Moreno, @cy\n2 followers, 1 following\nJoined 11 months ago");
}

}  // namespace
}  // namespace talvoro::ui::testing
