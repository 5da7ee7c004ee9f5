// A remote track's streams, and the hand-over of its play-out: a stream
// that reads its track alone plays the track out on its own thread (the
// link's Playout, transport.h); once a second stream reads it, the link
// plays it out and hands each stream its frames.
#include <utility>

#include "platform/liveroom/room_core.h"

namespace talvoro::liveroom {

struct AudioStream::Shared final : detail::PlayoutWaiter {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<AudioFrame> frames;
  std::size_t capacity = 10;
  int channels = 2;
  int sampleRate = 48000;
  bool closed = false;
  bool ended = false;
  std::uint64_t dropped = 0;
  std::weak_ptr<detail::RemoteTrackFeed> feed;
  // The track's play-out while this stream reads it alone; kicks counts the
  // frames heard sooner than the reader waited for.
  std::shared_ptr<detail::Playout> playout;
  std::uint64_t kicks = 0;

  void kick() override {
    {
      std::lock_guard guard(lock);
      ++kicks;
    }
    changed.notify_all();
  }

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

std::shared_ptr<AudioStream> AudioStream::fromTrack(std::shared_ptr<Track> const& track, AudioStreamOptions options) {
  auto remote = std::dynamic_pointer_cast<RemoteAudioTrack>(track);
  if (!remote || options.capacity <= 0) return nullptr;
  auto shared = std::make_shared<Shared>();
  shared->capacity = static_cast<std::size_t>(options.capacity);
  shared->channels = options.numChannels;
  shared->sampleRate = options.sampleRate;
  shared->feed = remote->feed;
  remote->feed->attach(shared);
  return std::make_shared<AudioStream>(std::move(shared));
}

AudioStream::~AudioStream() { close(); }

bool AudioStream::read(AudioFrameEvent& out) {
  std::unique_lock guard(shared->lock);
  auto const ready = [&] { return shared->closed || shared->ended || !shared->frames.empty(); };
  while (!ready()) {
    auto const playout = shared->playout;
    if (!playout) {
      shared->changed.wait(guard, ready);
      break;
    }
    // Reading the track alone: this thread plays it out when a frame is
    // due, so that the frame wakes it alone.
    std::uint64_t const kicks = shared->kicks;
    guard.unlock();
    auto const due = playout->park(shared);
    guard.lock();
    auto const woken = [&] { return ready() || shared->kicks != kicks || shared->playout != playout; };
    if (due) playout->waitUntil(guard, shared->changed, *due, woken);
    else shared->changed.wait(guard, woken);
    if (shared->playout != playout) {
      // Closed, or another stream came while this one looked (its own look
      // may have come after the hand-back): the link plays the track out.
      guard.unlock();
      playout->release();
      guard.lock();
      continue;
    }
    if (woken()) continue;
    auto const feed = shared->feed.lock();
    guard.unlock();
    auto played = playout->play();
    if (feed)
      for (auto& frame : played) feed->deliver(std::move(frame));
    guard.lock();
  }
  if (shared->closed || shared->frames.empty()) return false;
  out.frame = std::move(shared->frames.front());
  shared->frames.pop_front();
  return true;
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
  // which hands each stream its frames.
  std::vector<std::shared_ptr<AudioStream::Shared>> revoked;
  std::shared_ptr<Playout> released;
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
        if (other->playout) {
          other->playout.reset();
          revoked.push_back(std::move(other));
        }
      }
    streams.push_back(stream);
    if (alone && playout) {
      std::lock_guard inner(stream->lock);
      stream->playout = playout;
    }
    if (!revoked.empty()) released = playout;
  }
  for (auto const& other : revoked) other->changed.notify_all();
  if (released) released->release();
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
