// The picture of profile and conversation pages, and the photo actions
// offered with it: choosing a photo file, the photo menu, the description
// prompt and the wording of failures. None of these talks to the service.
#pragma once

#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/string.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "a11y/announcer.h"
#include "base/cancel.h"
#include "base/signal.h"
#include "ui/pictures/avatars.h"
#include "ui/pictures/face.h"
#include "ui/pictures/photo_rules.h"

namespace talvoro::ui {

class PagePicture {
 public:
  PagePicture(wxWindow* parent, Avatars& avatars);
  PagePicture(PagePicture const&) = delete;
  PagePicture& operator=(PagePicture const&) = delete;

  wxWindow* window() const { return bitmap; }
  void show(Face const& face);

  // How often a picture was set on the control (for tests).
  int loads() const { return loadCount; }

 private:
  void draw();

  Avatars& avatars;
  wxStaticBitmap* bitmap;
  std::optional<Face> face;
  std::string shown;
  Connection photosChanged;
  int loadCount = 0;
};

struct ChosenPhoto {
  std::string contentType;
  std::string data;
};

// Reads a chosen photo file; the error's message is what to tell the user.
Result<ChosenPhoto> readChosenPhoto(std::string const& pathUtf8);

// Lets the user pick a photo file; refusals are announced.
std::optional<ChosenPhoto> choosePhoto(wxWindow* parent, a11y::Announcer& announcer);

struct PhotoMenuOptions {
  std::string status;
  bool hasPhoto = false;
  std::function<void()> onChange;
  std::function<void()> onEditDescription;
  std::function<void()> onRemove;
};

// The photo menu with its actions bound.
std::unique_ptr<wxMenu> makePhotoMenu(PhotoMenuOptions const& options);
void popupPhotoMenu(wxWindow* window, PhotoMenuOptions const& options);

// The trimmed description, or nothing when the user cancels.
std::optional<std::string> askPhotoDescription(wxWindow* parent, wxString const& message, std::string const& current);

}  // namespace talvoro::ui
