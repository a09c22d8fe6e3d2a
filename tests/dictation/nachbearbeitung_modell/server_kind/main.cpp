// A program that starts the model server as the stage does, prints the
// server's id on its output and dies by SIGKILL with the server running, so
// no quit sequence can end it.
//
//   modell_server_kind <server program> <model file> <port>
//
// The app data folder comes from the environment the test hands on.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "dictation/nachbearbeitung_modell/server.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  using quorvel::nachbearbeitung_modell::Server;
  // Never destroyed: the crash comes first.
  static Server* server = nullptr;
  try {
    server = new Server({.exe = argv[1], .modell = argv[2], .port = std::atoi(argv[3]), .faeden = 1, .uhr = nullptr});
    server->starte();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "start failed: %s\n", e.what());
    return 1;
  }
  std::printf("%d\n", server->pid().value_or(0));
  std::fflush(stdout);
  ::kill(::getpid(), SIGKILL);
  std::this_thread::sleep_for(std::chrono::seconds(60));
  return 3;
}
