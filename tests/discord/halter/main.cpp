// Holds F24 on $DISPLAY until it is killed. Started again by its guardian
// with "--ton-waechter", it is that guardian, as the program is its own.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/ducking/waechter.h"
#include "discord/f24_journal.h"
#include "discord/push_mute.h"
#include "platform/x11/x11_desktop.h"

int main(int argc, char** argv) {
  using namespace quorvel;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!platform::x11::install_desktop()) return 4;
  if (!args.empty() && args[0] == "--ton-waechter") {
    return ton_waechter::main(args, [](const std::filesystem::path& p) { discord_pushmute::recover(p); });
  }
  if (args.size() != 1) return 2;
  daempfung::waechter_erlauben();
  discord_pushmute::GuardOptions o;
  o.path = args[0];
  // This program stands in for Discord: its own process is the one to mute.
  const int selbst = static_cast<int>(::getpid());
  o.process_probe = [selbst] { return discord_pushmute::ProcessMap{{selbst, 1.0}}; };
  discord_pushmute::F24Guard guard(std::move(o));
  try {
    guard.acquire();
  } catch (const std::exception& e) {
    std::printf("fehler %s\n", e.what());
    std::fflush(stdout);
    return 1;
  }
  std::printf("gehalten\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
