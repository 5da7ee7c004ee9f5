// The GUI toolkit's image handler for WebP (loading only), built on
// platform/webp. Install it once at start, before any image is loaded.
#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

namespace talvoro::webp {

// The toolkit has no bitmap type for WebP; this value is unused by it.
inline constexpr wxBitmapType kBitmapType = static_cast<wxBitmapType>(wxBITMAP_TYPE_ANY - 1);

class WxHandler : public wxImageHandler {
 public:
  WxHandler();

  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose = true, int index = -1) override;
  bool SaveFile(wxImage* image, wxOutputStream& stream, bool verbose = true) override;

 protected:
  bool DoCanRead(wxInputStream& stream) override;

 private:
  wxDECLARE_DYNAMIC_CLASS(WxHandler);
};

// Adds the handler to the toolkit unless one for WebP is already there.
void installWxHandler();

}  // namespace talvoro::webp
