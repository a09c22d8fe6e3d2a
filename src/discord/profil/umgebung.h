#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// What the Discord profile manager needs of the system: the running
// processes with name and program file, ending and awaiting them, the
// visible windows' processes, a detached start, Discord's install and the
// clock. One interface, so the manager runs on a simulated Discord in tests
// and on this system's processes otherwise. Qt-free.
namespace quorvel::discord::profil {

// A failure of the process-information facility itself (access refused, a
// process that vanished during a query); the manager reports it as
// "discord.setup.error.permissions".
class ProzessInfoFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failed start of a process (the operating system refused it).
class StartFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One process as a scan saw it. `griff` holds what the system gave for it
// (a process descriptor), so a later process under the same id is never
// ended from this scan.
struct Prozess {
  int pid = 0;
  std::string name;                  // the program file's name; empty when unreadable
  std::optional<std::filesystem::path> exe;  // none when the system does not reveal it
  std::shared_ptr<void> griff;
};

class Umgebung {
 public:
  virtual ~Umgebung() = default;
  // Raises ProzessInfoFehler when the processes cannot be listed.
  virtual std::vector<Prozess> prozesse() = 0;
  // Asks the process to close (its windows), without waiting.
  virtual void schliessen_bitten(const Prozess& p) = 0;
  // Ends it at once; one that has ended already is no error, any other
  // refusal raises.
  virtual void beenden(const Prozess& p) = 0;
  // Waits until all have ended or `sekunden` passed; true when all ended.
  virtual bool warten(const std::vector<Prozess>& prozesse, double sekunden) = 0;
  // The processes owning a visible top-level window.
  virtual std::set<int> sichtbare_fenster() = 0;
  // Starts `befehl` detached in `ordner`, standard handles on the null
  // device; `ausbrechen` asks to leave this program's job. StartFehler.
  virtual void starten(const std::vector<std::string>& befehl, const std::filesystem::path& ordner,
                       bool ausbrechen) = 0;
  virtual double jetzt() = 0;  // monotonic seconds
  virtual void schlafen(double sekunden) = 0;
  // The user's Discord executable, none when no install is found.
  virtual std::optional<std::filesystem::path> installed_exe() = 0;
  // The roaming application-data folder; empty when unknown.
  virtual std::filesystem::path roaming_folder() = 0;
  // Whether the one-click set-up may write Discord's profile on this system.
  virtual bool available() = 0;
};

// This system's processes and clock (the /proc backend of the platform).
std::shared_ptr<Umgebung> system_umgebung();

}  // namespace quorvel::discord::profil
