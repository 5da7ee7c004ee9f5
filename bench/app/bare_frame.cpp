// A bare wxWidgets GTK frame built in the same tree and installed the same
// way as the program: the anchor its start-up and memory are measured
// beside. It shows one frame of the main window's size and runs until it is
// ended.
#include <wx/app.h>
#include <wx/frame.h>

namespace {

class BareFrameApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare frame");
    frame->SetSize(wxSize(1150, 780));
    frame->Show();
    return true;
  }
};

}  // namespace

wxIMPLEMENT_APP(BareFrameApp);
