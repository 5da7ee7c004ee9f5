// The Account and Blocked people pages inside the settings dialog, against
// the local service: rows built from the service's definitions, saves with
// their queue and refusals, the e-mail change and account deletion, and the
// blocked list's paging and unblocking.
#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/testing.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/auth_manager.h"
#include "kit/form_dialog.h"
#include "tests/support/captured_log.h"
#include "tests/support/control_events.h"
#include "tests/support/form_answer.h"
#include "tests/support/menu_choose.h"
#include "tests/support/rows_past_the_end.h"
#include "tests/support/view_fixture.h"
#include "ui/settings/account_actions.h"
#include "ui/settings/blocked_page.h"
#include "ui/settings/settings_dialog.h"
#include "tests/ui/settings/settings_dialog_driver.h"
#include "ui/settings/settings_services.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;
using settings_tests::WithSettings;
using nlohmann::json;
using talvoro::testing::WithForm;
using talvoro::testing::click;
using talvoro::testing::slide;
using talvoro::testing::tick;


// A row the pager no longer has (an unblock took it and the control has not
// been told yet) reads as nothing, as does every row before the page lends
// the list its pager.
TEST(BlockedSource, RowsPastTheEndReadAsNothing) {
  BlockedSource unlent;
  EXPECT_EQ(unlent.rowCount(), 0u);
  talvoro::testing::expectNoRow(unlent, 0, "no pager yet");
  for (auto const& c : talvoro::testing::pastTheEndReads()) {
    // Declared before the source, which keeps a pointer to these rows. Locals are destroyed in
    // reverse order, so the pointer doesn't outlive them.
    BlockedPager pager;
    pager.rows.resize(c.rows);
    BlockedSource source;
    source.items.of = &pager.rows;
    EXPECT_EQ(source.rowCount(), c.rows) << c.name;
    talvoro::testing::expectNoRow(source, c.asked, c.name);
  }
}

// Most tests do their work in a callback that runs inside the settings dialog. Gates hold back an
// answer so that an order of events can be forced, and bodies() shows what was sent, which tells a
// save that was made from one that was merely displayed.
class AccountPagesTest : public talvoro::testing::ViewTest {
 protected:
  void open(SettingsPage page, std::function<void(wxDialog*, wxNotebook*)> act) {
    // The callback takes the place of the modal run, and the dialog closes after it. Checks placed
    // after open() therefore also see what the closing sent. A failed assertion in the callback
    // leaves the callback alone.
    wxTEST_DIALOG(openSettings(frame, context, page), WithSettings(std::move(act)));
  }

  static kit::ViewPanel* page(wxNotebook* notebook, SettingsPage which) {
    // The enum's value doubles as the notebook's page index, so the two orders must stay the same.
    return dynamic_cast<kit::ViewPanel*>(notebook->GetPage(static_cast<std::size_t>(which)));
  }
  // The Account page once its rows are built.
  kit::ViewPanel* account(wxNotebook* notebook) {
    auto* p = page(notebook, SettingsPage::Account);
    // The "result" text is made along with the rows, so its presence marks a finished load. If it
    // doesn't come, the failure prints the status line, which tells why.
    EXPECT_TRUE(settleUntil([&] { return p->texts.count("result") != 0; })) << p->texts.at("status")->GetLabel();
    return p;
  }

  static void enter(wxTextCtrl* box, std::string const& text) {
    // ChangeValue sends no event, so the page learns of the text through the Enter event built
    // here, as it would from a user who pastes and presses Enter.
    box->ChangeValue(wxString::FromUTF8(text));
    wxCommandEvent event(wxEVT_TEXT_ENTER, box->GetId());
    event.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(event);
  }
  // Types `text` into the one-field form and sends it; the answer is in.
  void submit(kit::FormDialog* dialog, std::string const& text) {
    dialog->body->textboxes.at("field")->ChangeValue(wxString::FromUTF8(text));
    dialog->submit();
    // Input that the form refuses itself never makes it busy, so the wait ends at once; otherwise
    // it lasts until the service has answered.
    settleUntil([&] { return !dialog->isBusy(); });
  }
  static bool press(wxWindow* window, int key, int modifiers = wxMOD_NONE) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
    // A handler that doesn't want the key passes it on with Skip, so true stands for a key that
    // was used.
    return !event.GetSkipped();
  }

  // The bodies of the requests with this method and path, in order.
  std::vector<json> bodies(std::string const& method, std::string const& path) const {
    // Parsing is told not to throw: a body that isn't JSON becomes a discarded value in the list
    // and doesn't end the test with an exception.
    std::vector<json> out;
    for (auto const& r : service.api.requests())
      if (r.method == method && r.path == path) out.push_back(json::parse(r.body, nullptr, false));
    return out;
  }
  // Counts repeats, so a test can demand that something is said exactly once. Declaring it here
  // hides the base class's said(), which the using declaration below brings back.
  std::size_t said(std::string const& text) const {
    auto const all = ServiceTest::said();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), text));
  }
  using ServiceTest::said;

  // The service's answer to a save of `key`, held until the gate opens.
  std::shared_ptr<localservice::Gate> holdSave(std::string const& key, json value, int status = 200,
                                               std::string const& message = "") {
    // The test and the reply share the gate. The caller has to open it, or the save stays
    // unanswered. With a status other than 200 the value goes unused and the message becomes the
    // reason for the refusal.
    auto gate = std::make_shared<localservice::Gate>();
    localservice::Reply reply =
        status == 200 ? localservice::okReply({{"key", key}, {"label", key}, {"value_type", "x"},
                                               {"is_default", false}, {"value", value}})
                      : localservice::Reply::error(status, "VALIDATION_ERROR", message);
    reply.gate = gate;
    // Covers one save; the next one for the same key reaches the service's own handling.
    reply.times = 1;
    service.api.script("PUT", "/settings/" + key, reply);
    return gate;
  }
};

TEST_F(AccountPagesTest, RowsFollowTheDefinitionsEachKindWithItsControl) {
  signIn();
  open(SettingsPage::Account, [&](wxDialog*, wxNotebook* notebook) {
    auto* p = account(notebook);
    // Both belong to loading and failing, so they must be hidden once the rows are there.
    EXPECT_FALSE(p->texts.at("status")->IsShown());
    EXPECT_FALSE(p->buttons.at("try_again")->IsShown());
    // The profile's two rows, then the service's privacy key, in one group.
    EXPECT_FALSE(p->checkboxes.at("privacy.require_follow_approval")->GetValue());
    EXPECT_EQ(p->checkboxes.at("privacy.require_follow_approval")->GetLabel(), "Private account");
    EXPECT_EQ(p->choices.at("privacy.who_can_message")->GetCount(), 4u) << "the profile row, not the service's";
    EXPECT_EQ(p->choices.at("privacy.default_visibility")->GetStringSelection(), "Followers");
    EXPECT_FALSE(p->checkboxes.at("playback.autoplay")->GetValue());
    EXPECT_EQ(p->checkboxes.at("playback.autoplay")->GetLabel(), "Play the next pondle on its own")
        << "the first of two definitions with one key";
    auto* slider = p->sliders.at("playback.skip_silence");  // int with both bounds
    EXPECT_EQ(slider->GetMin(), 0);
    EXPECT_EQ(slider->GetMax(), 10);
    EXPECT_EQ(slider->GetValue(), 4);
    EXPECT_EQ(p->textboxes.at("feed.page_size")->GetValue(), "30") << "int with one bound: a number box";
    EXPECT_EQ(p->textboxes.at("playback.speed")->GetValue(), "1.25");
    // The stored value matches none of the options, so the first one is shown. That is a display
    // choice and not an edit, which the check after the dialog has closed confirms.
    EXPECT_EQ(p->choices.at("notifications.digest")->GetSelection(), 0) << "a value outside the options";
    EXPECT_EQ(p->choices.at("notifications.digest")->GetString(0), "never") << "options without labels";
    EXPECT_EQ(p->textboxes.at("profile.status_line")->GetValue(), "Listening & learning");
    // Definitions that get no row at all: the key must be absent from all three maps, whichever
    // kind of control it might have had.
    for (auto const* gone : {"labs.spatial_replies", "mobile.haptics", "profile.accent", "notifications.quiet_hours"}) {
      EXPECT_EQ(p->checkboxes.count(gone) + p->choices.count(gone) + p->textboxes.count(gone), 0u) << gone;
    }
    EXPECT_EQ(p->textboxes.at("account_email")->GetValue(), "ann@example.org");
    EXPECT_EQ(p->buttons.count("change_email") + p->buttons.count("delete_account"), 2u);
  });
  // Checked after closing, because closing sends edits that were not committed, and this option
  // must not be taken for one.
  EXPECT_EQ(requestsOnPath("PUT", "/settings/notifications.digest"), 0u) << "the shown option is not sent back";
}

TEST_F(AccountPagesTest, SavesQueueWhileHeldAndSpeakOnceAndRefusalsRevert) {
  signIn();
  talvoro::testing::CapturedLog log;
  open(SettingsPage::Account, [&](wxDialog*, wxNotebook* notebook) {
    auto* p = account(notebook);
    // Toggled twice while the first save is held: two saves, one spoken.
    auto gate = holdSave("playback.autoplay", true);
    auto* autoplay = p->checkboxes.at("playback.autoplay");
    tick(autoplay, true);
    tick(autoplay, false);
    tick(autoplay, true);
    tick(autoplay, false);
    // The first save is held at the service; the later ticks wait for its
    // answer and then send the last value once (the saver's queue,
    // account_rules_test), so the service sees two saves in all.
    ASSERT_TRUE(settleUntil([&] { return !bodies("PUT", "/settings/playback.autoplay").empty(); }));
    gate->open();
    // Two saves go out but one sentence is spoken, so the wait for it also covers the second save.
    ASSERT_TRUE(settleUntil([&] { return said("Play the next pondle on its own saved") == 1; }));
    // Of the four ticks the first value, true, went out at once. The next two were overtaken while
    // it was held, and the last, false, followed.
    EXPECT_EQ(bodies("PUT", "/settings/playback.autoplay"),
              (std::vector<json>{{{"value", true}}, {{"value", false}}}));

    // Number boxes: Enter sends what parses; letters send nothing.
    auto* size = p->textboxes.at("feed.page_size");
    // The spaces around the number must not keep it from being read.
    enter(size, " 42 ");
    ASSERT_TRUE(settleUntil([&] { return said("Pondles per page saved") == 1; }));
    EXPECT_EQ(bodies("PUT", "/settings/feed.page_size"), (std::vector<json>{{{"value", 42}}}));
    // The JSON library compares numbers by value, so 42 would equal 42.0 above. This makes sure
    // that an integer was sent.
    EXPECT_TRUE(bodies("PUT", "/settings/feed.page_size")[0]["value"].is_number_integer());
    // Sending nothing leaves nothing to wait for, so the proof comes later, from the list of
    // bodies after the next save.
    enter(size, "abc");
    EXPECT_EQ(size->GetValue(), "abc") << "the text stays as typed";
    auto* speed = p->textboxes.at("playback.speed");
    enter(speed, "2.5");
    ASSERT_TRUE(settleUntil([&] { return said("Default speed for new listeners saved") == 1; }));
    EXPECT_EQ(bodies("PUT", "/settings/playback.speed").back(), (json{{"value", 2.5}}));
    enter(speed, "0.333");
    // The same sentence has been heard once for 2.5, hence the count of two.
    ASSERT_TRUE(settleUntil([&] { return said("Default speed for new listeners saved") == 2; }));
    EXPECT_EQ(speed->GetValue(), "0.33") << "the service's rounding is shown";

    // A refusal: the box goes back, the reason is spoken and logged.
    enter(size, "5");
    std::string const refused = "Couldn't save Pondles per page: Pondles per page must be at least 10.";
    ASSERT_TRUE(settleUntil([&] { return said(refused) == 1; }));
    // A save of "abc" would have gone before this one, on the row's queue.
    EXPECT_EQ(bodies("PUT", "/settings/feed.page_size"), (std::vector<json>{{{"value", 42}}, {{"value", 5}}}))
        << "letters sent nothing";
    // The box goes back to 42, the last value the service accepted, and not to the 30 it was
    // loaded with.
    EXPECT_EQ(size->GetValue(), "42");
    wxString shown = p->texts.at("result")->GetLabel();
    shown.Replace("\n", " ");  // wrapped at 440 pixels
    EXPECT_EQ(shown.utf8_string(), refused);
    EXPECT_TRUE(log.contains("settings: feed.page_size not saved (Pondles per page must be at least 10.)"));
    EXPECT_EQ(services.announcer.spoken.back().second, a11y::Priority::interrupt);

    // Slider moves within 400 ms send the last once.
    auto* slider = p->sliders.at("playback.skip_silence");
    // Other timers may be running, so the slider's is recognised by the count rising by one and
    // falling back.
    std::size_t const timers = services.time.runningTimers();
    for (int v : {6, 7, 8}) {
      slide(slider, v);
      services.time.advance(100ms);
    }
    // The clock is moved by hand. The moves come at 0, 100 and 200 ms and the loop ends at 300;
    // 299 more make 599, one short of 400 ms after the last move. Each move has to restart the
    // wait, or the first would have been sent at 400.
    services.time.advance(299ms);
    EXPECT_EQ(services.time.runningTimers(), timers + 1) << "sent before 400 ms had passed";
    services.time.advance(1ms);
    EXPECT_EQ(services.time.runningTimers(), timers) << "not sent 400 ms after the last move";
    ASSERT_TRUE(settleUntil([&] { return !bodies("PUT", "/settings/playback.skip_silence").empty(); }));
    EXPECT_EQ(bodies("PUT", "/settings/playback.skip_silence"), (std::vector<json>{{{"value", 8}}}));

    // The profile's row goes to the profile.
    tick(p->checkboxes.at("privacy.require_follow_approval"), true);
    ASSERT_TRUE(settleUntil([&] { return said("Private account saved") == 1; }));
  });
  // The row is named privacy.require_follow_approval, but the profile takes the field without its
  // prefix and by PATCH, not as a setting.
  EXPECT_EQ(bodies("PATCH", "/profiles/me"), (std::vector<json>{{{"require_follow_approval", true}}}));
}

TEST_F(AccountPagesTest, ClosingSendsUncommittedTextAndAHeldEditFollowsItsAnswer) {
  signIn();
  // Declared outside the callback because it is opened after the dialog has gone.
  std::shared_ptr<localservice::Gate> gate;
  open(SettingsPage::Account, [&](wxDialog*, wxNotebook* notebook) {
    auto* p = account(notebook);
    // Set without an Enter event, so the text is on screen but not yet saved when the dialog
    // closes.
    p->textboxes.at("profile.status_line")->ChangeValue("Typed, never entered");
    // A save held and refused, with a newer edit made meanwhile.
    gate = holdSave("feed.page_size", nullptr, 400, "Nope");
    auto* size = p->textboxes.at("feed.page_size");
    // This save has to be at the service before the next edit, so that 60 counts as an edit made
    // while 50 is under way.
    enter(size, "50");
    ASSERT_TRUE(settleUntil([&] { return bodies("PUT", "/settings/feed.page_size").size() == 1; }));
    size->ChangeValue("60");
  });
  ASSERT_TRUE(settleUntil([&] { return bodies("PUT", "/settings/profile.status_line").size() == 1; }));
  EXPECT_EQ(bodies("PUT", "/settings/profile.status_line")[0], (json{{"value", "Typed, never entered"}}));
  // Everything the closing sent has gone out; the held save keeps its worker.
  ASSERT_TRUE(settleIdle(1));
  EXPECT_EQ(bodies("PUT", "/settings/feed.page_size").size(), 1u) << "the follow-up waits for the answer";
  // The held answer refuses 50. The refusal must neither stop the follow-up with 60 nor be
  // reported, since the page that would show it is closed.
  gate->open();
  ASSERT_TRUE(settleUntil([&] { return bodies("PUT", "/settings/feed.page_size").size() == 2; }));
  EXPECT_EQ(bodies("PUT", "/settings/feed.page_size")[1], (json{{"value", 60}}));
  // The scripted refusal served one request, so the follow-up was stored by the service itself.
  EXPECT_EQ(service.account->value(userId, "feed.page_size"), 60);
  EXPECT_EQ(said("Couldn't save Pondles per page: Nope"), 0u) << "nothing is said once the page went";
}

TEST_F(AccountPagesTest, ALoadFailureIsSpokenOnlyWhileThePageIsShown) {
  signIn();
  std::string const failure = "Couldn't load your settings: Server exploded";
  auto gate = std::make_shared<localservice::Gate>();
  auto held = localservice::Reply::error(500, "INTERNAL", "Server exploded");
  // Holds the failure until another page is chosen; without the gate it could arrive while the
  // Account page is still in front.
  held.gate = gate;
  held.times = 1;
  service.api.script("GET", "/profiles/" + userId, held);
  open(SettingsPage::Account, [&](wxDialog* dialog, wxNotebook* notebook) {
    dialog->Show();  // on screen, as the modal run shows it
    auto* p = page(notebook, SettingsPage::Account);
    notebook->SetSelection(static_cast<std::size_t>(SettingsPage::Audio));  // the user moves on first
    gate->open();
    ASSERT_TRUE(settleUntil([&] { return p->buttons.at("try_again")->IsShown(); }));
    // The silent failure is still written on the page, so the user finds it on coming back.
    EXPECT_EQ(p->texts.at("status")->GetLabel().utf8_string(), failure);
    EXPECT_EQ(said(failure), 0u);
    EXPECT_EQ(p->checkboxes.count("playback.autoplay"), 0u) << "nothing of a partial answer";

    notebook->SetSelection(static_cast<std::size_t>(SettingsPage::Account));
    // The first scripted failure is used up, so the retry needs one of its own. The attempt after
    // that gets the service's real answer and builds the rows.
    auto again = localservice::Reply::error(500, "INTERNAL", "Server exploded");
    again.times = 1;
    service.api.script("GET", "/profiles/" + userId, again);
    click(p->buttons.at("try_again"));
    ASSERT_TRUE(settleUntil([&] { return said(failure) == 1; }));
    click(p->buttons.at("try_again"));
    EXPECT_TRUE(settleUntil([&] { return p->texts.count("result") != 0; }));
  });
}

TEST_F(AccountPagesTest, SignedOutBothPagesAskToSignInAndSendNothing) {
  open(SettingsPage::Account, [&](wxDialog*, wxNotebook* notebook) {
    // Gives a request that should not be made the time to show up, so the empty log at the end
    // means something.
    ASSERT_TRUE(settleIdle());
    auto* p = page(notebook, SettingsPage::Account);
    EXPECT_EQ(p->texts.at("status")->GetLabel(), "Sign in to change your account settings. Use File, Sign in.");
    EXPECT_FALSE(p->buttons.at("try_again")->IsShown());
    // The Blocked page is read without being selected: it must ask for the sign-in by itself, even
    // when the dialog opened on Account.
    auto* blocked = page(notebook, SettingsPage::Blocked);
    EXPECT_EQ(blocked->texts.at("status")->GetLabel(), "Sign in to see who you've blocked. Use File, Sign in.");
    // Signed out, the page doesn't even make the list, so there is no empty table to tab into.
    EXPECT_TRUE(blocked->lists.empty());
  });
  EXPECT_TRUE(service.api.requests().empty());
}

TEST_F(AccountPagesTest, ChangingTheEmailChecksTheAddressFirst) {
  signIn();
  open(SettingsPage::Account, [&](wxDialog*, wxNotebook* notebook) {
    auto* p = account(notebook);
    // Two modal windows follow each other, and their answers are listed in that order: first the
    // form, then the confirmation box.
    wxTEST_DIALOG(click(p->buttons.at("change_email")), WithForm([&](kit::FormDialog* dialog) {
                    EXPECT_EQ(dialog->GetTitle(), "Change email");
                    // One has no dot after the @, one nothing before it, one ends in a dot and one
                    // holds a space. Each is refused by the form itself, so no PATCH is counted
                    // below.
                    for (auto const* bad : {"a@bc", "@b.c", "a@b.c.", "a @b.c"}) {
                      // Clears what was said for the previous address, so the exact comparison
                      // sees one message.
                      quiet();
                      submit(dialog, bad);
                      EXPECT_EQ(said(), (std::vector<std::string>{"Enter a valid email address."})) << bad;
                    }
                    EXPECT_EQ(wxWindow::FindFocus(), dialog->body->textboxes.at("field"));
                    submit(dialog, "ann@example.org");
                    EXPECT_EQ(said().back(), "That's your email already.");
                    EXPECT_EQ(requestsOnPath("PATCH", "/account/email"), 0u);
                    // The outer spaces are dropped, but the capital letter makes this a different
                    // address from the current one, so it is sent as typed.
                    submit(dialog, " Ann@example.org ");
                    return wxID_OK;
                  }),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("the confirmation box"));
    EXPECT_EQ(bodies("PATCH", "/account/email"), (std::vector<json>{{{"email", "Ann@example.org"}}}));
    // "a@.c" passes the check and the service decides.
    wxTEST_DIALOG(click(p->buttons.at("change_email")), WithForm([&](kit::FormDialog* dialog) {
                    submit(dialog, "a@.c");
                    return wxID_CANCEL;
                  }));
    // One request from the accepted change and one from "a@.c"; the form's check is looser than
    // the service's.
    EXPECT_EQ(bodies("PATCH", "/account/email").size(), 2u);
  });
}

TEST_F(AccountPagesTest, DeletingTheAccountTakesTheEmailedPinAndSignsOut) {
  signIn();
  // Kept to compare with the id that the next sign-in gives.
  std::string const firstId = userId;
  open(SettingsPage::Account, [&](wxDialog*, wxNotebook* notebook) {
    auto* p = account(notebook);
    // Cancelled at the PIN: nothing changes.
    wxTEST_DIALOG(click(p->buttons.at("delete_account")),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("Delete your account?"));
    // The PIN form doesn't open inside the click but later, while events run. The expectation is
    // therefore placed around a wait, and the flag set by the form's callback ends that wait.
    bool cancelled = false;
    wxTEST_DIALOG(settleUntil([&] { return cancelled; }),
                  WithForm([&](kit::FormDialog* dialog) {
                    cancelled = true;
                    EXPECT_EQ(dialog->GetTitle(), "Delete account");
                    submit(dialog, "999999");
                    return wxID_CANCEL;
                  }));
    EXPECT_EQ(services.auth->state(), auth::AuthState::signedIn);

    // Forgets what the cancelled attempt said before the second one begins.
    quiet();
    wxTEST_DIALOG(click(p->buttons.at("delete_account")),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("Delete your account?"));
    bool formRan = false;
    wxTEST_DIALOG(settleUntil([&] { return formRan; }), WithForm([&](kit::FormDialog* dialog) {
                    formRan = true;
                    // One is too short, the other has six characters but not six digits. Both are
                    // stopped in the form.
                    for (auto const* bad : {"12345", "12a456"}) {
                      submit(dialog, bad);
                      EXPECT_EQ(said().back(), "The PIN is 6 digits.") << bad;
                    }
                    std::string const pin = service.account->pinFor(firstId).value_or("");
                    // Picks a PIN that is certain to be wrong: 000000, unless that happens to be
                    // the real one.
                    submit(dialog, pin == "000000" ? "111111" : "000000");
                    EXPECT_EQ(said().back(), "Couldn't delete your account: That PIN isn't right.");
                    submit(dialog, pin);
                    return wxID_OK;
                  }));
    EXPECT_TRUE(formRan);
  });
  EXPECT_TRUE(saidText("Your account has been deleted."));
  EXPECT_NE(services.auth->state(), auth::AuthState::signedIn);
  // The three are 999999 from the cancelled form, the deliberately wrong PIN and the right one.
  // "12345" and "12a456" were not sent.
  EXPECT_EQ(requestsOnPath("DELETE", "/account"), 3u);

  // Signing in again makes a new person.
  EXPECT_NE(signIn(), firstId);
}

// In a real modal run: a successful deletion ends the settings dialog itself.
TEST_F(AccountPagesTest, ADeletionEndsTheModalSettingsDialogAndSignsOut) {
  signIn();
  bool stillOpen = false;
  // openSettings doesn't return until its modal loop ends, so the steps are queued before it is
  // called and run inside that loop.
  frame->CallAfter([&] {
    wxDialog* settings = nullptr;
    // openSettings hands out no pointer to its dialog, so it is looked up among the top-level
    // windows as the one running modally.
    for (auto* window : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog != nullptr && dialog->IsModal()) settings = dialog;
    ASSERT_NE(settings, nullptr);
    auto* notebook = dynamic_cast<wxNotebook*>(wxWindow::FindWindowByName("notebook", settings));
    auto* p = account(notebook);
    wxTEST_DIALOG(click(p->buttons.at("delete_account")), wxExpectModal<wxMessageDialog>(wxID_OK));
    bool formRan = false;
    wxTEST_DIALOG(settleUntil([&] { return formRan; }), WithForm([&](kit::FormDialog* dialog) {
                    formRan = true;
                    dialog->body->textboxes.at("field")->ChangeValue(
                        wxString::FromUTF8(service.account->pinFor(userId).value_or("")));
                    dialog->submit();
                    settleUntil([&] { return !dialog->isBusy(); });
                    return wxID_OK;
                  }));
    // A dialog whose loop has been ended is no longer modal, so this can be read before
    // openSettings returns.
    stillOpen = settings->IsModal();
    if (stillOpen) settings->EndModal(wxID_CANCEL);  // never leave the test waiting
  });
  openSettings(frame, context, SettingsPage::Account);
  EXPECT_FALSE(stillOpen) << "the settings dialog was not ended";
  EXPECT_TRUE(saidText("Your account has been deleted."));
  EXPECT_NE(services.auth->state(), auth::AuthState::signedIn);
}

TEST_F(AccountPagesTest, BlockedPeoplePageByFiftyAndUnblockingCorrectsTheCount) {
  signIn();
  // With pages of 50, 120 people come as 50, 50 and 20, so the last page is a short one.
  service.profileRoutes->blockMany(userId, 120);
  open(SettingsPage::Blocked, [&](wxDialog*, wxNotebook* notebook) {
    auto* p = dynamic_cast<BlockedPage*>(page(notebook, SettingsPage::Blocked));
    ASSERT_NE(p, nullptr);
    auto& status = *p->texts.at("status");
    ASSERT_TRUE(settleUntil([&] { return status.GetLabel() == "120 people blocked."; }));
    auto& list = *p->lists.begin()->second;
    EXPECT_EQ(p->pager.rows.size(), 50u);
    EXPECT_EQ(list.selectedRow(), std::optional<std::size_t>(0));
    // Moves the selection and then calls the callback that asks for more, as a user's move to the
    // row would.
    auto select = [&](std::size_t row) {
      list.selectRow(row);
      list.onSelect(row);
    };
    select(49);
    ASSERT_TRUE(settleUntil([&] { return said("50 more people") == 1; }));
    select(99);
    ASSERT_TRUE(settleUntil([&] { return said("20 more people") == 1; }));
    select(119);
    // There is no announcement to wait for at the end of the list, so the test waits until no work
    // is left before counting requests.
    ASSERT_TRUE(settleIdle());
    // The sum covers the three expected addresses; together with the check below it shows that no
    // other offset was asked for.
    EXPECT_EQ(requestsTo("GET", "/blocks?limit=50&offset=0") + requestsTo("GET", "/blocks?limit=50&offset=50") +
                  requestsTo("GET", "/blocks?limit=50&offset=100"),
              3u);
    EXPECT_EQ(requestsOnPath("GET", "/blocks"), 3u) << "nothing at row 120";

    // Delete unblocks after the question; the menu item does the same.
    select(0);
    std::string const first = list.selectedId();
    wxTEST_DIALOG(EXPECT_TRUE(press(list.window(), WXK_DELETE)), wxExpectModal<wxMessageDialog>(wxID_OK));
    ASSERT_TRUE(settleUntil([&] { return status.GetLabel() == "119 people blocked."; }));
    // The unblocked person's row is gone, so the selection must have passed to someone else. The
    // menu below then acts on that person without a new choice.
    EXPECT_NE(list.selectedId(), first);
    auto menu = p->makeMenu();
    ASSERT_NE(menu, nullptr);
    wxTEST_DIALOG(EXPECT_TRUE(testing::choose(*menu, wxString::FromUTF8("&Unblock…"))),
                  wxExpectModal<wxMessageDialog>(wxID_OK));
    ASSERT_TRUE(settleUntil([&] { return status.GetLabel() == "118 people blocked."; }));
    // Both counts have to follow: 120 in the status line less 2, and the same number of rows,
    // since all pages were loaded.
    EXPECT_EQ(p->pager.rows.size(), 118u);
  });
  EXPECT_EQ(requestsOnPath("DELETE", "/profiles/u-blocked-001/block"), 1u);
}

TEST_F(AccountPagesTest, BlockedNextPageAfterAnUnblockRepeatsAndRefresh) {
  signIn();
  // One more than a page, so the second page holds a single person, the one a wrong offset would
  // lose.
  service.profileRoutes->blockMany(userId, 51);
  open(SettingsPage::Blocked, [&](wxDialog*, wxNotebook* notebook) {
    auto* p = dynamic_cast<BlockedPage*>(page(notebook, SettingsPage::Blocked));
    auto& status = *p->texts.at("status");
    ASSERT_TRUE(settleUntil([&] { return status.GetLabel() == "51 people blocked."; }));
    auto& list = *p->lists.begin()->second;
    list.selectRow(3);
    wxTEST_DIALOG(p->unblockSelected(), wxExpectModal<wxMessageDialog>(wxID_OK));
    ASSERT_TRUE(settleUntil([&] { return status.GetLabel() == "50 people blocked."; }));
    // Of the 50 rows one was removed, so row 48 is the last. The server also closed the gap: the
    // 51st person is now at offset 49, and asking from 50 would find no one.
    list.selectRow(48);
    list.onSelect(48);
    ASSERT_TRUE(settleUntil([&] { return said("1 more person") == 1; }));
    EXPECT_EQ(requestsTo("GET", "/blocks?limit=50&offset=49"), 1u) << "no one skipped";

    // A page of people already listed.
    p->pager.total = 200;
    // The total was raised by hand, since with 50 rows of 50 the pager would have nothing left to
    // ask. The answer repeats the first row, so no row is added.
    localservice::Reply same = localservice::okReply(
        {{"items", json::array({json(p->pager.rows[0])})},
         {"limit", 50},
         {"offset", 99},
         {"total", 200}});
    same.times = 1;
    service.api.script("GET", "/blocks", same);
    list.selectRow(49);
    list.onSelect(49);
    // A page without anyone new is announced as the end, rather than as "0 more".
    ASSERT_TRUE(settleUntil([&] { return said("No more people") == 1; }));

    // The refresh key cancels a next page still on its way.
    auto gate = std::make_shared<localservice::Gate>();
    localservice::Reply held = localservice::okReply(
        {{"items", json::array()}, {"limit", 50}, {"offset", 149}, {"total", 200}});
    held.gate = gate;
    held.times = 1;
    service.api.script("GET", "/blocks", held);
    // Earlier pages are in the log too, so the held request is recognised by the count rising by
    // one.
    std::size_t const asked = requestsOnPath("GET", "/blocks");
    list.selectRow(49);
    list.onSelect(49);
    ASSERT_TRUE(settleUntil([&] { return requestsOnPath("GET", "/blocks") == asked + 1; })) << "the next page is held";
    EXPECT_TRUE(press(list.window(), 'R', wxMOD_CONTROL));
    // The refresh takes the total from the service again, which replaces the 200 set by hand.
    ASSERT_TRUE(settleUntil([&] { return status.GetLabel() == "50 people blocked."; }));
    // Cleared before the gate opens, so anything heard afterwards could come only from the
    // cancelled page.
    quiet();
    gate->open();
    ASSERT_TRUE(settleIdle());
    EXPECT_TRUE(said().empty()) << "the cancelled page never arrives";
    EXPECT_EQ(p->pager.rows.size(), 50u);
  });
}

TEST_F(AccountPagesTest, BlockedLoadFailureNamesTheRefreshKey) {
  signIn();
  service.api.script("GET", "/blocks", localservice::Reply::error(500, "INTERNAL", "Server error"));
  open(SettingsPage::Blocked, [&](wxDialog*, wxNotebook* notebook) {
    auto* p = page(notebook, SettingsPage::Blocked);
    ASSERT_TRUE(settleUntil([&] {
      // The status line joins the service's reason with the key that loads again, so a user learns
      // what to press without a button to find.
      return p->texts.at("status")->GetLabel() ==
             "Couldn't load who you've blocked: Server error. Press Ctrl+R to try again.";
    }));
    // In this run the failure is written on the page and nothing is spoken.
    EXPECT_TRUE(said().empty());
  });
}

}  // namespace
}  // namespace talvoro::ui
