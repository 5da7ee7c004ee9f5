/*
 * Turns WebP bytes into RGBA pixels through libwebp. The cheap checks come first, signature, then
 * header, then pixel count, so that memory for the pixels is taken only for a picture within the
 * limit.
 */
#include "platform/webp/webp.h"

#include <cstring>

#include <webp/decode.h>

namespace talvoro::webp {
namespace {

Error failure(char const* message) { return Error{0, "webp", message, {}}; }

}  // namespace

bool looksLikeWebP(std::string_view bytes) {
  return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

Result<Image> decode(std::string_view bytes, std::int64_t maxPixels) {
  if (!looksLikeWebP(bytes)) return failure("not a WebP picture");
  auto const* data = reinterpret_cast<std::uint8_t const*>(bytes.data());
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK || features.width <= 0 ||
      features.height <= 0)
    return failure("damaged WebP picture");
  // By default 4096 by 4096 still passes and 4097 by 4096 is refused. The product is taken in 64
  // bits.
  if (static_cast<std::int64_t>(features.width) * features.height > maxPixels)
    return failure("WebP picture too large");

  Image image;
  image.width = features.width;
  image.height = features.height;
  image.hasAlpha = features.has_alpha != 0;
  // Rows are packed without padding: a picture 10 wide and 5 high has a stride of 40 and 200 bytes
  // in all.
  std::size_t const stride = static_cast<std::size_t>(image.width) * 4;
  image.rgba.resize(stride * static_cast<std::size_t>(image.height));
  // Decodes the whole picture or fails: a truncated file gives no picture.
  if (!WebPDecodeRGBAInto(data, bytes.size(), image.rgba.data(), image.rgba.size(), static_cast<int>(stride)))
    return failure("damaged WebP picture");
  return image;
}

}  // namespace talvoro::webp
