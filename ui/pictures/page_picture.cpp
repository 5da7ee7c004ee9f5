/*
 * Keeps a page's picture control in step with the avatar provider and runs the dialogs and menu
 * for changing a photo. PagePicture remembers the image key it drew last; a new face and an
 * arriving photo both end in the same draw step, which does nothing while the key is unchanged. A
 * chosen file goes from the dialog to the reader, which applies the photo rules before and after
 * reading, and a refusal comes back as an error to be announced.
 */
#include "ui/pictures/page_picture.h"

#include <wx/filedlg.h>
#include <wx/textdlg.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "kit/form_dialog.h"
#include "kit/platform_helpers.h"

namespace talvoro::ui {

PagePicture::PagePicture(wxWindow* parent, Avatars& avatars_)
    : avatars(avatars_), bitmap(new wxStaticBitmap(parent, wxID_ANY, wxBitmap())) {
  bitmap->Hide();
  // The signal can come before the first show, when there is no face and draw would dereference an
  // empty optional.
  photosChanged = avatars.changed.connect([this] {
    if (face) draw();
  });
}

void PagePicture::show(Face const& next) {
  if (face && *face == next) {
    draw();
  } else {
    face = next;
    // Forgetting the old key lets draw set the bitmap even if both faces look the same.
    shown.clear();
    draw();
  }
  bitmap->Show();
}

void PagePicture::draw() {
  std::string const look = avatars.look(*face);
  if (look == shown) return;
  shown = look;
  bitmap->SetBitmap(avatars.picture(*face, 96));
  ++loadCount;
  if (bitmap->GetParent()) bitmap->GetParent()->Layout();
}

Result<ChosenPhoto> readChosenPhoto(std::string const& pathUtf8) {
  auto const problem = [](std::string text) { return Error{0, "photo", std::move(text), {}}; };
  auto const type = photoContentType(pathUtf8);
  std::filesystem::path const path = std::filesystem::u8path(pathUtf8);
  std::error_code error;
  std::optional<std::int64_t> size;
  // The size stays empty for a refused type or a failed lookup; the check below reports the type
  // first.
  if (type) {
    auto const bytes = std::filesystem::file_size(path, error);
    if (!error) size = static_cast<std::int64_t>(bytes);
  }
  if (auto why = chosenPhotoProblem(pathUtf8, size)) return problem(*why);
  std::ifstream in(path, std::ios::binary);
  std::string data;
  std::optional<std::int64_t> read;
  if (in) {
    // Never more than one byte past the limit, whatever the file grew to.
    data.resize(static_cast<std::size_t>(kMaxChosenPhotoBytes) + 1);
    // A file shorter than the buffer leaves the stream in a failed state, so gcount, not the
    // stream, tells how much arrived.
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(in.gcount()));
    read = static_cast<std::int64_t>(data.size());
  }
  // A file that did not open counts as 0 bytes and is refused as unreadable; an empty optional
  // would skip this second check.
  if (auto why = chosenPhotoProblem(pathUtf8, size, read.value_or(0))) return problem(*why);
  return ChosenPhoto{*type, std::move(data)};
}

std::optional<ChosenPhoto> choosePhoto(wxWindow* parent, a11y::Announcer& announcer) {
  wxFileDialog dialog(parent, "Choose a photo", wxString(), wxString(), wxString::FromUTF8(photoFileFilter()),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  // The GTK dialog reads the path back from its native chooser, which has
  // none for a path set on the dialog before the chooser took it; the
  // dialog's base keeps that one.
  wxString path = dialog.GetPath();
  if (path.empty()) path = dialog.wxFileDialogBase::GetPath();
  auto chosen = readChosenPhoto(path.utf8_string());
  if (!chosen) {
    announcer.announce(chosen.error().message, a11y::Priority::interrupt);
    return std::nullopt;
  }
  return std::move(chosen).value();
}

std::unique_ptr<wxMenu> makePhotoMenu(PhotoMenuOptions const& options) {
  auto menu = std::make_unique<wxMenu>();
  for (auto const& item : photoMenuItems(options.status, options.hasPhoto)) {
    std::function<void()> action;
    switch (item.action) {
      case PhotoAction::change: action = options.onChange; break;
      case PhotoAction::editDescription: action = options.onEditDescription; break;
      case PhotoAction::remove: action = options.onRemove; break;
      case PhotoAction::pausedNotice: action = [] {}; break;
    }
    wxMenuItem* added = kit::appendMenuItem(*menu, wxString::FromUTF8(item.label), std::move(action));
    if (!item.enabled) added->Enable(false);
  }
  return menu;
}

void popupPhotoMenu(wxWindow* window, PhotoMenuOptions const& options) {
  // PopupMenu returns once the menu is closed and does not take ownership, so a local owner is
  // enough.
  auto menu = makePhotoMenu(options);
  window->PopupMenu(menu.get());
}

std::optional<std::string> askPhotoDescription(wxWindow* parent, wxString const& message, std::string const& current) {
  wxTextEntryDialog dialog(parent, message, "Photo description", wxString::FromUTF8(current),
                           wxOK | wxCANCEL | wxCENTRE);
  dialog.SetMaxLength(200);
  kit::exposeTextEntry(dialog, "Photo description");
  dialog.CentreOnParent();
  // Cancelling gives nothing, while clearing the text gives an empty string, so callers can tell
  // the two apart.
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return trimDescription(dialog.GetValue().utf8_string());
}

}  // namespace talvoro::ui
