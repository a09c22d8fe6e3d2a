#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/linux/pulse.h"
#include "ci_pflicht.h"

// A desktop's sound of the tests' own: a user-mode PulseAudio with one null
// sink and its per-program volume memory, and a private session bus, both in
// a folder of their own. This process talks to them through PULSE_SERVER and
// DBUS_SESSION_BUS_ADDRESS, which the server sets and puts back; so do the
// children started after it. Everything ends with the object.
namespace quorvel::testing {

// Whether `bedingung` comes true within a generous bound (a loaded machine
// starts daemons slowly; nothing here is timed).
template <class Bedingung>
bool ton_bis(Bedingung bedingung) {
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < ende) {
    if (bedingung()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return bedingung();
}

class TonServer {
 public:
  // Starts both; null with the reason in `why_not` when that cannot be done
  // on this machine.
  static std::unique_ptr<TonServer> start(std::string& why_not);
  ~TonServer();
  TonServer(const TonServer&) = delete;
  TonServer& operator=(const TonServer&) = delete;

  static constexpr const char* SENKE = "ohr";

  // A stream of program `name` from paplay (its stream is remembered under
  // that name).
  std::shared_ptr<platform::Child> paplay(const std::string& name);
  // A sine of `hz` for `sekunden` at 48 kHz mono, played by paplay as
  // program `name` (a file of the server's folder).
  std::shared_ptr<platform::Child> ton(const std::string& name, double hz, double sekunden);
  // The same tone as a raw file of the server's folder, for a player of the
  // test's own.
  std::filesystem::path ton_datei(const std::string& name, double hz, double sekunden);
  // Takes the null sink away (as an unplugged output) and brings it back.
  bool senke_entladen();
  bool senke_laden();
  // The tests' media player: a stream of its own and an MPRIS name on the
  // bus; `verhalten` "antwortet", "haengt" or "fehler" for a pause.
  std::shared_ptr<platform::Child> spieler(const std::string& name, const std::string& verhalten = "antwortet");
  // Waits (up to a generous bound) until process `pid` plays a stream.
  std::optional<platform::pulse::Strom> strom_von(int pid);
  // Waits until the bus has an owner for `name`.
  bool auf_dem_bus(const std::string& name);
  // The level a program's stream is at now; none when it plays none.
  std::optional<double> pegel(int pid);
  // The level the server remembers for program `name`; none when none.
  std::optional<double> gemerkt(const std::string& name);
  // Waits until `pid`'s stream level is `soll` (as the server keeps it).
  bool warte_pegel(int pid, double soll);
  // Kills the sound server at once.
  void server_toeten();
  // Loads a sine source `name` and makes it the default input; false when
  // the server refused either step.
  bool sinus_als_eingang(const std::string& name = "sinus");
  // Starts a program with this process's environment.
  std::shared_ptr<platform::Child> programm(const std::filesystem::path& datei, const std::vector<std::string>& argumente);

  std::shared_ptr<platform::pulse::Verbindung> verbindung() { return leitung_; }
  const std::filesystem::path& ordner() const { return ordner_; }

 private:
  TonServer() = default;
  std::filesystem::path ordner_;
  std::vector<std::pair<std::string, std::optional<std::string>>> vorher_;
  std::shared_ptr<platform::Child> pulse_;
  std::shared_ptr<platform::Child> bus_;
  std::shared_ptr<platform::pulse::Verbindung> leitung_;
  std::vector<std::shared_ptr<platform::Child>> kinder_;
};

inline bool ton_server_required() { return im_ci(); }

}  // namespace quorvel::testing

// Ends the current test when `server` is null: a skip with `why_not`, or a
// failure under CI, where the packages are installed.
#define QUORVEL_SKIP_WITHOUT_TON_SERVER(server, why_not)                       \
  do {                                                                         \
    if (!(server)) {                                                           \
      if (::quorvel::testing::ton_server_required()) FAIL() << (why_not);      \
      GTEST_SKIP() << (why_not);                                               \
    }                                                                          \
  } while (false)
