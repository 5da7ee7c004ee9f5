// A remote track's streams. The one stream that pulls a track it reads
// alone plays the track out itself through the link's Playout (transport.h);
// every other stream is handed the frames the link plays out.
#include <algorithm>
#include <utility>

#include "platform/liveroom/room_core.h"
#include "platform/liveroom/wire.h"

namespace talvoro::liveroom {

struct AudioStream::Shared {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<AudioFrame> frames;
  std::size_t capacity = 10;
  int channels = 2;
  int sampleRate = 48000;
  bool closed = false;
  bool ended = false;
  std::uint64_t dropped = 0;
  // The track's play-out while this stream reads it alone, and where a
  // pull decodes into (made with the stream: a pull allocates nothing).
  std::shared_ptr<detail::Playout> playout;
  std::vector<std::int16_t> decoded;
  bool pulled = false;  // pulled at least once

  void push(AudioFrame frame) {
    AudioFrame shaped;
    if (frame.sampleRate != sampleRate || frame.samplesPerChannel <= 0) return;
    if (frame.numChannels == channels) {
      shaped = std::move(frame);
    } else if (frame.numChannels == 1 && channels == 2) {
      shaped = AudioFrame({}, sampleRate, 2, frame.samplesPerChannel);
      shaped.data.reserve(frame.data.size() * 2);
      for (auto sample : frame.data) shaped.data.insert(shaped.data.end(), {sample, sample});
    } else {
      return;
    }
    {
      std::lock_guard guard(lock);
      if (closed || ended) return;
      while (frames.size() >= capacity) {
        frames.pop_front();
        ++dropped;
      }
      frames.push_back(std::move(shaped));
    }
    changed.notify_all();
  }

  void end() {
    {
      std::lock_guard guard(lock);
      ended = true;
    }
    changed.notify_all();
  }
};

namespace {

constexpr std::size_t kDecodedFrames = 8;  // 10 ms frames a pull decodes at most
constexpr std::size_t kKeptAtFirstPull = 2;

// `frames` frames of interleaved `from`-channel samples as floats of `to`
// channels (one: both sides' mean) at `out`.
void toFloat(std::int16_t const* in, std::size_t frames, int from, int to, float* out) {
  constexpr float kScale = 1.0f / 32768.0f;
  if (from == to) {
    for (std::size_t i = 0; i < frames * static_cast<std::size_t>(to); ++i) out[i] = static_cast<float>(in[i]) * kScale;
    return;
  }
  for (std::size_t f = 0; f < frames; ++f) {
    float const left = static_cast<float>(in[f * static_cast<std::size_t>(from)]) * kScale;
    float const right = from > 1 ? static_cast<float>(in[f * static_cast<std::size_t>(from) + 1]) * kScale : left;
    if (to == 1) out[f] = (left + right) / 2.0f;
    else out[2 * f] = left, out[2 * f + 1] = right;
  }
}

}  // namespace

std::shared_ptr<AudioStream> AudioStream::fromTrack(std::shared_ptr<Track> const& track, AudioStreamOptions options) {
  auto remote = std::dynamic_pointer_cast<RemoteAudioTrack>(track);
  if (!remote || options.capacity <= 0 || (options.numChannels != 1 && options.numChannels != 2)) return nullptr;
  auto shared = std::make_shared<Shared>();
  shared->capacity = static_cast<std::size_t>(options.capacity);
  shared->channels = options.numChannels;
  shared->sampleRate = options.sampleRate;
  shared->decoded.resize(kDecodedFrames * wire::kFrameSamples * wire::kChannels);
  remote->feed->attach(shared);
  return std::make_shared<AudioStream>(std::move(shared));
}

AudioStream::~AudioStream() { close(); }

bool AudioStream::read(AudioFrameEvent& out) {
  std::unique_lock guard(shared->lock);
  shared->changed.wait(guard, [&] { return shared->closed || shared->ended || !shared->frames.empty(); });
  if (shared->closed || shared->frames.empty()) return false;
  out.frame = std::move(shared->frames.front());
  shared->frames.pop_front();
  return true;
}

std::size_t AudioStream::pull(float* out, std::size_t capacity) {
  auto& s = *shared;
  std::size_t written = 0;
  std::lock_guard guard(s.lock);
  if (s.closed) return 0;
  // What the link hands every stream comes first; of what it played out
  // before the first pull only the newest frames, lest they delay the rest.
  auto const channels = static_cast<std::size_t>(s.channels);
  if (s.playout && !std::exchange(s.pulled, true))
    while (s.frames.size() > kKeptAtFirstPull) s.frames.pop_front();
  while (!s.frames.empty()) {
    auto const& frame = s.frames.front();
    auto const frames = static_cast<std::size_t>(frame.samplesPerChannel);
    if (frame.data.size() < frames * channels) {
      s.frames.pop_front();
      continue;
    }
    if (capacity - written < frames) return written;
    toFloat(frame.data.data(), frames, s.channels, s.channels, out + written * channels);
    written += frames;
    s.frames.pop_front();
  }
  if (!s.playout || s.ended || s.sampleRate != wire::kSampleRate) return written;
  while (capacity - written >= static_cast<std::size_t>(wire::kFrameSamples)) {
    auto const room = std::min(capacity - written, kDecodedFrames * wire::kFrameSamples);
    auto const played = s.playout->pull(s.decoded.data(), room);
    if (played == 0) break;
    toFloat(s.decoded.data(), played, wire::kChannels, s.channels, out + written * channels);
    written += played;
    if (played < room - room % wire::kFrameSamples) break;
  }
  return written;
}

void AudioStream::close() {
  std::shared_ptr<detail::Playout> playout;
  {
    std::lock_guard guard(shared->lock);
    shared->closed = true;
    shared->frames.clear();
    playout = std::exchange(shared->playout, nullptr);
  }
  shared->changed.notify_all();
  if (playout) playout->release();
}

std::uint64_t AudioStream::dropped() const {
  std::lock_guard guard(shared->lock);
  return shared->dropped;
}

namespace detail {

void RemoteTrackFeed::setPlayout(std::shared_ptr<Playout> value) {
  std::lock_guard guard(lock);
  playout = std::move(value);
}

void RemoteTrackFeed::attach(std::shared_ptr<AudioStream::Shared> const& stream) {
  // Read by more than one open stream, the track is played out by the link,
  // which hands each stream its frames: a pull would take them from the
  // others.
  bool revoked = false;
  {
    std::lock_guard guard(lock);
    if (ended) return stream->end();
    std::erase_if(streams, [](auto const& weak) { return weak.expired(); });
    bool alone = true;
    for (auto const& weak : streams)
      if (auto other = weak.lock()) {
        std::lock_guard inner(other->lock);
        if (other->closed) continue;
        alone = false;
        revoked = std::exchange(other->playout, nullptr) != nullptr || revoked;
      }
    streams.push_back(stream);
    if (alone && playout) {
      std::lock_guard inner(stream->lock);
      stream->playout = playout;
    }
  }
  if (revoked && playout) playout->release();
}

void RemoteTrackFeed::deliver(AudioFrame frame) {
  std::vector<std::shared_ptr<AudioStream::Shared>> readers;
  {
    std::lock_guard guard(lock);
    std::erase_if(streams, [](auto const& weak) { return weak.expired(); });
    readers.reserve(streams.size());
    for (auto const& weak : streams)
      if (auto stream = weak.lock()) readers.push_back(std::move(stream));
  }
  // Each reader but the last gets a copy; the last the frame itself.
  for (std::size_t i = 0; i < readers.size(); ++i)
    readers[i]->push(i + 1 == readers.size() ? std::move(frame) : frame);
}

void RemoteTrackFeed::end() {
  std::vector<std::weak_ptr<AudioStream::Shared>> readers;
  {
    std::lock_guard guard(lock);
    ended = true;
    readers.swap(streams);
  }
  for (auto const& weak : readers)
    if (auto stream = weak.lock()) stream->end();
}

}  // namespace detail

}  // namespace talvoro::liveroom
