/*
 * Turns announcement texts into calls on one speech back end, picked by name or automatically. The
 * constructor makes the library context and a first automatic choice. From then on announce()
 * renews an aged automatic choice, shortens the text and tries once more after a failed output.
 * News from the library travels through the poster to lookAgain(), which ends in the same
 * selection. A fall back to silence is remembered in a flag until a callback is there to hear of
 * it.
 */
#include "a11y/announcer.h"

#include <spdlog/spdlog.h>

#include "base/utf8.h"

namespace talvoro::a11y {
namespace {

// Automatic mode looks for a better back end again after this long, so a
// screen reader started after the program is used from then on.
constexpr std::chrono::nanoseconds kReselectAfter = std::chrono::seconds(5);

std::string nameOf(speech::Backend const* backend) {
  if (backend == nullptr) return {};
  char const* name = backend->name();
  return name != nullptr ? std::string(name) : std::string();
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string_view spokenPart(std::string_view text, std::size_t limit) {
  if (utf8Characters(text) <= limit) return text;
  // The byte where character number `limit` (from 0) starts.
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size(); ++end) {
    // Only bytes that start a character count, since UTF-8 continuation bytes have the form
    // 10xxxxxx. With "éa" and limit 1, the two bytes of "é" count once and the loop stops at byte
    // 2.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == limit) break;
  }
  std::string_view cut = utf8Prefix(text, end);
  // After the last whole word, unless that loses more than half.
  std::size_t const space = cut.find_last_of(" \t\n\r");
  bool const atWord = isSpace(text[cut.size()]);
  // With limit 8, "hello world" is first cut to "hello wo"; the space at 5 keeps 5 characters, at
  // least 4, so "hello" is left. In "ab cdefghijk" the space would keep only 2, so the result is
  // "ab cdefg".
  if (!atWord && space != std::string_view::npos && utf8Characters(cut.substr(0, space)) >= limit / 2) {
    cut = cut.substr(0, space);
  }
  while (!cut.empty() && isSpace(cut.back())) cut.remove_suffix(1);
  return cut;
}

PrismAnnouncer::PrismAnnouncer()
    : PrismAnnouncer(speech::systemLibrary(), [] { return std::chrono::steady_clock::now(); }) {}

PrismAnnouncer::PrismAnnouncer(speech::Library& library, Clock clock) : now(std::move(clock)) {
  context = library.init();
  if (!context) {
    spdlog::error("prism: init failed, announcements are disabled");
    return;
  }
  // No callback can be registered yet, so a fall back to silence here is only noted in speechOff;
  // whenSpeechOff() delivers it later.
  selectBackend({});
}

PrismAnnouncer::~PrismAnnouncer() {
  // Cancelled first, so that a task already posted sees it and leaves this object alone. The back
  // end then goes before the context it was acquired from.
  news.cancel();
  releaseBackend();
  context.reset();
}

void PrismAnnouncer::releaseBackend() { backend.reset(); }

bool PrismAnnouncer::selectBackend(std::string const& name) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (!context) return false;
  releaseBackend();
  // announce() passes `requested` itself as the name, so it must not be cleared or moved from in
  // this method.
  requested = name;
  if (!name.empty()) {
    speech::BackendId const id = context->registryId(name.c_str());
    if (context->registryExists(id)) {
      backend = context->registryAcquire(id);
      if (backend) {
        int const status = backend->initialize();
        if (status != speech::kOk && status != speech::kAlreadyStarted) {
          spdlog::warn("prism: backend {} did not start ({})", name, status);
          releaseBackend();
        }
      }
    }
  } else {
    backend = context->registryAcquireBest();
    // The silent back end is the last resort of automatic selection.
    if (backend && nameOf(backend.get()) == "silent") {
      speechOff = true;
      tellSpeechOff();
    }
  }
  // Stamped on failure too: with no back end found, announce() searches again only after the wait,
  // not at every text.
  selectedAt = now();
  std::string const using_ = backend ? nameOf(backend.get()) : std::string("no backend");
  if (using_ != current) spdlog::info("prism: using {}", using_);
  current = using_;
  return static_cast<bool>(backend);
}

void PrismAnnouncer::announce(std::string const& text, Priority priority) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (text.empty()) return;
  last = text;
  if (requested.empty() && now() - selectedAt > kReselectAfter) selectBackend({});
  if (!backend) return;
  bool const interrupt = priority == Priority::interrupt;
  // Copied because output() takes a C string, and a view that was cut short has no terminator at
  // its end.
  std::string const spoken(spokenPart(text));
  int const status = backend->output(spoken.c_str(), interrupt);
  if (status == speech::kOk) return;
  spdlog::warn("prism: output failed on {} ({}), reselecting", nameOf(backend.get()), status);
  if (selectBackend(requested)) backend->output(spoken.c_str(), interrupt);
}

void PrismAnnouncer::stop() {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (backend) backend->stop();
}

std::string PrismAnnouncer::backendName() const { return nameOf(backend.get()); }

std::vector<std::string> PrismAnnouncer::availableBackends() const {
  std::vector<std::string> names;
  if (!context) return names;
  std::size_t const count = context->registryCount();
  for (std::size_t i = 0; i < count; ++i) {
    if (char const* name = context->registryName(context->registryIdAt(i))) names.emplace_back(name);
  }
  return names;
}

std::string PrismAnnouncer::lastAnnouncement() const { return last; }

void PrismAnnouncer::whenSpeechOff(std::function<void()> told) {
  if (speechOffTold) return;
  onSpeechOff = std::move(told);
  tellSpeechOff();
}

void PrismAnnouncer::takeNewsThrough(Poster post) {
  if (!context) return;
  CancelToken const live = news.renew();
  context->whenChanged([post = std::move(post), live, this] {
    post([live, this] {
      if (!live.cancelled()) lookAgain();
    });
  });
}

void PrismAnnouncer::connectSpeech() {
  if (context) context->connectNow();
}

// Automatic selection at once: a speech service that went down is replaced
// by the silent back end (and the user told), one that came back is used.
void PrismAnnouncer::lookAgain() {
  if (requested.empty()) selectBackend({});
}

void PrismAnnouncer::tellSpeechOff() {
  if (!speechOff || speechOffTold || !onSpeechOff) return;
  // Flag and callback are settled before the call, so a `told` that announces something, and so
  // selects again, is not run twice.
  speechOffTold = true;
  auto told = std::move(onSpeechOff);
  onSpeechOff = nullptr;
  told();
}

}  // namespace talvoro::a11y
