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

#include "tools/localservice/local_service.h"
#include "tools/localservice/people.h"
#include "tools/localservice/people_demo.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) { stopRequested = 1; }

struct Settings {
  bool people = false;
  int apiPort = talvoro::localservice::kDefaultApiPort;
  int authPort = talvoro::localservice::kDefaultAuthPort;
  int realtimePort = talvoro::localservice::kDefaultRealtimePort;
};

bool readPort(char const* text, int& port) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (!text[0] || *end || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

bool parse(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    std::string const arg = argv[i];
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

int main(int argc, char** argv) {
  Settings settings;
  if (!parse(argc, argv, settings)) {
    std::fprintf(stderr, "usage: %s [--people] [--api-port N] [--auth-port N] [--realtime-port N]\n", argv[0]);
    return 2;
  }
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
    if (settings.people) demo = ls::PeopleDemo::attach(service);

    if (settings.people)
      std::printf("localservice: sign in with any e-mail address and the code %s\n",
                  talvoro::localservice::kPeopleSignInCode);
    std::fflush(stdout);
    while (!stopRequested) usleep(100 * 1000);
  } catch (std::exception const& e) {
    std::fprintf(stderr, "localservice: %s\n", e.what());
    return 1;
  }
  std::printf("localservice: stopped\n");
  return 0;
}
