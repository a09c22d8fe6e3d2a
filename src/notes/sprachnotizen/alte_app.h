#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// The maker's older, separate notes app listens for the same wake phrase;
// while it runs every sentence would become two notes. This finds it in the
// user's own session, learns of its end without polling, and only on the
// user's request ends it and removes its autostart entry. All system work
// goes through `System`, so the logic runs against doubles as well.
namespace quorvel::platform {
class ProcessControlApi;
class WindowApi;
class WindowListApi;
class ChromeApi;
}  // namespace quorvel::platform

namespace quorvel::sprachnotizen::alte_app {

inline constexpr std::string_view RUN_NAME = "Quorvel Notizen";
inline constexpr std::string_view RUN_SCHLUESSEL = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view SPERRE = "instanz.sperre";
inline constexpr std::string_view ALTE_APP_UMGEBUNG = "QUORVEL_NOTIZEN_DATEN";
inline constexpr double BEENDEN_FRIST_S = 3.0;
inline constexpr double SANFT_FRIST_S = 2.0;
// One wait covers this many processes plus its wake-up event.
inline constexpr std::size_t WACHE_HOECHSTENS = 63;

// Whether the base name of `name` (after / or \) is one of the older app's
// program names, as a whole, in any letter case.
bool ist_alte_app(std::string_view name);
// The program part of a Run command.
std::string programm_im_befehl(std::string_view befehl);
bool ist_ihr_autostart(const std::optional<std::string>& befehl);
// QUORVEL_NOTIZEN_DATEN, else "Quorvel Notizen" in APPDATA, else none.
std::optional<std::filesystem::path> alte_app_datenordner();

// One wait for the end of any of a few processes.
class Warter {
 public:
  virtual ~Warter() = default;
  // Blocks until a process ends ("ende") or wecken ("geweckt"); "fehler"
  // when the wait fails. Called once.
  virtual std::string warte() = 0;
  // Wakes a running or coming warte; nothing once it returned.
  virtual void wecken() = 0;
};

struct Prozess {
  int pid = 0;
  std::string name;
};

// What the logic needs of the operating system. Every call may throw; the
// logic treats that as nothing found or nothing done.
class System {
 public:
  virtual ~System() = default;
  virtual std::vector<Prozess> prozesse() = 0;
  virtual bool sperre_belegt(const std::filesystem::path& pfad) = 0;
  virtual bool beenden(int pid, double frist_s) = 0;
  virtual std::optional<std::string> run_lesen(std::string_view name) = 0;
  virtual void run_loeschen(std::string_view name) = 0;
  // The optional ones: a system that cannot offer them says so.
  virtual bool kann_sanft() const { return false; }
  virtual bool schliessen_bitten(int /*pid*/) { return false; }
  virtual bool ende_abwarten(int /*pid*/, double /*frist_s*/) { return false; }
  virtual bool kann_warten() const { return false; }
  virtual std::unique_ptr<Warter> warten_auf_ende(const std::vector<int>& /*pids*/) { return nullptr; }
};

struct Stand {
  bool laeuft = false;
  std::vector<int> pids;
  bool autostart = false;
  bool sperre = false;  // information only: never makes laeuft
};

// Watches for the end of processes on its own thread "alte_app_wache",
// which sleeps in the kernel until one ends or it is woken.
class Wache {
 public:
  Wache(std::unique_ptr<Warter> warter, std::vector<int> pids, std::function<void()> bei_ende);
  // Stops and joins; prompt, since stopping wakes the waiter.
  ~Wache();
  Wache(const Wache&) = delete;
  Wache& operator=(const Wache&) = delete;

  const std::vector<int>& pids() const { return pids_; }
  // Empty while waiting, then "ende", "geweckt" or "fehler".
  std::string ergebnis() const;
  bool lebt() const;
  bool fertig() const;
  // No bei_ende from now on; wakes the waiter and, unless called on the
  // watch's own thread, waits at most `warten_s` for it to end.
  void stoppen(double warten_s = 1.0);

 private:
  struct Geteilt;
  std::shared_ptr<Geteilt> geteilt_;
  std::vector<int> pids_;
  std::jthread faden_;
};

class AlteApp {
 public:
  // Without a system the platform's own; without a folder alte_app_datenordner().
  explicit AlteApp(std::unique_ptr<System> system = nullptr,
                   std::optional<std::optional<std::filesystem::path>> daten = std::nullopt);

  Stand pruefen();
  bool laeuft();
  bool autostart_da();
  // Ends every process of the older app in the own session, gently first;
  // how many ended.
  int beenden(double frist_s = BEENDEN_FRIST_S, double sanft_s = SANFT_FRIST_S);
  // None when the system cannot wait or no process could be opened. Only a
  // failure to start the thread reaches the caller.
  std::unique_ptr<Wache> wache(const std::vector<int>& pids, std::function<void()> bei_ende);
  // True when afterwards no autostart of the older app is there.
  bool autostart_entfernen();

  const std::optional<std::filesystem::path>& daten() const { return daten_; }

 private:
  std::vector<int> pids_();
  bool sperre_();
  bool sanft_(int pid, double sanft_s);

  std::unique_ptr<System> system_;
  std::optional<std::filesystem::path> daten_;
};

// The real system of this platform: processes by descriptor in the own
// session, the lock probe, the Run key of the platform's registry.
std::unique_ptr<System> plattform_system();

// The Windows desktop's facilities the older app is found, asked, ended and
// watched through.
struct WindowsDesktop {
  std::shared_ptr<platform::ProcessControlApi> prozesse;
  std::shared_ptr<platform::WindowApi> fenster;
  std::shared_ptr<platform::WindowListApi> liste;
  std::shared_ptr<platform::ChromeApi> nachrichten;
};

// The system over a Windows desktop (on this platform the simulated one):
// every act on a process goes through a handle on which its name and
// session were tested, so a reused process id never reaches another
// program; close requests go only to visible top-level windows, so the
// older app's tray icon stays while it runs. The lock probe and the Run key
// are this platform's own.
std::unique_ptr<System> windows_system(WindowsDesktop desktop);

}  // namespace quorvel::sprachnotizen::alte_app
