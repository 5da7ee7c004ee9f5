// Named box sizers of a panel: a vertical root "main", horizontal rows made
// on first use of a new name, and labelled groups.
#pragma once

#include <wx/sizer.h>
#include <wx/window.h>

#include <map>
#include <string>

namespace kit {

class SizerManager {
 public:
  explicit SizerManager(wxWindow* owner);
  SizerManager(SizerManager const&) = delete;
  SizerManager& operator=(SizerManager const&) = delete;

  wxBoxSizer* sizer(std::string const& name, int orientation);
  void group(std::string const& name, wxString const& label, std::string const& parent);
  wxWindow* parent(std::string const& name) const;
  void add(std::string const& name, wxWindow* window, int proportion, int flags, int border);
  void relayout();

  wxBoxSizer* root() const { return rootSizer; }

 private:
  wxWindow* owner;
  wxBoxSizer* rootSizer;
  std::map<std::string, wxBoxSizer*> sizers;
  std::map<std::string, wxWindow*> parents;
};

}  // namespace kit
