/*
 * Hands out box sizers by name and pairs each group with the window its controls must be children
 * of. Callers ask parent() for that window, create the control under it, then add() it under the
 * same name. Names without a group fall back to the owner.
 */
#include "kit/sizer_manager.h"

#include "kit/free_text.h"
#include "kit/rules.h"

namespace kit {

SizerManager::SizerManager(wxWindow* ownerWindow)
    : owner(ownerWindow), rootSizer(new wxBoxSizer(wxVERTICAL)) {
  owner->SetSizer(rootSizer, true);
  sizers["main"] = rootSizer;
}

// The orientation counts only on creation: a known name returns its sizer unchanged.
wxBoxSizer* SizerManager::sizer(std::string const& name, int orientation) {
  if (auto const found = sizers.find(name); found != sizers.end()) return found->second;
  auto* made = new wxBoxSizer(orientation);
  rootSizer->Add(made, 0, wxEXPAND, 0);
  sizers[name] = made;
  return made;
}

void SizerManager::group(std::string const& name, wxString const& label, std::string const& parentName) {
  wxWindow* host = parent(parentName);
  auto* box = new wxStaticBoxSizer(new GroupBox(host, label), wxVERTICAL);
  wxBoxSizer* container = sizer(parentName, wxHORIZONTAL);
  container->Add(box, 0, wxEXPAND | wxALL, 4);
  sizers[name] = box;
  parents[name] = box->GetStaticBox();
}

wxWindow* SizerManager::parent(std::string const& name) const {
  if (auto const found = parents.find(name); found != parents.end()) return found->second;
  return owner;
}

void SizerManager::add(std::string const& name, wxWindow* window, int proportion, int flags, int border) {
  wxBoxSizer* target = sizer(name, wxHORIZONTAL);
  // The sizer's real orientation decides, so groups and "main", which are vertical, keep the
  // caller's flags.
  if (target->GetOrientation() == wxHORIZONTAL) flags = rowFlags(flags);
  target->Add(window, proportion, flags, border);
}

void SizerManager::relayout() { owner->Layout(); }

}  // namespace kit
