// The base of every screen, dialog body and settings page: builds named
// controls from option records and finds them again by name.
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
  wxString label;
  wxString value;
  bool multiline = false;
  bool readOnly = false;
  bool password = false;
  std::function<void()> onEnter;
  Placement placement;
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
};

// The indent of a description line: lined up with a check box's label, else 4.
int descriptionIndent(bool underCheckbox, int checkboxWidth);

}  // namespace kit
