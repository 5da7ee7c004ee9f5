// Speaks texts through the user's screen reader or speech back end.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/sequence_checker.h"
#include "base/cancel.h"
#include "platform/speech/speech.h"

namespace talvoro::a11y {

enum class Priority : int {
  normal = 0,     // may be queued after what is being spoken
  interrupt = 1,  // stops what is being spoken and speaks at once
};

// About half a minute of speech: past it a listener loses the thread, and a
// long text (a whole message) would hold every later announcement back.
inline constexpr std::size_t kSpokenCharacters = 500;

// The part of an announcement handed to speech: the text itself up to
// `limit` characters, else its start cut after the last whole word (or,
// without a space in the second half, after the last whole character). The
// full text stays on screen.
std::string_view spokenPart(std::string_view text, std::size_t limit = kSpokenCharacters);

class Announcer {
 public:
  virtual ~Announcer() = default;
  virtual void announce(std::string const& text, Priority priority) = 0;
  virtual void stop() = 0;
  virtual std::string backendName() const = 0;
  virtual std::vector<std::string> availableBackends() const = 0;
  virtual bool selectBackend(std::string const& name) = 0;
  virtual std::string lastAnnouncement() const = 0;
};

class PrismAnnouncer : public Announcer {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  PrismAnnouncer();
  // For tests: another speech library and clock.
  PrismAnnouncer(speech::Library& library, Clock clock);
  ~PrismAnnouncer() override;
  PrismAnnouncer(PrismAnnouncer const&) = delete;
  PrismAnnouncer& operator=(PrismAnnouncer const&) = delete;

  void announce(std::string const& text, Priority priority) override;
  void stop() override;
  std::string backendName() const override;
  std::vector<std::string> availableBackends() const override;
  bool selectBackend(std::string const& name) override;
  std::string lastAnnouncement() const override;

  // Runs `told` once, the first time automatic selection finds no speech
  // service to start and falls back to the silent back end (at once when
  // that has already happened).
  void whenSpeechOff(std::function<void()> told);

  // Where news from the speech library's own threads (speech-dispatcher
  // went down or came back) is handed to this announcer's thread: `post`
  // runs a task there later. Without it that news is found at the next
  // announcement.
  using Poster = std::function<void(std::function<void()>)>;
  void takeNewsThrough(Poster post);

  // Speech connects now, in the background, rather than at the first text
  // (a program's start-up, so that the daemon is found or started while the
  // window is made); what is said meanwhile waits.
  void connectSpeech();

 private:
  void releaseBackend();
  void tellSpeechOff();
  void lookAgain();

  Clock now;
  std::unique_ptr<speech::Context> context;
  std::unique_ptr<speech::Backend> backend;
  std::string requested;
  std::string current;
  std::string last;
  std::chrono::steady_clock::time_point selectedAt{};
  bool speechOff = false;
  bool speechOffTold = false;
  std::function<void()> onSpeechOff;
  CancelScope news;
  // Announcements come from the GUI thread only.
  TALVORO_SEQUENCE_CHECKER(sequence);
};

}  // namespace talvoro::a11y
