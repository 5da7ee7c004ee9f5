/*
 * Lets wxImage load WebP by reading the stream into memory, decoding it with decode() and
 * splitting the RGBA result into the separate colour and opacity buffers that wxImage wants.
 * Saving always fails.
 */
#include "platform/webp/wx_handler.h"

#include <wx/log.h>
#include <wx/stream.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/webp/webp.h"

namespace talvoro::webp {

wxIMPLEMENT_DYNAMIC_CLASS(WxHandler, wxImageHandler);

WxHandler::WxHandler() {
  m_name = "WebP file";
  m_extension = "webp";
  m_type = kBitmapType;
  m_mime = "image/webp";
}

bool WxHandler::DoCanRead(wxInputStream& stream) {
  char head[12];
  if (!stream.Read(head, sizeof head) || stream.LastRead() != sizeof head) return false;
  return looksLikeWebP(std::string_view(head, sizeof head));
}

bool WxHandler::LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int) {
  std::string bytes;
  char chunk[16384];
  while (true) {
    // One read may bring less than a full chunk, so only a read of nothing ends the loop.
    stream.Read(chunk, sizeof chunk);
    std::size_t const got = stream.LastRead();
    if (got == 0) break;
    bytes.append(chunk, got);
  }
  auto decoded = decode(bytes);
  if (!decoded) {
    if (verbose) wxLogError("WebP: %s", decoded.error().message);
    return false;
  }
  Image const& picture = decoded.value();
  std::size_t const count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  // wxImage takes ownership of malloc'd buffers.
  auto* rgb = static_cast<unsigned char*>(std::malloc(count * 3));
  auto* alpha = picture.hasAlpha ? static_cast<unsigned char*>(std::malloc(count)) : nullptr;
  // Either allocation may have failed alone; free() accepts null, so both can be released here.
  if (!rgb || (picture.hasAlpha && !alpha)) {
    std::free(rgb);
    std::free(alpha);
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Pixel 2, for instance, has its colours copied from bytes 8 to 10 to bytes 6 to 8, and its
    // opacity from byte 11 to alpha[2].
    std::memcpy(rgb + i * 3, picture.rgba.data() + i * 4, 3);
    if (alpha) alpha[i] = picture.rgba[i * 4 + 3];
  }
  // The old picture is dropped only now, so a failed decode leaves the caller's image as it was.
  image->Destroy();
  image->Create(picture.width, picture.height, rgb, false);
  if (alpha) image->SetAlpha(alpha, false);
  return image->IsOk();
}

bool WxHandler::SaveFile(wxImage*, wxOutputStream&, bool verbose) {
  if (verbose) wxLogError("WebP: saving is not supported");
  return false;
}

void installWxHandler() {
  // A second call finds the first handler and adds nothing. wxImage owns the handler it is given
  // and deletes it.
  if (!wxImage::FindHandler(kBitmapType)) wxImage::AddHandler(new WxHandler());
}

}  // namespace talvoro::webp
