// The local service program: the stand-ins for the remote service on
// 127.0.0.1, each server on its own port, until SIGINT or SIGTERM.
//
//   talvoro-localservice [--people] [--api-port N] [--auth-port N] [--realtime-port N]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tools/localservice/local_service.h"
#include "tools/localservice/people.h"
#include "tools/localservice/people_demo.h"
#include "tools/localservice/report_server.h"

namespace {

// A signal handler may portably write little more than a volatile sig_atomic_t. It only raises
// this flag, and the loop in main polls it, so shutdown runs in ordinary code with its
// destructors.
volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) { stopRequested = 1; }

struct Settings {
  bool people = false;
  int apiPort = talvoro::localservice::kDefaultApiPort;
  int authPort = talvoro::localservice::kDefaultAuthPort;
  int realtimePort = talvoro::localservice::kDefaultRealtimePort;
};

// Reads a whole decimal port from 0 to 65535 and leaves `port` untouched on failure. strtol stops
// at the first character it can't use, so "80x" leaves `end` on the x and is refused. An empty
// text needs its own test because `end` then already points at the terminator. A number too big
// for long comes back as the limit of long and fails the range check.
bool readPort(char const* text, int& port) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (!text[0] || *end || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

// Fills `s` from left to right, so a repeated option keeps its last value. A false return can
// leave earlier options already stored, and main then exits without using them.
bool parse(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    std::string const arg = argv[i];
    // A port option in last place has no value, matches no branch that needs one and ends in the
    // final else as a usage error.
    bool const hasValue = i + 1 < argc;
    if (arg == "--people") {
      s.people = true;
    } else if (arg == "--api-port" && hasValue) {
      if (!readPort(argv[++i], s.apiPort)) return false;
    } else if (arg == "--auth-port" && hasValue) {
      if (!readPort(argv[++i], s.authPort)) return false;
    } else if (arg == "--realtime-port" && hasValue) {
      if (!readPort(argv[++i], s.realtimePort)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// The title, area and description of a problem report: its event is the
// envelope's last line.
static void printReport(std::string const& body) {
  // Trailing newlines are skipped before the last line is looked for. With "A\nB\n", `end` is 2
  // and `start` is 1, so the substring begins at 2 with length 1 and gives "B". In a body of one
  // line `start` is npos, and the unsigned subtraction wraps to `end` + 1, the full length.
  auto const end = body.find_last_not_of('\n');
  if (end == std::string::npos) return;
  auto const start = body.rfind('\n', end);
  // With exceptions turned off, malformed JSON gives a discarded value, which the is_object() test
  // below drops.
  auto const event = nlohmann::json::parse(body.substr(start == std::string::npos ? 0 : start + 1, end - start),
                                           nullptr, false);
  if (!event.is_object()) return;
  // The printed fields are fetched as raw JSON with a null default, so one that is absent or not a
  // string prints as empty text.
  auto text = [&](nlohmann::json const& value) { return value.is_string() ? value.get<std::string>() : std::string(); };
  auto const message = event.value("message", nlohmann::json::object());
  auto const tags = event.value("tags", nlohmann::json::object());
  auto const extra = event.value("extra", nlohmann::json::object());
  std::printf("localservice: report \"%s\" (area %s): %s\n", text(message.value("formatted", nlohmann::json())).c_str(),
              text(tags.value("area", nlohmann::json())).c_str(), text(extra.value("description", nlohmann::json())).c_str());
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  Settings settings;
  if (!parse(argc, argv, settings)) {
    std::fprintf(stderr, "usage: %s [--people] [--api-port N] [--auth-port N] [--realtime-port N]\n", argv[0]);
    return 2;
  }
  // Installed before the servers start: a signal during startup sets the flag, and the loop below
  // then ends before its first pass.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  try {
    namespace ls = talvoro::localservice;
    ls::LocalService::Options options;
    options.people = settings.people;
    options.apiPort = settings.apiPort;
    options.authPort = settings.authPort;
    options.realtimePort = settings.realtimePort;
    options.imagesPort = ls::kDefaultImagesPort;
    // Constructing the service also starts its servers. A port that can't be bound throws, and the
    // catch below turns that into exit code 1.
    ls::LocalService service(options);
    std::printf("localservice: API on %s\n", service.api.url().c_str());
    std::printf("localservice: auth on %s\n", service.auth.url().c_str());
    std::printf("localservice: realtime on %s\n", service.realtime.url().c_str());
    std::printf("localservice: media on %s\n", service.media.url().c_str());
    std::printf("localservice: images on %s\n", service.images.url().c_str());
    std::printf("localservice: storage on %s\n", service.storage.url().c_str());
    std::printf("localservice: hangout rooms on %s\n", service.rooms->url().c_str());
    // A person trying the program hears a notification and a message arrive
    // a few seconds after signing in.
    std::unique_ptr<ls::PeopleDemo> demo;
    // Declared after the service, as the report server is, so both are destroyed before the
    // service they run beside.
    if (settings.people) demo = ls::PeopleDemo::attach(service);

    // People mode receives the program's problem reports and prints each.
    std::unique_ptr<ls::ReportServer> reports;
    if (settings.people) {
      reports = std::make_unique<ls::ReportServer>(ls::kDefaultReportPort);
      std::printf("localservice: reports on %s\n", reports->dsn().c_str());
    }

    if (settings.people)
      std::printf("localservice: sign in with any e-mail address and the code %s\n",
                  talvoro::localservice::kPeopleSignInCode);
    std::fflush(stdout);
    // Counts the envelopes already printed. This relies on envelopes() returning the full list in
    // the same order each time, since the loop below resumes at this index.
    std::size_t printed = 0;
    std::string mailed;
    while (!stopRequested) {
      // Sets the polling pace: a stop request, a new link or a report is noticed after about a
      // tenth of a second.
      usleep(100 * 1000);
      // The e-mail a person would get: the link opened in a browser on this
      // machine ends the sign-in through the program's callback server.
      auto const link = settings.people ? service.auth.lastLink() : std::nullopt;
      // `mailed` holds the link printed last, so the same link isn't printed again on each pass. A
      // link without a redirect address is passed over.
      if (link && !link->redirectTo.empty() && link->link != mailed) {
        mailed = link->link;
        std::printf("localservice: sign-in link for %s: %s\n", link->email.c_str(), mailed.c_str());
        std::fflush(stdout);
      }
      if (!reports) continue;
      auto const got = reports->envelopes();
      for (; printed < got.size(); ++printed) printReport(got[printed].body);
    }
  } catch (std::exception const& e) {
    std::fprintf(stderr, "localservice: %s\n", e.what());
    return 1;
  }
  // The try block has been left by now, so the servers are already stopped and destroyed when this
  // line appears.
  std::printf("localservice: stopped\n");
  return 0;
}
