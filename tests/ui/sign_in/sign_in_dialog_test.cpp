// The sign-in dialog against the local service, under Xvfb: typed into and
// clicked through its named controls, with a real event loop.
#include "ui/sign_in/sign_in_dialog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <wx/app.h>
#include <wx/uiaction.h>

#include <future>
#include <optional>
#include <thread>

#include "platform/keychain/keychain.h"
#include "tests/auth/loopback_port_lock.h"
#include "tests/kit/gui_app.h"
#include "tests/support/control_events.h"
#include "tests/support/recording_announcer.h"
#include "tools/localservice/auth_server.h"
#include "tools/localservice/people.h"

namespace talvoro::ui {
namespace {

using talvoro::testing::click;

using namespace std::chrono_literals;
using kit::testing::pump;
using kit::testing::pumpUntil;
using Spoken = std::pair<std::string, a11y::Priority>;

class RecordingAnnouncer : public talvoro::testing::RecordingAnnouncer {
 public:
  bool said(std::string const& prefix) const {
    for (auto const& [text, priority] : spoken)
      if (text.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

// A transport's own words may name how long it tried: "after 1 ms".
// Numbers (ports, milliseconds) vary from run to run: each run of digits reads as one "#".
std::string timeless(std::string const& text) {
  std::string out;
  for (char c : text) {
    bool const digit = c >= '0' && c <= '9';
    if (!digit) out += c;
    else if (out.empty() || out.back() != '#') out += '#';
  }
  return out;
}


// Enter in a text box that takes it.
void pressEnter(wxTextCtrl* box) {
  ASSERT_TRUE(box->HasFlag(wxTE_PROCESS_ENTER));
  wxCommandEvent event(wxEVT_TEXT_ENTER, box->GetId());
  event.SetEventObject(box);
  box->GetEventHandler()->ProcessEvent(event);
}

class SignInDialogTest : public ::testing::Test {
 protected:
  SignInDialogTest() {
    localservice::AuthServer::Options options;
    options.people = true;
    service = std::make_unique<localservice::AuthServer>(options);
    auth::AuthManager::Services services;
    services.keychain = std::make_shared<platform::MemoryKeychain>();
    manager = std::make_unique<auth::AuthManager>(executor, auth::AuthConfig{service->url(), ""},
                                                  "Talvoro Desktop (test)", services);
    dialog = new SignInDialog(frame.get(), *manager, announcer);
  }
  ~SignInDialogTest() override {
    if (dialog) dialog->Destroy();
    pump(10ms);
    manager.reset();
  }

  wxTextCtrl* box(char const* name) { return dialog->body()->textboxes.at(name); }
  wxButton* button(char const* name) { return dialog->body()->buttons.at(name); }
  std::string status() { return box("status")->GetValue().utf8_string(); }
  bool statusStarts(char const* prefix) { return status().rfind(prefix, 0) == 0; }

  // Shows the dialog modally while `script` drives it from inside its loop.
  int runModal(std::function<void()> script) {
    wxTheApp->CallAfter([this, script = std::move(script)] {
      script();
      // A script that failed half-way still ends the loop.
      if (dialog->IsModal()) dialog->EndModal(wxID_ABORT);
    });
    return dialog->ShowModal();
  }

  kit::testing::Frame frame{"Talvoro"};
  std::unique_ptr<localservice::AuthServer> service;
  Executor executor{[](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 3};
  RecordingAnnouncer announcer;
  std::unique_ptr<auth::AuthManager> manager;
  SignInDialog* dialog = nullptr;
  std::string downUrl;  // where the stopped service used to listen
};

TEST_F(SignInDialogTest, ControlsAreNamedAndInKeyboardOrder) {
  EXPECT_EQ(dialog->GetTitle(), "Sign in to Talvoro");
  EXPECT_TRUE(dialog->HasFlag(wxRESIZE_BORDER));
  EXPECT_GE(dialog->GetMinSize().GetWidth(), 480);
  EXPECT_EQ(status(), "Enter your email address. We'll send you a sign-in link.");
  EXPECT_TRUE(box("status")->HasFlag(wxTE_READONLY));
  EXPECT_FALSE(box("email")->HasFlag(wxTE_READONLY));
  EXPECT_EQ(button("send")->GetLabel(), "Send sign-in link");
  EXPECT_EQ(button("verify")->GetLabel(), "Sign in with code");
  EXPECT_EQ(dialog->GetDefaultItem(), button("send"));
  EXPECT_EQ(dialog->body()->labels.at("email")->GetLabel(), "Email address");
  EXPECT_EQ(dialog->body()->labels.at("code")->GetLabel(), "Code from the email");
  EXPECT_EQ(dialog->body()->labels.at("status")->GetLabel(), "Status");
  ASSERT_NE(dialog->FindWindow(wxID_CANCEL), nullptr);

  // Tab walks the controls in the order of the table.
  std::vector<wxWindow*> order;
  for (wxWindow* child : dialog->body()->GetChildren())
    if (child->AcceptsFocusFromKeyboard()) order.push_back(child);
  std::vector<wxWindow*> const expected{box("email"), button("send"), box("code"), button("verify"), box("status")};
  EXPECT_EQ(order, expected);
}

// The status box's first sentence was only shown: a screen reader reads the
// dialog's name and the focused box, so it went unheard.
TEST_F(SignInDialogTest, TheWelcomeIsSpokenOnceWhenTheDialogOpens) {
  runModal([&] {
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == box("email"); }));
    dialog->Hide();
    dialog->Show();
    pump(20ms);
  });
  EXPECT_EQ(announcer.spoken,
            (std::vector<Spoken>{{"Enter your email address. We'll send you a sign-in link.", a11y::Priority::normal}}));
}

// Typed with the keyboard, as a person would, through the X server.
TEST_F(SignInDialogTest, SignsInByCodeAgainstTheLocalService) {
  std::vector<auth::AuthState> states;
  auto connection = manager->stateChanged.connect([&](auth::AuthState s) { states.push_back(s); });
  std::string linkStatus;
  int const result = runModal([&] {
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == box("email"); }));
    wxUIActionSimulator keys;
    wxPoint const inside = dialog->GetScreenRect().GetPosition() + wxPoint(20, 20);
    keys.MouseMove(inside);  // the X focus may follow the pointer when no window manager runs
    pump(20ms);
    keys.Text("  ada@example.com ");
    keys.Char(WXK_RETURN);
    ASSERT_TRUE(pumpUntil([&] { return statusStarts("Link sent"); }, 10s)) << status();
    linkStatus = status();
    // Moving between the boxes is the toolkit's business: put the caret
    // in the code box and type there.
    box("code")->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == box("code"); }));
    keys.Text(localservice::kPeopleSignInCode);
    ASSERT_TRUE(pumpUntil([&] { return box("code")->GetValue() == localservice::kPeopleSignInCode; }));
    keys.Char(WXK_RETURN);
    ASSERT_TRUE(pumpUntil([&] { return !dialog->IsModal(); }, 10s));
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(box("email")->GetValue(), "  ada@example.com ");
  EXPECT_EQ(linkStatus,
            "Link sent to ada@example.com. Open it in a browser on this computer, or type the 6-digit code from the "
            "email.");
  EXPECT_EQ(manager->state(), auth::AuthState::signedIn);
  EXPECT_EQ(manager->session().email, "ada@example.com");
  EXPECT_EQ(states, (std::vector{auth::AuthState::awaitingLink, auth::AuthState::signedIn}));
  std::vector<Spoken> const expected{
      {"Enter your email address. We'll send you a sign-in link.", a11y::Priority::normal},
      {"Sending sign-in link\u2026", a11y::Priority::normal},
      {linkStatus, a11y::Priority::normal},
      {"Checking the code\u2026", a11y::Priority::normal},
  };
  EXPECT_EQ(announcer.spoken, expected);
}

// Refusals come before any request; failures of the service are worded
// with the service's own message; all are spoken at once.
TEST_F(SignInDialogTest, RefusalsAndFailuresAreSpokenAtOnce) {
  enum class How { clickSend, enterEmail, clickVerify, enterCode };
  enum class Service { up, rateLimited, down };
  struct Case {
    std::string email, code;
    How how;
    Service service;
    std::string status;  // empty: the transport's own failure after the prefix
    char const* focus;   // the box focused by a refusal, else null
  } const cases[] = {
      {"a@", "", How::clickSend, Service::up, "Enter a valid email address", "email"},
      {"no-at-sign.example.com", "", How::enterEmail, Service::up, "Enter a valid email address", "email"},
      {"  \t ", "", How::enterEmail, Service::up, "Enter a valid email address", "email"},
      {"", "   ", How::clickVerify, Service::up, "Type the code from the email first", "code"},
      {"", "", How::enterCode, Service::up, "Type the code from the email first", "code"},
      {"ada@example.com", "000000", How::enterCode, Service::up, "That code didn't work: Token has expired or is invalid",
       nullptr},
      {"ada@example.com", "", How::clickSend, Service::rateLimited, "Couldn't send the link: Email rate limit exceeded",
       nullptr},
      {"ada@example.com", "", How::enterEmail, Service::down, "", nullptr},
      {"ada@example.com", "123456", How::clickVerify, Service::down, "", nullptr},
  };
  dialog->Show();
  for (auto const& c : cases) {
    SCOPED_TRACE(c.email + " / " + c.code);
    announcer.spoken.clear();
    std::size_t const before = service ? service->requests().size() : 0;
    if (c.service == Service::rateLimited)
      service->script("POST", "/auth/v1/otp",
                      localservice::Reply::json(429, R"({"code":429,"msg":"Email rate limit exceeded"})"));
    std::string expected = c.status;
    if (c.service == Service::down) {
      std::string const url = service ? service->url() : std::string();
      service.reset();
      if (!url.empty()) downUrl = url;
      auto const offline = auth::SupabaseAuth(auth::AuthConfig{downUrl, ""}).sendMagicLink("a@b", "", "c");
      ASSERT_FALSE(offline.ok());
      expected = (c.how == How::clickVerify ? "That code didn't work: " : "Couldn't send the link: ") +
                 offline.error().message;
    }
    // Focus somewhere else first, so that a refusal is seen to move it.
    button("verify")->SetFocus();
    pump(10ms);
    box("email")->ChangeValue(wxString::FromUTF8(c.email));
    box("code")->ChangeValue(wxString::FromUTF8(c.code));
    switch (c.how) {
      case How::clickSend: click(button("send")); break;
      case How::enterEmail: pressEnter(box("email")); break;
      case How::clickVerify: click(button("verify")); break;
      case How::enterCode: pressEnter(box("code")); break;
    }
    if (c.focus) {
      EXPECT_EQ(status(), expected);
      EXPECT_EQ(announcer.spoken, (std::vector<Spoken>{{expected, a11y::Priority::interrupt}}));
      EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == box(c.focus); }));
      if (service) {
        EXPECT_EQ(service->requests().size(), before) << "nothing was sent";
      }
      continue;
    }
    ASSERT_TRUE(pumpUntil([&] { return announcer.spoken.size() == 2; }, 10s)) << status();
    EXPECT_EQ(timeless(status()), timeless(expected));
    EXPECT_EQ(timeless(announcer.spoken.back().first), timeless(expected));
    EXPECT_EQ(announcer.spoken.back().second, a11y::Priority::interrupt);
    EXPECT_EQ(announcer.spoken.front().second, a11y::Priority::normal);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_NE(manager->state(), auth::AuthState::signedIn);
    if (service) service->clearScripts();
  }
}

TEST_F(SignInDialogTest, WithoutAFreePortTheLinkIsFinishedByCodeOnly) {
  // Hold every callback port. One a server of an earlier test is still
  // letting go of is waited for; one some other program holds is just as taken.
  std::vector<int> taken;
  auto holdPort = [](int port) {
    int const fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(fd, 1) == 0) return fd;
    close(fd);
    return -1;
  };
  std::vector<int> waiting;
  for (int port = 48300; port <= 48309; ++port) waiting.push_back(port);
  pumpUntil([&] {
    std::erase_if(waiting, [&](int port) {
      int const fd = holdPort(port);
      if (fd >= 0) taken.push_back(fd);
      return fd >= 0;
    });
    return waiting.empty();
  });
  dialog->Show();
  box("email")->ChangeValue("a@b");
  click(button("send"));
  EXPECT_TRUE(pumpUntil([&] { return statusStarts("Link sent"); }, 10s)) << status();
  EXPECT_EQ(status(), "Link sent to a@b. Type the 6-digit code from the email.");
  EXPECT_EQ(announcer.spoken.back(), (Spoken{status(), a11y::Priority::normal}));
  EXPECT_EQ(service->lastLink()->redirectTo, "");
  for (int fd : taken) close(fd);
}

TEST_F(SignInDialogTest, AFailedLinkIsAnnouncedAndTheBrowserStillSignsIn) {
  std::future<void> browser;
  int const result = runModal([&] {
    box("email")->ChangeValue("ada@example.com");
    click(button("send"));
    ASSERT_TRUE(pumpUntil([&] { return statusStarts("Link sent") && manager->listener(); }, 10s)) << status();
    int const port = manager->listener()->boundPort();
    // The hosted auth's error redirect keeps the address's own query.
    std::string const redirect = manager->listener()->redirectUrl();
    browser = std::async(std::launch::async, [port, redirect] {
      httplib::Client web("127.0.0.1", port);
      (void)web.Get(redirect.substr(redirect.find("/talvoro/callback")) +
                    "&error=access_denied&error_description=expired");
    });
    ASSERT_TRUE(pumpUntil([&] { return statusStarts("The sign-in link"); }, 10s)) << status();
    browser.get();
    EXPECT_EQ(announcer.spoken.back(),
              (Spoken{"The sign-in link didn't work. Send a new link, or type the 6-digit code from the email.",
                      a11y::Priority::interrupt}));
    EXPECT_TRUE(dialog->IsModal()) << "a failed link leaves the dialog open";

    // A new link followed in the browser closes the dialog with nothing said.
    pressEnter(box("email"));
    ASSERT_TRUE(pumpUntil([&] { return statusStarts("Link sent") && manager->listener(); }, 10s)) << status();
    std::string const url = service->lastLink()->callbackUrl();
    browser = std::async(std::launch::async, [url, port = manager->listener()->boundPort()] {
      httplib::Client web("127.0.0.1", port);
      (void)web.Get(url.substr(url.find("/talvoro/callback")));
    });
    announcer.spoken.clear();
    ASSERT_TRUE(pumpUntil([&] { return !dialog->IsModal(); }, 10s));
  });
  if (browser.valid()) browser.get();
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(manager->state(), auth::AuthState::signedIn);
  EXPECT_TRUE(announcer.spoken.empty());
  EXPECT_TRUE(statusStarts("Link sent"));
}

TEST_F(SignInDialogTest, EscapeTheCloseBoxAndCancelAllCancelTheSignIn) {
  for (char const* how : {"button", "escape", "close box"}) {
    SCOPED_TRACE(how);
    std::vector<auth::AuthState> states;
    auto connection = manager->stateChanged.connect([&](auth::AuthState s) { states.push_back(s); });
    announcer.spoken.clear();
    int const result = runModal([&] {
      // One link is out and being waited on; a second one is still owed.
      box("email")->ChangeValue("ada@example.com");
      click(button("send"));
      ASSERT_TRUE(pumpUntil([&] { return manager->listener() && statusStarts("Link sent"); }, 10s));
      auto reply = localservice::Reply::json(200, "{}");
      reply.delay = 300ms;
      service->script("POST", "/auth/v1/otp", reply);
      click(button("send"));
      std::string const way = how;
      if (way == "button") {
        click(static_cast<wxButton*>(dialog->FindWindow(wxID_CANCEL)));
      } else if (way == "escape") {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_ESCAPE;
        key.SetEventObject(box("email"));
        box("email")->GetEventHandler()->ProcessEvent(key);
      } else {
        dialog->Close();
      }
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(manager->state(), auth::AuthState::signedOut);
    EXPECT_EQ(manager->listener(), nullptr);
    EXPECT_EQ(states.back(), auth::AuthState::signedOut);
    // The link still owed when the dialog closed is never spoken.
    std::size_t const spokenAtClose = announcer.spoken.size();
    pump(500ms);
    EXPECT_EQ(announcer.spoken.size(), spokenAtClose);
    service->clearScripts();
  }
}

// The owner may destroy the dialog while a request is under way (the main
// window going away): the answer must find nothing to write to.
TEST_F(SignInDialogTest, AnAnswerAfterTheDialogIsGoneReachesNothing) {
  auto reply = localservice::Reply::json(200, "{}");
  reply.delay = 200ms;
  service->script("POST", "/auth/v1/otp", reply);
  dialog->Show();
  box("email")->ChangeValue("ada@example.com");
  announcer.spoken.clear();  // the welcome on showing
  click(button("send"));
  delete dialog;
  dialog = nullptr;
  // The manager still answers, as nobody cancelled the sign-in.
  ASSERT_TRUE(pumpUntil([&] { return manager->state() == auth::AuthState::awaitingLink; }, 10s));
  pump(20ms);
  EXPECT_EQ(announcer.spoken, (std::vector<Spoken>{{"Sending sign-in link\u2026", a11y::Priority::normal}}));
  manager->linkFailed.emit();  // nothing listens any more
}

// Signed in by the code while the link request is still under way: the
// dialog closes with OK and the link's late answer is heard nowhere.
TEST_F(SignInDialogTest, ALateLinkAnswerDoesNotReachTheClosedDialog) {
  auto reply = localservice::Reply::json(200, "{}");
  reply.delay = 400ms;
  service->script("POST", "/auth/v1/otp", reply);
  int const result = runModal([&] {
    box("email")->ChangeValue("ada@example.com");
    click(button("send"));
    box("code")->ChangeValue(localservice::kPeopleSignInCode);
    pressEnter(box("code"));
    ASSERT_TRUE(pumpUntil([&] { return !dialog->IsModal(); }, 10s));
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(manager->state(), auth::AuthState::signedIn);
  // The dialog is closed but not yet destroyed when the link answers.
  ASSERT_TRUE(pumpUntil([&] { return service->requests().size() == 2; }, 10s));
  pump(600ms);
  EXPECT_FALSE(announcer.said("Link sent"));
  EXPECT_TRUE(statusStarts("Checking the code"));
  EXPECT_EQ(manager->state(), auth::AuthState::signedIn);
  EXPECT_EQ(manager->listener(), nullptr);
}

}  // namespace
}  // namespace talvoro::ui
