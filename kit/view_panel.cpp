/*
 * Turns option records into native controls, created under the window and placed in the sizer that
 * the placement names. build() runs the subclass's initUi(), which calls the add functions, then
 * lays the panel out. What they make is stored in maps by name; a control with a separate visible
 * label shares its name with that label. Window parents own the controls and the maps hold plain
 * pointers, except for lists, which the map owns. Title changes and goBack() reach a ViewStack
 * only when it is the direct parent.
 */
#include "kit/view_panel.h"

#include <wx/renderer.h>
#include <wx/utils.h>

#include "kit/free_text.h"
#include "kit/platform_helpers.h"
#include "kit/rules.h"
#include "kit/shortcut.h"
#include "kit/view_stack.h"

namespace kit {
namespace {

// The label supplies the key only when the placement has no name. Two controls of one kind with
// the same label need explicit names, or the second takes over the first one's map entry.
std::string nameOf(Placement const& placement, wxString const& label) {
  return placement.name.empty() ? keyFromLabel(label) : placement.name;
}

// Each change of `control` reaches `callback`, when there is one, with what
// `read` takes from the event.
template <typename Callback, typename Read>
void forwardChanges(wxWindow* control, wxEventTypeTag<wxCommandEvent> const& type, Callback const& callback,
                    Read read) {
  if (!callback) return;
  control->Bind(type, [callback, read](wxCommandEvent& event) { callback(read(event)); });
}

}  // namespace

// With a check box 20 wide the indent is 26; without one the width is ignored and the indent is 4.
int descriptionIndent(bool underCheckbox, int checkboxWidth) {
  return underCheckbox ? checkboxWidth + 6 : 4;
}

ViewPanel::ViewPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      layout(this) {}

ViewPanel::~ViewPanel() = default;

wxWindow* ViewPanel::initialFocus() {
  // Only direct children are tried, in child order. A control inside a group is a child of the
  // group's box, so it is not found here.
  for (wxWindow* child : GetChildren()) {
    if (child->IsShown() && child->IsEnabled() && child->AcceptsFocusFromKeyboard()) return child;
  }
  return this;
}

// initUi() is virtual, so it is called here and not in the constructor, where the subclass part
// would not exist yet. The layout follows once the sizers are filled.
void ViewPanel::build() {
  TALVORO_CHECK_SEQUENCE(sequence);
  initUi();
  layout.relayout();
}

void ViewPanel::setTitle(wxString const& text) {
  TALVORO_CHECK_SEQUENCE(sequence);
  title = text;
  // A title set before the stack holds the view is only stored, as push() and reset() notify
  // later. After that, a change is announced at once.
  if (ViewStack* stack = dynamic_cast<ViewStack*>(GetParent())) {
    auto const held = stack->views();
    if (std::find(held.begin(), held.end(), this) != held.end()) stack->notifyChanged();
  }
}

bool ViewPanel::goBack() {
  TALVORO_CHECK_SEQUENCE(sequence);
  ViewStack* stack = dynamic_cast<ViewStack*>(GetParent());
  if (stack == nullptr || stack->current() != this) return false;
  // pop() only schedules this view's deletion, so the object still exists when the result is
  // returned. False here means it is the only view.
  return stack->pop();
}

void ViewPanel::onEscape(std::function<void()> callback) {
  // When a callback is already set, its handler reads the member at each key press, so replacing
  // it needs no second Bind. The old state must be read before the move overwrites it.
  bool const bound = static_cast<bool>(escape);
  escape = std::move(callback);
  if (bound) return;
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (escape && isPlainEscape(event.GetKeyCode(), event.GetModifiers())) {
      escape();
      return;
    }
    // Other keys go on to the outer windows and the focused control. An Escape handled above stops
    // here, so a StackPage around the view does not pop it as well.
    event.Skip();
  });
}

wxStaticText* ViewPanel::addLabel(std::string const& name, wxString const& text, Placement const& placement) {
  auto* label = new wxStaticText(layout.parent(placement.sizer), wxID_ANY, text);
  layout.add(placement.sizer, label, 0, wxLEFT | wxRIGHT | wxTOP, 4);
  labels[name] = label;
  return label;
}

wxStaticText* ViewPanel::addText(TextOptions const& options) {
  auto const name = nameOf(options.placement, options.text);
  auto* text = new FreeText(layout.parent(options.placement.sizer), options.text);
  layout.add(options.placement.sizer, text, options.placement.proportion, wxALL, 4);
  texts[name] = text;
  return text;
}

wxButton* ViewPanel::addButton(ButtonOptions const& options) {
  auto const name = nameOf(options.placement, options.label);
  auto* button = new wxButton(layout.parent(options.placement.sizer), wxID_ANY, options.label);
  layout.add(options.placement.sizer, button, options.placement.proportion, wxALL, 4);
  if (options.isDefault) button->SetDefault();
  if (!options.keyboardFocus) button->DisableFocusFromKeyboard();
  if (options.onClick) {
    button->Bind(wxEVT_BUTTON, [callback = options.onClick](wxCommandEvent&) { callback(); });
  }
  buttons[name] = button;
  return button;
}

wxTextCtrl* ViewPanel::addTextbox(TextboxOptions const& options) {
  auto const name = nameOf(options.placement, options.label);
  // The label is made first so that it precedes the box in the sizer and in child order: above it
  // in "main", to its left in a row.
  wxStaticText* label = addLabel(name, options.label, options.placement);
  long style = 0;
  if (options.multiline) style |= wxTE_MULTILINE;
  if (options.readOnly) style |= wxTE_READONLY;
  if (options.password) style |= wxTE_PASSWORD;
  // Without this style the control sends no wxEVT_TEXT_ENTER. With no callback it is left off, so
  // Enter keeps its usual effect.
  if (options.onEnter) style |= wxTE_PROCESS_ENTER;
  auto* box = new wxTextCtrl(layout.parent(options.placement.sizer), wxID_ANY, options.value,
                             wxDefaultPosition, wxDefaultSize, style);
  layout.add(options.placement.sizer, box, options.placement.proportion, wxEXPAND | wxALL, 4);
  if (options.onEnter) {
    box->Bind(wxEVT_TEXT_ENTER, [callback = options.onEnter](wxCommandEvent&) { callback(); });
  }
  labelWith(box, label);
  focusWithoutSelecting(box);
  textboxes[name] = box;
  return box;
}

// Taken by value so the columns can be moved out. The source is null by default and is
// dereferenced below, so a caller must set it.
VirtualList* ViewPanel::addList(ListOptions options) {
  auto const name = nameOf(options.placement, options.label);
  wxStaticText* label = addLabel(name, options.label, options.placement);
  VirtualListOptions listOptions;
  listOptions.columns = std::move(options.columns);
  listOptions.showColumns = options.showColumns;
  listOptions.backend = options.backend;
  listOptions.label = options.label;
  auto list = std::make_unique<VirtualList>(layout.parent(options.placement.sizer), *options.source,
                                            std::move(listOptions));
  layout.add(options.placement.sizer, list->window(), options.placement.proportion, wxEXPAND | wxALL, 4);
  labelWith(list->window(), label);
  VirtualList* made = list.get();
  // Replacing an entry destroys the earlier list and its window.
  lists[name] = std::move(list);
  return made;
}

wxCheckListBox* ViewPanel::addChecklist(ChecklistOptions const& options) {
  auto const name = nameOf(options.placement, options.label);
  wxStaticText* label = addLabel(name, options.label, options.placement);
  wxArrayString items;
  for (auto const& item : options.items) items.Add(item);
  auto* box = new wxCheckListBox(layout.parent(options.placement.sizer), wxID_ANY, wxDefaultPosition,
                                 wxDefaultSize, items, 0);
  layout.add(options.placement.sizer, box, options.placement.proportion, wxEXPAND | wxALL, 4);
  labelWith(box, label);
  checklists[name] = box;
  return box;
}

wxChoice* ViewPanel::addChoice(ChoiceOptions const& options) {
  auto const name = nameOf(options.placement, options.label);
  wxStaticText* label = addLabel(name, options.label, options.placement);
  wxArrayString items;
  for (auto const& item : options.items) items.Add(item);
  auto* choice = new wxChoice(layout.parent(options.placement.sizer), wxID_ANY, wxDefaultPosition,
                              wxDefaultSize, items);
  layout.add(options.placement.sizer, choice, options.placement.proportion, wxALL, 4);
  // An index outside the items would trip the control's own check: keep the
  // first entry then.
  if (!options.items.empty()) {
    // With three items, 0 to 2 are kept, while 3 and -1 select entry 0. An empty choice is left
    // without a selection.
    bool const inRange = options.selection >= 0 && static_cast<std::size_t>(options.selection) < options.items.size();
    choice->SetSelection(inRange ? options.selection : 0);
  }
  forwardChanges(choice, wxEVT_CHOICE, options.onChange,
                 [](wxCommandEvent const& event) { return event.GetSelection(); });
  labelWith(choice, label);
  choices[name] = choice;
  return choice;
}

wxCheckBox* ViewPanel::addCheckbox(CheckboxOptions const& options) {
  auto const name = nameOf(options.placement, options.label);
  auto* box = new wxCheckBox(layout.parent(options.placement.sizer), wxID_ANY, options.label);
  layout.add(options.placement.sizer, box, options.placement.proportion, wxALL, 4);
  box->SetValue(options.checked);
  // Its label is its own text; set explicitly, so no text beside it names it.
  setAccessibleValue(box, box->GetLabelText(), {});
  forwardChanges(box, wxEVT_CHECKBOX, options.onChange,
                 [](wxCommandEvent const& event) { return event.IsChecked(); });
  checkboxes[name] = box;
  return box;
}

wxSlider* ViewPanel::addSlider(SliderOptions const& options) {
  auto const name = nameOf(options.placement, options.label);
  wxStaticText* label = addLabel(name, options.label, options.placement);
  auto* slider = new wxSlider(layout.parent(options.placement.sizer), wxID_ANY, options.value, options.min,
                              options.max, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
  layout.add(options.placement.sizer, slider, options.placement.proportion, wxEXPAND | wxALL, 4);
  forwardChanges(slider, wxEVT_SLIDER, options.onChange,
                 [](wxCommandEvent const& event) { return event.GetInt(); });
  labelWith(slider, label);
  sliders[name] = slider;
  return slider;
}

wxStaticText* ViewPanel::addDescription(DescriptionOptions const& options) {
  wxWindow* host = layout.parent(options.placement.sizer);
  auto* text = new FreeText(host, wxString());
  // SetLabelText shows an ampersand as it is, where SetLabel would read it as a mnemonic mark.
  text->SetLabelText(options.text);
  if (!highContrast()) {
    wxColour const f = text->GetForegroundColour();
    wxColour const b = host->GetBackgroundColour();
    text->SetForegroundColour(wxColour(dimChannel(f.Red(), b.Red()), dimChannel(f.Green(), b.Green()),
                                       dimChannel(f.Blue(), b.Blue()), 255));
  }
  // Wrapping puts line breaks into the label, so the text must be set before it. describeWith()
  // and the name below use options.text, which has none of these breaks.
  text->Wrap(440);
  bool const underCheckbox = dynamic_cast<wxCheckBox*>(options.describes) != nullptr;
  int const checkboxWidth =
      underCheckbox ? wxRendererNative::Get().GetCheckBoxSize(options.describes).x : 0;
  // The row is a sizer, so it is added directly and not through layout.add(), which takes windows.
  // The placement's proportion plays no part.
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddSpacer(descriptionIndent(underCheckbox, checkboxWidth));
  row->Add(text, 0, 0, 0);
  layout.sizer(options.placement.sizer, wxHORIZONTAL)->Add(row, 0, wxBOTTOM, 12);
  if (options.describes != nullptr) describeWith(options.describes, text, options.text);
  texts[nameOf(options.placement, options.text)] = text;
  return text;
}

void ViewPanel::addGroup(GroupOptions const& options) {
  std::string const name = options.name.empty() ? keyFromLabel(options.label) : options.name;
  layout.group(name, options.label, options.parent);
  // parent(name) returns the new box only after group() has registered it; before that it would
  // return the panel.
  if (auto* box = dynamic_cast<wxStaticBox*>(layout.parent(name))) labelGroup(box);
}

}  // namespace kit
