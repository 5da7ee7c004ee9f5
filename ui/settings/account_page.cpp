// The Account page: the settings the service defines, the two privacy fields
// of the profile, and the account's own group (e-mail, change it, delete the
// account). Every change is sent on its own and its outcome spoken.
#include <wx/bookctrl.h>

#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "base/timer.h"
#include "format/settings.h"
#include "format/text.h"
#include "kit/platform_helpers.h"
#include "kit/scoped_bind.h"
#include "kit/view_panel.h"
#include "sdk/endpoint_table.h"
#include "sdk/endpoints.h"
#include "sdk/models/UpdateSettingRequest.h"
#include "ui/settings/account_actions.h"
#include "ui/settings/account_rules.h"
#include "ui/settings/settings_pages.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace models = sdk::models;
using nlohmann::json;
using format::SettingKind;

namespace {

// A label from the service as a control shows it: never a mnemonic.
wxString labelText(std::string const& text) { return wxString::FromUTF8(format::escapeAmpersands(text)); }

using namespace std::chrono_literals;

// One setting with its control and the means to save it. Rows live on the heap and are not removed
// while the page exists, so handlers and save answers can hold a plain pointer to one.
struct AccountRow {
  format::SettingRow setting;
  wxWindow* control = nullptr;  // the panel owns it
  // A text box may lose the focus while the windows go, after the rows have:
  // the row's going unbinds it first.
  kit::ScopedBind leaving;
  // Delays the commit of a choice or slider; change() stops it when a commit happens earlier.
  std::unique_ptr<Timer> timer;
  std::unique_ptr<SettingSaver> saver;
};

// load() sends three requests, and completed() either builds the page through show() or offers
// "Try again". From then on each row works alone: a control's event, directly or after a delay,
// leads to change(), the row's saver decides what to send through send(), and answered() shows and
// speaks the outcome. Saves may outlive the page, while the load requests end with it.
class AccountPage : public kit::ViewPanel {
 public:
  AccountPage(wxWindow* parent, app::AppContext& ctx) : kit::ViewPanel(parent), ctx(ctx) {}

  ~AccountPage() override {
    // Edits not yet committed are sent without waiting; one made while a
    // save is held follows that save's answer.
    for (auto& row : rows) {
      // The controls can still be read here, because the base class destroys the child windows
      // only after this body has run.
      if (auto request = row->saver->closing(read(*row))) ctx.api.post(std::move(*request));
    }
  }

  void initUi() override {
    addText({wxString::FromUTF8("Loading…"), {"status", "main", 0}});
    addButton({"Try again", [this] { load(); }, false, true, {"try_again", "main", 0}});
    buttons.at("try_again")->Hide();
    // The profile request needs the session's user id, so nothing is asked for when signed out,
    // and "Try again" stays hidden.
    if (ctx.auth.state() != auth::AuthState::signedIn) {
      texts.at("status")->SetLabelText(kAccountSignedOut);
      return;
    }
    load();
  }

 private:
  void load() {
    wxButton* again = buttons.at("try_again");
    // The button is about to be hidden. If it has the focus, the parent takes it first, so that
    // the focus is not left on a hidden control.
    if (wxWindow::FindFocus() == again && GetParent() != nullptr) GetParent()->SetFocus();
    texts.at("status")->SetLabelText(wxString::FromUTF8("Loading…"));
    again->Hide();
    Layout();

    // The three answers may come in any order and share this record. Each press of "Try again"
    // starts a fresh one, so results of an earlier attempt are not mixed in.
    auto loaded = std::make_shared<AccountLoad>();
    // An empty string reports success, any other text the reason of a failure. The load is judged
    // once answered() returns true.
    auto finish = [this, loaded](std::string const& failure) {
      if (loaded->answered(failure)) completed(*loaded);
    };
    ctx.api.call(sdk::endpoints::settingDefinitions(), loading.token(),
                 [loaded, finish](Result<models::SettingDefinitionsResponse> answer) {
                   if (!answer.ok()) return finish(answer.error().message);
                   // The data must be in the record before finish() is called, as that call may
                   // lead straight to completed() and show(), which read all three parts.
                   loaded->definitions = std::move(answer).value().data;
                   finish({});
                 });
    ctx.api.call(sdk::endpoints::settings(), loading.token(),
                 [loaded, finish](Result<models::UserSettingsResponse> answer) {
                   if (!answer.ok()) return finish(answer.error().message);
                   loaded->settings = std::move(answer).value().data;
                   finish({});
                 });
    // The id as the session holds it now; "Try again" does not ask again
    // whether someone is signed in.
    ctx.api.call(sdk::endpoints::profile(sdk::UserId{ctx.auth.session().userId}), loading.token(),
                 [loaded, finish](Result<models::ProfileDetailSuccessResponse> answer) {
                   if (!answer.ok()) return finish(answer.error().message);
                   loaded->profile = std::move(answer).value().data;
                   finish({});
                 });
  }

  void completed(AccountLoad& loaded) {
    if (loaded.complete()) return show(loaded);
    std::string const text = accountLoadFailure(loaded.error);
    texts.at("status")->SetLabelText(wxString::FromUTF8(text));
    buttons.at("try_again")->Show();
    Layout();
    // Spoken only while the page is on screen, so that a page in the background does not interrupt
    // what the user is doing elsewhere.
    if (onScreen()) ctx.announcer.announce(text, a11y::Priority::interrupt);
  }

  // Whether the page is the one the notebook shows: GTK may call a page
  // that is not selected shown.
  bool onScreen() const {
    // A parent that is not a notebook skips this test, and the window's own visibility decides.
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(GetParent())) {
      if (book->GetCurrentPage() != this) return false;
    }
    return IsShownOnScreen();
  }

  // Needs all three parts, which it dereferences unchecked; completed() calls it only for a
  // complete load. It adds rows and controls without clearing any, so it must run just once per
  // page.
  void show(AccountLoad& loaded) {
    texts.at("status")->Hide();
    auto const& profile = *loaded.profile;
    auto privacy = format::profilePrivacyRows(profile.require_follow_approval.value_or(false), profile.who_can_message);
    auto const groups = format::accountSettings(std::move(privacy), *loaded.definitions, *loaded.settings);
    for (auto const& group : groups) {
      // The raw group name is the key that addRow() places its controls under. Only the visible
      // label is escaped.
      addGroup({labelText(group.name), group.name, "main"});
      for (auto const& row : group.rows) addRow(group.name, row);
    }

    addGroup({"Your account", "account", "main"});
    addTextbox({"Email", wxString::FromUTF8(ctx.auth.session().email), false, true, false, {}, {"account_email", "account", 0}});
    addButton({wxString::FromUTF8("Change email…"), [this] { accountActions::changeEmail(this, ctx); }, false, true,
               {"change_email", "account", 0}});
    // The deletion request shares the token of the load requests, so its answer, and the PIN form
    // that follows, is dropped once the page has gone.
    addButton({wxString::FromUTF8("Delete account…"),
               [this] { accountActions::deleteAccount(this, ctx, loading.token()); }, false, true,
               {"delete_account", "account", 0}});
    addText({wxString(), {"result", "main", 0}});
    Layout();
    kit::growToFit(this);
  }

  // Builds a row in a fixed order: control, timer, shown value, saver. Each step relies on the
  // ones before it.
  void addRow(std::string const& group, format::SettingRow setting) {
    auto owned = std::make_unique<AccountRow>();
    AccountRow* row = owned.get();
    row->setting = std::move(setting);
    // Moving the owner into the vector leaves the row where it is, so `row` stays valid here and
    // in the handlers even when the vector grows.
    rows.push_back(std::move(owned));
    auto const& s = row->setting;
    kit::Placement const placement{s.key, group, 0};
    switch (s.kind) {
      case SettingKind::Toggle:
        // A checkbox commits at once, unlike a choice or slider, whose value may pass through
        // several steps before the user settles on one.
        row->control = addCheckbox({labelText(s.label), false, [this, row](bool) { change(*row); }, placement});
        break;
      case SettingKind::Choice: {
        std::vector<wxString> items;
        for (auto const& label : s.optionLabels) items.push_back(wxString::FromUTF8(label));
        // The new index is ignored: when the timer fires, change() reads the control, so the item
        // shown by then is committed, not the one that started the timer.
        row->control = addChoice({labelText(s.label), items, 0, [row](int) { row->timer->startOnce(400ms); }, placement});
        break;
      }
      case SettingKind::Range: {
        // The slider takes whole numbers, so the bounds are cut towards zero: 2.7 becomes 2 and
        // -2.7 becomes -2. A missing bound counts as 0.
        int const low = static_cast<int>(std::trunc(s.min.value_or(0)));
        int const high = static_cast<int>(std::trunc(s.max.value_or(0)));
        row->control = addSlider({labelText(s.label), low, low, high, [row](int) { row->timer->startOnce(400ms); },
                                  placement});
        break;
      }
      case SettingKind::Number:
      case SettingKind::Text: {
        // Text is committed on Enter or when the box loses the focus, not with each character
        // typed.
        wxTextCtrl* box =
            addTextbox({labelText(s.label), {}, false, false, false, [this, row] { change(*row); }, placement});
        row->leaving = kit::ScopedBind(*box, wxEVT_KILL_FOCUS, &AccountPage::onLeave, this);
        row->control = box;
        break;
      }
      case SettingKind::Unsupported:
        return;
    }
    // Every kind handled above gets a timer, even those that commit at once, because change()
    // stops it without asking.
    row->timer = std::make_unique<Timer>(ctx.time, [this, row] { change(*row); });
    // Must come before the saver is made, since the saver starts from what the control shows. A
    // range value of 2.6 is shown as 3, so 3 is the starting value and the rounding does not pass
    // for an edit by the user.
    display(*row, s.value);
    row->saver = std::make_unique<SettingSaver>(
        read(*row), [this, row](json const& value) { return request(*row, value); },
        [this, row](std::shared_ptr<Sending> const& sending, sdk::Request request) {
          send(*row, sending, std::move(request));
        });
    if (!s.description.empty()) {
      addDescription({wxString::FromUTF8(s.description), row->control, {s.key + ".description", group, 0}});
    }
  }

  // Puts a value into the control without raising its change event.
  void display(AccountRow& row, json const& value) {
    auto const& s = row.setting;
    switch (s.kind) {
      case SettingKind::Toggle:
        static_cast<wxCheckBox*>(row.control)->SetValue(value.is_boolean() && value.get<bool>());
        break;
      case SettingKind::Choice:
        static_cast<wxChoice*>(row.control)->SetSelection(format::choiceIndex(s, value));
        break;
      case SettingKind::Range: {
        // Rounds to the nearest whole position, halves away from zero: 2.5 is shown as 3. A value
        // that is not a number falls back to the lower bound.
        int const position = value.is_number() ? static_cast<int>(std::lround(value.get<double>()))
                                               : static_cast<int>(std::trunc(s.min.value_or(0)));
        static_cast<wxSlider*>(row.control)->SetValue(position);
        break;
      }
      case SettingKind::Number:
        // ChangeValue, unlike SetValue, raises no text event. A value of the wrong type leaves the
        // box empty.
        static_cast<wxTextCtrl*>(row.control)->ChangeValue(value.is_number() ? wxString::FromUTF8(value.dump())
                                                                             : wxString());
        break;
      case SettingKind::Text:
        static_cast<wxTextCtrl*>(row.control)->ChangeValue(value.is_string() ? wxString::FromUTF8(value.get<std::string>())
                                                                             : wxString());
        break;
      case SettingKind::Unsupported:
        break;
    }
  }

  // The value the control shows now.
  json read(AccountRow const& row) const {
    // Whatever cannot be read as a value of the setting's kind falls back to the last confirmed
    // value, so a commit never sends an unusable entry.
    auto const& s = row.setting;
    switch (s.kind) {
      case SettingKind::Toggle:
        return static_cast<wxCheckBox*>(row.control)->GetValue();
      case SettingKind::Choice: {
        int const item = static_cast<wxChoice*>(row.control)->GetSelection();
        // wxNOT_FOUND is -1 and has to be caught before the cast, which would turn it into a huge
        // index.
        if (item == wxNOT_FOUND || static_cast<std::size_t>(item) >= s.options.size()) return confirmed(row);
        return s.options[static_cast<std::size_t>(item)];
      }
      case SettingKind::Range:
        return static_cast<std::int64_t>(static_cast<wxSlider*>(row.control)->GetValue());
      case SettingKind::Number: {
        // Text that does not parse as a number counts as the confirmed value; the box itself keeps
        // what was typed.
        auto number = format::parseNumber(static_cast<wxTextCtrl*>(row.control)->GetValue().utf8_string());
        return number ? *number : confirmed(row);
      }
      case SettingKind::Text:
        return static_cast<wxTextCtrl*>(row.control)->GetValue().utf8_string();
      case SettingKind::Unsupported:
        break;
    }
    return confirmed(row);
  }

  // While the row is being built the saver does not exist yet.
  static json confirmed(AccountRow const& row) { return row.saver ? row.saver->confirmed() : json(); }

  // A text box lost the focus: what it holds is committed.
  void onLeave(wxFocusEvent& event) {
    // Lets the control go on with its own focus handling, which it needs to work properly.
    event.Skip();
    for (auto& row : rows) {
      if (row->control == event.GetEventObject() && row->saver) return change(*row);
    }
  }

  void change(AccountRow& row) {
    // A delayed commit still waiting would only repeat this one, as both read the same control.
    row.timer->stop();
    row.saver->commit(read(row));
  }

  sdk::Request request(AccountRow const& row, json const& value) const {
    // The privacy rows are fields of the profile and go out as a patch of it; other settings are
    // updated by their key.
    if (row.setting.profileField) {
      return sdk::endpoints::updateOwnProfile(format::profilePatch(row.setting.key, value));
    }
    return sdk::endpoints::Settings::updateUserSetting(sdk::SettingKey{row.setting.key},
                                                       models::UpdateSettingRequest{value});
  }

  // Sends one save; the answer touches only its own record once the page went.
  void send(AccountRow& row, std::shared_ptr<Sending> const& sending, sdk::Request request) {
    // The answer can arrive after the page is gone. This pointer expires with the page, and it has
    // to be tested before `this` or `target` is touched.
    std::weak_ptr<int> const alive = life;
    api::ApiClient& api = ctx.api;
    AccountRow* target = &row;
    auto finish = [this, alive, target, sending, &api](Result<json> stored) {
      if (alive.expired()) {
        // With the page gone there is no control to read or update. The edit left waiting behind
        // this save is sent on, and its outcome is not reported.
        if (sending->followUp) api.post(std::move(*sending->followUp));
        return;
      }
      answered(*target, stored);
    };
    // Closing the page does not stop a save: its answer is bound to the
    // client it still sends the follow-up through, not to the page.
    if (row.setting.profileField) {
      api.call<models::ProfileSuccessResponse>(
          std::move(request), api.lifetime(),
          [finish, key = row.setting.key](Result<models::ProfileSuccessResponse> answer) {
            if (!answer.ok()) return finish(std::move(answer).error());
            auto const& profile = answer.value().data;
            json value;
            // The answer carries the whole profile, so the stored value is picked out through the
            // same row builder as on loading and has the same form as the value the row started
            // with.
            for (auto const& r : format::profilePrivacyRows(profile.require_follow_approval.value_or(false),
                                                            profile.who_can_message.value_or("everyone"))) {
              if (r.key == key) value = r.value;
            }
            finish(value);
          });
      return;
    }
    api.call<models::SettingUpdateResponse>(std::move(request), api.lifetime(),
                                            [finish, sending](Result<models::SettingUpdateResponse> answer) {
                                              if (!answer.ok()) return finish(std::move(answer).error());
                                              json const& stored = answer.value().data.value;
                                              // When the service returns no value, the one that
                                              // was sent counts as stored.
                                              finish(stored.is_null() ? sending->value : stored);
                                            });
  }

  void answered(AccountRow& row, Result<json> const& stored) {
    // The user may have changed the control while the save was out, so the saver gets both the
    // stored result and what the control shows now.
    auto const reply = row.saver->answered(stored, read(row));
    auto const& label = row.setting.label;
    switch (reply.kind) {
      case SettingSaver::Reply::Kind::failed:
        spdlog::warn("settings: {} not saved ({})", row.setting.key, stored.error().message);
        // Puts the last confirmed value back, so the control does not go on showing something the
        // service refused.
        display(row, row.saver->confirmed());
        tell("Couldn't save " + label + ": " + stored.error().message, a11y::Priority::interrupt);
        break;
      // Another save has taken over, so nothing is spoken for this one.
      case SettingSaver::Reply::Kind::resent:
        break;
      case SettingSaver::Reply::Kind::saved:
        // Done only when the saver asks for it, so that a control is not rewritten after every
        // save.
        if (reply.redisplay) display(row, row.saver->confirmed());
        tell(label + " saved", a11y::Priority::normal);
        break;
    }
  }

  void tell(std::string const& text, a11y::Priority priority) {
    // The result line exists only once show() has run; without it the text is just spoken.
    if (auto found = texts.find("result"); found != texts.end()) {
      found->second->SetLabelText(wxString::FromUTF8(text));
      // Wrap breaks the label it finds into lines of at most 440 pixels, so it must follow each
      // new text, and the layout must follow the changed height.
      found->second->Wrap(440);
      Layout();
    }
    ctx.announcer.announce(text, priority);
  }

  app::AppContext& ctx;
  CancelScope loading;  // the three load requests; cancelled only when the page goes
  std::vector<std::unique_ptr<AccountRow>> rows;
  std::shared_ptr<int> life = std::make_shared<int>(0);  // save answers see whether the page still exists
};

}  // namespace

// The parent window owns the page and deletes it with its other children, so the caller must not.
kit::ViewPanel* accountPage(wxWindow* parent, app::AppContext& ctx) { return new AccountPage(parent, ctx); }

}  // namespace talvoro::ui
