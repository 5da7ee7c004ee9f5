// Local Ogg Opus recordings through opusfile, always as 48 kHz stereo float.
#include <opusfile.h>

#include <cstdio>
#include <sys/types.h>

#include "audio/stream_decoder.h"

namespace talvoro::audio {
namespace {

// fread returns 0 both at the end of the file and on an error, so ferror tells them apart: 0 means
// the end to opusfile, a negative value a failure. Bytes read before an error are still handed
// over.
int readCallback(void* stream, unsigned char* ptr, int count) {
  auto* file = static_cast<FILE*>(stream);
  std::size_t const got = std::fread(ptr, 1, static_cast<std::size_t>(count), file);
  if (got == 0 && std::ferror(file)) return -1;
  return static_cast<int>(got);
}

// opusfile expects 0 on success, which is what fseeko returns, and whence uses the same SEEK_
// values.
int seekCallback(void* stream, opus_int64 offset, int whence) {
  return fseeko(static_cast<FILE*>(stream), static_cast<off_t>(offset), whence);
}

opus_int64 tellCallback(void* stream) { return ftello(static_cast<FILE*>(stream)); }

int closeCallback(void* stream) { return std::fclose(static_cast<FILE*>(stream)); }

class OpusFileDecoder final : public StreamDecoder {
 public:
  ~OpusFileDecoder() override {
    if (file) op_free(file);  // closes the C stream through closeCallback
  }

  bool open(std::string const& source, std::string& error) override {
    FILE* stream = std::fopen(source.c_str(), "rb");
    if (!stream) {
      error = "Couldn't open the recording";
      failure = true;
      return false;
    }
    OpusFileCallbacks callbacks{&readCallback, &seekCallback, &tellCallback, &closeCallback};
    int status = 0;
    // From here on a successful handle owns the C stream, and op_free closes it.
    file = op_open_callbacks(stream, &callbacks, nullptr, 0, &status);
    if (!file) {
      // A failed open leaves the stream with the caller, so it has to be closed here.
      std::fclose(stream);
      error = "The recording can't be read";
      failure = true;
      return false;
    }
    // Link -1 asks for the whole file. 1,440,000 samples give 30 seconds; an error, such as for an
    // unseekable stream, is negative and leaves the length at 0.
    ogg_int64_t const total = op_pcm_total(file, -1);
    length = total > 0 ? static_cast<double>(total) / 48000.0 : 0.0;
    return true;
  }

  std::size_t read(float* out, std::size_t frames) override {
    if (!file || failure) return 0;
    std::size_t done = 0;
    while (done < frames) {
      // opusfile takes the room in floats but returns frames per channel: 1000 frames left ask for
      // 2000 floats. The cap keeps the cast to int in range, and the loop makes up for short
      // reads.
      std::size_t const wanted = std::min<std::size_t>((frames - done) * 2, 1 << 20);
      int const got = op_read_float_stereo(file, out + done * 2, static_cast<int>(wanted));
      // A hole is a gap in the data, not the end; the next call carries on after it.
      if (got == OP_HOLE) continue;
      if (got == 0) break;
      if (got < 0) {
        // Frames decoded before the error are still returned; later reads give 0.
        failure = true;
        break;
      }
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  bool seek(double seconds) override {
    if (!file) return false;
    return op_pcm_seek(file, static_cast<ogg_int64_t>(seconds * 48000.0)) == 0;
  }

  double duration() const override { return length; }
  std::uint32_t sampleRate() const override { return 48000; }
  std::uint32_t channels() const override { return 2; }
  bool failed() const override { return failure; }

 private:
  OggOpusFile* file = nullptr;
  double length = 0;
  bool failure = false;
};

}  // namespace

std::unique_ptr<StreamDecoder> makeOpusFileDecoder() { return std::make_unique<OpusFileDecoder>(); }

}  // namespace talvoro::audio
