// The base of every screen, dialog body and settings page: builds named
// controls from option records and finds them again by name.
//
// The shape of a view (every screen follows it):
// - Decisions live in plain functions beside the view, tested with tables;
//   the view only wires them to its controls.
// - It reaches the program through the AppContext it is lent, owning none of
//   the services. Work for other threads goes through the executor with the
//   idiom atop base/executor.h.
// - Requests: one CancelScope member per kind of request. A load renews its
//   scope, so the newest request wins and an older answer is dropped; a kind
//   whose every answer counts (an action on a row) passes scope.token().
// - Signals: every connect() is kept in a Connection member.
// - Time: Timer members made from ctx.time, and ctx.time.now() for the wall
//   clock, so tests move time on instead of waiting.
// - Scopes cancel, connections disconnect and timers stop when the view
//   goes: no destructor lists them. A view writes a destructor only for what
//   is its own to end (its own player, its files).
//
//   class InboxView : public kit::ViewPanel {
//    public:
//     InboxView(wxWindow* parent, app::AppContext& ctx)
//         : kit::ViewPanel(parent), ctx(ctx), poll(ctx.time, [this] { load(); }) {}
//     void initUi() override {
//       list = addList({"Inbox", &rows});
//       playing = ctx.playback.changed.connect([this] { list->refreshInPlace(); });  // rows change where they are
//       load();
//       poll.start(std::chrono::minutes(3));
//     }
//     void load() {
//       ctx.api.call<InboxResponse>(inboxRequest(), loading.renew(),       // drops the last load's answer
//                                   [this](Result<InboxResponse> page) { show(std::move(page)); });
//     }
//     void markRead(std::string const& id) {
//       ctx.api.call<OkResponse>(readRequest(id), marking.token(),         // every answer counts
//                                [this, id](Result<OkResponse> done) { markedRead(id, done); });
//     }
//     app::AppContext& ctx;
//     InboxRows rows;
//     kit::VirtualList* list = nullptr;
//     CancelScope loading;
//     CancelScope marking;
//     Connection playing;
//     Timer poll;
//   };
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/sequence_checker.h"
#include "kit/sizer_manager.h"
#include "kit/virtual_list.h"

namespace kit {

struct Placement {
  std::string name;
  std::string sizer = "main";
  int proportion = 0;
};

struct TextOptions {
  wxString text;
  Placement placement;
};

struct ButtonOptions {
  wxString label;
  std::function<void()> onClick;
  bool isDefault = false;
  bool keyboardFocus = true;  // false takes it out of the Tab order
  Placement placement;
};

struct TextboxOptions {
  wxString label{};
  wxString value{};
  bool multiline = false;
  bool readOnly = false;
  bool password = false;
  std::function<void()> onEnter{};
  Placement placement{};
};

struct ListOptions {
  wxString label;
  ListSource* source = nullptr;
  std::vector<ListColumn> columns;
  bool showColumns = false;
  ListBackend backend = ListBackendDefault;
  Placement placement;
};

struct ChecklistOptions {
  wxString label;
  std::vector<wxString> items;
  Placement placement;
};

struct ChoiceOptions {
  wxString label;
  std::vector<wxString> items;
  int selection = 0;
  std::function<void(int index)> onChange;
  Placement placement;
};

struct CheckboxOptions {
  wxString label;
  bool checked = false;
  std::function<void(bool checked)> onChange;
  Placement placement;
};

struct SliderOptions {
  wxString label;
  int value = 0;
  int min = 0;
  int max = 0;
  std::function<void(int value)> onChange;
  Placement placement;
};

struct DescriptionOptions {
  wxString text;
  wxWindow* describes = nullptr;
  Placement placement;
};

struct GroupOptions {
  wxString label;
  std::string name;
  std::string parent = "main";
};

class ViewPanel : public wxPanel {
 public:
  explicit ViewPanel(wxWindow* parent);
  ~ViewPanel() override;

  virtual wxWindow* initialFocus();
  virtual void reload() {}
  virtual void initUi() = 0;

  void build();
  void setTitle(wxString const& text);
  wxString const& getTitle() const { return title; }
  bool goBack();
  void onEscape(std::function<void()> callback);

  wxStaticText* addLabel(std::string const& name, wxString const& text, Placement const& placement);
  wxStaticText* addText(TextOptions const& options);
  wxButton* addButton(ButtonOptions const& options);
  wxTextCtrl* addTextbox(TextboxOptions const& options);
  VirtualList* addList(ListOptions options);
  wxCheckListBox* addChecklist(ChecklistOptions const& options);
  wxChoice* addChoice(ChoiceOptions const& options);
  wxCheckBox* addCheckbox(CheckboxOptions const& options);
  wxSlider* addSlider(SliderOptions const& options);
  wxStaticText* addDescription(DescriptionOptions const& options);
  void addGroup(GroupOptions const& options);

  std::map<std::string, wxButton*> buttons;
  std::map<std::string, wxStaticText*> texts;
  std::map<std::string, wxTextCtrl*> textboxes;
  std::map<std::string, std::unique_ptr<VirtualList>> lists;
  std::map<std::string, wxCheckListBox*> checklists;
  std::map<std::string, wxChoice*> choices;
  std::map<std::string, wxCheckBox*> checkboxes;
  std::map<std::string, wxSlider*> sliders;
  std::map<std::string, wxStaticText*> labels;
  SizerManager layout;

 private:
  wxString title;
  std::function<void()> escape;
  // A view is built, named and left on the GUI thread only.
  TALVORO_SEQUENCE_CHECKER(sequence);
};

// The indent of a description line: lined up with a check box's label, else 4.
int descriptionIndent(bool underCheckbox, int checkboxWidth);

}  // namespace kit
