// Changes the speed of interleaved float audio without changing its pitch.
// At exactly 1.0 samples pass untouched. Used by one thread.
#pragma once

#include <cstddef>
#include <vector>

struct sonicStreamStruct;

namespace talvoro::audio {

class SpeedStretch {
 public:
  SpeedStretch(int sampleRate, int channels, float speed);
  ~SpeedStretch();
  SpeedStretch(SpeedStretch const&) = delete;
  SpeedStretch& operator=(SpeedStretch const&) = delete;

  // Drops what the stretcher held and continues at `speed`.
  void reset(float speed);
  // Appends the stretched frames of `in` that are ready to `out`.
  void process(float const* in, std::size_t frames, std::vector<float>& out);
  // At the end of the input: appends everything still held.
  void finish(std::vector<float>& out);
  // Appends what is ready without flushing.
  void drain(std::vector<float>& out);
  void close();

 private:
  void collect(std::vector<float>& out);

  int sampleRate;
  int channels;
  sonicStreamStruct* stream = nullptr;
};

}  // namespace talvoro::audio
