// Opens a second player in its own process, prints its bus name and keeps it
// until its standard input closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/mpris/mpris.h"

int main() {
  auto player = talvoro::mpris::openPlayer({});
  std::cout << (player ? player->busName() : std::string("none")) << std::endl;
  std::string line;
  std::getline(std::cin, line);
  return 0;
}
