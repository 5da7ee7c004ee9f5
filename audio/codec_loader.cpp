// The decoders in the program: each call opens the codec module the first
// time. Without the module a source does not open and a sound does not
// decode, each with a sentence saying so.
#include <string>

#include "audio/codec_module.h"
#include "base/module.h"

namespace talvoro::audio {
namespace {

CodecModule const* codecs() {
  static CodecModule const* const module =
      moduleTable<CodecModule>("libtalvoro_audio_codecs.so", TALVORO_CODEC_MODULE, kCodecModuleEntry);
  return module;
}

// Stands for a decoder when the module is missing: it never opens.
class MissingDecoder : public StreamDecoder {
 public:
  bool open(std::string const&, std::string& error) override {
    error = "Couldn't open the audio: the program's audio decoders are missing.";
    return false;
  }
  std::size_t read(float*, std::size_t) override { return 0; }
  bool seek(double) override { return false; }
  double duration() const override { return 0; }
  std::uint32_t sampleRate() const override { return 0; }
  std::uint32_t channels() const override { return 0; }
  bool failed() const override { return true; }
};

}  // namespace

std::unique_ptr<StreamDecoder> makePlatformDecoder(NetworkOptions const& network) {
  if (auto const* module = codecs()) return module->makePlatformDecoder(network);
  return std::make_unique<MissingDecoder>();
}

std::unique_ptr<StreamDecoder> makeOpusFileDecoder() {
  if (auto const* module = codecs()) return module->makeOpusFileDecoder();
  return std::make_unique<MissingDecoder>();
}

Result<DecodedSound> decodeSound(std::span<unsigned char const> bytes, std::uint32_t sampleRate,
                                 std::uint32_t channels) {
  if (auto const* module = codecs()) return module->decodeSound(bytes, sampleRate, channels);
  return Error{0, "decode", "the audio decoders are missing", ""};
}

}  // namespace talvoro::audio
