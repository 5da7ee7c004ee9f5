// The local service program: the stand-ins for the remote service on
// 127.0.0.1, each server on its own port, until SIGINT or SIGTERM.
//
//   talvoro-localservice [--people] [--api-port N] [--auth-port N] [--realtime-port N]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "tools/localservice/api_server.h"
#include "tools/localservice/auth_server.h"
#include "tools/localservice/media_server.h"
#include "tools/localservice/people.h"
#include "tools/localservice/realtime_server.h"
#include "tools/localservice/storage_server.h"
#include "tools/localservice/upload_routes.h"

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
    ls::MediaServer media;
    if (settings.people) {
      // Demo audio made at build time from our own tones and synthetic speech.
      std::error_code ignored;
      for (auto const& entry : std::filesystem::directory_iterator(TALVORO_DEMO_AUDIO_DIR, ignored))
        media.putFile(entry.path().filename().string(), entry.path().string());
    }
    std::printf("localservice: media on %s\n", media.url().c_str());
    ls::ApiServer::Options apiOptions;
    apiOptions.port = settings.apiPort;
    apiOptions.people = settings.people;
    apiOptions.mediaUrl = media.url();
    ls::ApiServer api(apiOptions);
    std::printf("localservice: API on %s\n", api.url().c_str());
    ls::AuthServer::Options authOptions;
    authOptions.port = settings.authPort;
    authOptions.people = settings.people;
    ls::AuthServer auth(authOptions);
    std::printf("localservice: auth on %s\n", auth.url().c_str());
    ls::RealtimeServer::Options realtimeOptions;
    realtimeOptions.port = settings.realtimePort;
    ls::RealtimeServer realtime(realtimeOptions);
    std::printf("localservice: realtime on %s\n", realtime.url().c_str());
    // Audio uploads: PUTs go to the storage host; a processed file's status
    // goes out on the signed-in user's channel.
    ls::StorageServer storage;
    ls::UploadRoutes uploads(api, storage);
    realtime.attach("user:me");
    uploads.onCompleted([&media](std::string const& id, std::string const& bytes) { media.put(id, bytes, "audio/ogg"); });
    uploads.onStatus([&realtime](std::string const& id, std::string const& status) {
      realtime.publish("user:me", {{"type", "audio.status"}, {"audio_file_id", id}, {"status", status}});
    });
    std::printf("localservice: storage on %s\n", storage.url().c_str());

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
