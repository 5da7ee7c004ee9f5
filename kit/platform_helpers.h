// Accessibility, key and platform helpers of the toolkit.
#pragma once

#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kit {

// From the first call on, the menu item the keyboard is on says it is
// focused, as the focus event about it does, so a screen reader reading it
// for the first time (the first F10 of a session) does not drop that event.
void reportMenuFocus();

// From the first call on, a top-level window that comes on the screen tells a
// screen reader it is showing. The toolkit says so for a dialog but not for
// a frame, so a reader that met the main window as it opened kept it as not
// showing and dropped the focus events inside it while it knew it as the
// active window: the first F10 of a session was silent.
void reportWindowsShown();

// From the first call on, a list's cell without header cells tells a screen
// reader so with an empty list, instead of an answer the accessibility
// bridge fails on (GLib-CRITICAL g_ptr_array_unref).
void answerEmptyCellHeaders();

// Whether the desktop asks for high contrast (GNOME's a11y "high-contrast"
// setting, when that schema is installed).
bool highContrast();

// Sets the accessible name a screen reader announces for the window; a value
// function, when given, says the control's value in words ("0:25 of 2:31")
// whenever a screen reader reads it, in place of the bare number.
void setAccessibleValue(wxWindow* window, wxString const& name, std::function<wxString()> value);

// A dialog is a plain top-level window to the toolkit here, which a screen
// reader takes for a frame: give it the dialog role.
void exposeAsDialog(wxWindow* dialog);

// The toolkit's text-entry dialog is a plain window with an unnamed box: give
// it the dialog role and name its box by the dialog's message, the way the
// box is labelled on screen.
void exposeTextEntry(wxDialog& dialog, wxString const& boxName);

// GTK names a message box after its icon ("Warning", "Question"), so a screen
// reader would never say the question in its title. From the first call on,
// every message box is named by its title when it appears, and Tab in it goes
// between its buttons only.
void nameMessageBoxesByTitle();

// The accessible name of a window as a screen reader reads it.
wxString accessibleName(wxWindow* window);

// The text as the window's tool tip and as the accessible description a
// screen reader reads after its name.
void setAccessibleDescription(wxWindow* window, wxString const& text);

// Ties a control to the text shown as its label: the control is named by
// that text and labelled by it, and the text is the label for it (ATK's
// labelled-by and label-for), replacing whatever labelled either before.
void labelWith(wxWindow* control, wxWindow* label);

// Ties a control to the help shown as `help`: `text` is the control's
// description (as with setAccessibleDescription) and the help describes it
// (ATK's described-by and description-for).
void describeWith(wxWindow* control, wxWindow* help, wxString const& text);

// A group box is named by its own caption and labelled by it.
void labelGroup(wxStaticBox* box);

// The keyboard focus comes into the box leaving its text unselected. GTK
// selects the whole text of a single-line box as the focus comes in, and a
// screen reader saying that selection ("1.25 selected") cuts off the box's
// name it was saying for the focus.
void focusWithoutSelecting(wxTextCtrl* box);
void notifyValueChanged(wxWindow* window);
void setPictureSize(wxDataViewColumn* column, int size);
void growToFit(wxWindow* window);
bool isHelpKey(wxKeyEvent const& event);
bool isRefreshKey(wxKeyEvent const& event);
std::string resourcesDir();

// How a program started without waiting for it is watched until it ends.
struct StartWatch {
  // A failure status within this time of the start counts as the program
  // failing to start; later its end is only reaped.
  std::chrono::steady_clock::duration window = std::chrono::seconds(3);
  // Hands a task to the GUI thread; called on the watching thread.
  std::function<void(std::function<void()>)> post;
  // Handed to `post` when the program failed to start.
  std::function<void()> failed;
};

// Starts `argv` (the program looked up on PATH, never through a shell) in a
// session of its own and returns at once: false when it cannot be started.
// A thread of its own waits for its end, however late, so it is reaped.
bool startWatched(std::vector<std::string> const& argv, StartWatch watch);

// Opens the address in the desktop's default browser through xdg-open,
// started directly with the address as its one argument, and returns at
// once: false when it cannot be started. xdg-open normally hands the
// address on and ends within moments, its status telling whether a browser
// took it; when that status is a failure, `failed` runs later on the GUI
// thread. Where xdg-open runs the browser itself it stays, and is reaped
// whenever it ends.
bool launchBrowser(std::string const& address, std::function<void()> failed = {});

// Every text of the program is UTF-8, and the toolkit turns a plain char
// string into text with the C library's character set: under the C or POSIX
// locale, or any other that is not UTF-8, "Actions…" would turn into nothing.
// Makes the character set UTF-8 (the rest of the locale stays), so no literal
// anywhere depends on the call site. Call once at start, before other threads
// exist. False when no UTF-8 character set could be had.
bool useUtf8Characters();

// Ends a native dialog's modal run (a message box) as if Cancel was pressed;
// nothing when it is not showing.
void cancelNativeDialog(wxWindow& dialog);

}  // namespace kit
