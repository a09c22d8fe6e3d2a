// A stand-in for the native update display, copied by the tests as the
// installed starter. It takes the display's command line
//   <program> --update-display <state.bin> <event name> [switches...] --silent
// and ends with 87 when the event name is not the display's. It notes its
// arguments as one line in `aufrufe.txt` beside state.bin, then confirms
// through the named event or not, as `verhalten.txt` there says:
//   bild=ja|nie    the call with the full picture ("--update-bild")
//   klein=ja|nie   the call without it
// (confirming is the default).
// Afterwards it follows state.bin and ends once bit 0 of its flags is set, as
// the real display does; after a minute it ends on its own in any case.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/named_event.h"

namespace {

namespace fs = std::filesystem;

// The switches a starter that can act as the display carries, as UTF-16.
const char16_t KENNT[] = u"--update-display --update-schrift --update-bild";

std::string lesen(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ist_name(std::string_view name) {
  constexpr std::string_view VORSILBE = "Local\\Quorvel-Update-Display-";
  if (name.size() != VORSILBE.size() + 32 || name.substr(0, VORSILBE.size()) != VORSILBE) return false;
  for (char c : name.substr(VORSILBE.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool fertig(const fs::path& state) {
  const std::string b = lesen(state);
  return b.size() == 1612 && (static_cast<unsigned char>(b[8]) & 1u) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 0) std::fwrite(KENNT, sizeof(KENNT), 1, stdout);
  std::vector<std::string> a(argv, argv + argc);
  if (a.size() < 5 || a[1] != "--update-display" || a.back() != "--silent") return 2;
  if (!ist_name(a[3])) return 87;
  const fs::path state = a[2];
  const fs::path ordner = state.parent_path();
  const std::string b = lesen(state);
  if (b.size() != 1612 || b.substr(0, 4) != "QUP1") return 13;
  bool bild = false;
  {
    std::string zeile;
    for (std::size_t i = 1; i < a.size(); ++i) {
      zeile += (i > 1 ? "\t" : "") + a[i];
      bild = bild || a[i] == "--update-bild";
    }
    std::ofstream(ordner / "aufrufe.txt", std::ios::app) << zeile << "\n";
  }
  const std::string verhalten = lesen(ordner / "verhalten.txt");
  const bool schweigt = verhalten.find(bild ? "bild=nie" : "klein=nie") != std::string::npos;
  const auto ende = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  bool gemeldet = schweigt;
  while (std::chrono::steady_clock::now() < ende) {
    if (!gemeldet) {
      const auto ereignis = quorvel::platform::OpenEventW(a[3]);
      if (ereignis.ok()) {
        quorvel::platform::SetEvent(ereignis.value);
        quorvel::platform::CloseHandle(ereignis.value);
      }
      gemeldet = true;
    }
    if (fertig(state)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 3;
}
