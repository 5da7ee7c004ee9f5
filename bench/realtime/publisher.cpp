// The benchmark's publisher: a local realtime service that prints its
// address, then publishes as many small publications to "bench" as each
// line read from stdin asks for; an empty line or the end of input ends it.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/localservice/realtime_server.h"

int main() {
  talvoro::localservice::RealtimeServer::Options options;
  options.pingSeconds = 0;
  talvoro::localservice::RealtimeServer server(options);
  std::cout << server.url() << std::endl;
  std::string line;
  while (std::getline(std::cin, line) && !line.empty()) {
    int const count = std::stoi(line);
    for (int i = 0; i < count; ++i)
      server.publish("bench", nlohmann::json{{"type", "pondle.created"}, {"pondle_id", "p-" + std::to_string(i)}});
  }
  return 0;
}
