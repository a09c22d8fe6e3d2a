#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/result.h"
#include "platform/win32_types.h"
#include "update/native_anzeige.h"

// The state files of the native update display: state.bin (exactly 1612
// bytes: "QUP1", the number in the circle, flags, three UTF-16 text fields)
// and worte.txt (the words of its failure screen), both replaced whole in a
// job folder named after the job's 32 hex digits. `start` copies the
// installed starter into the job folder as the display program, starts it
// and waits until it confirms through a named event: with the full-window
// picture first when that is offered, else (or when it stays silent) with
// the small window.
namespace quorvel::update {

inline constexpr std::size_t STATE_GROESSE = 1612;
inline constexpr std::string_view STARTER_NAME = "Quorvel.exe";
inline constexpr std::string_view KOPIE_NAME = "Quorvel-Update.exe";
inline constexpr std::string_view SCHALTER_ANZEIGE = "--update-display";
inline constexpr std::string_view SCHALTER_SCHRIFT = "--update-schrift";
inline constexpr std::string_view EREIGNIS_VORSILBE = "Local\\Quorvel-Update-Display-";
// The whole full-picture way when none is given; its confirmation gets at
// least the floor.
inline constexpr double FRIST_GROSSBILD_S = 1.5;
inline constexpr int RESTFRIST_MIN_MS = 300;
inline constexpr int ENDE_WARTEN_MS = 2000;
inline constexpr int KLEIN_WARTEN_MS = 8000;

// An error of the display's start: a file error whose text is exactly the
// message.
class AnzeigeFehler : public std::system_error {
 public:
  explicit AnzeigeFehler(const std::string& text)
      : std::system_error(std::make_error_code(std::errc::io_error), text), text_(text) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// True when the UTF-16-LE form of `text` (no order mark, no terminator)
// stands anywhere in `bytes`, at any byte offset.
bool enthaelt_utf16(std::string_view bytes, std::string_view text);

// The kernel calls of the display's start: a manual-reset event created not
// set, its wait (WAIT_OBJECT_0 when set), reset and close, and the start of
// a process without a console. Tests wrap them.
struct AnzeigeKern {
  std::function<platform::Result<platform::Handle>(std::string_view name)> erzeugen;
  std::function<std::uint32_t(platform::Handle ereignis, std::uint32_t ms)> warten;
  std::function<void(platform::Handle ereignis)> zuruecksetzen;
  std::function<void(platform::Handle ereignis)> schliessen;
  std::function<platform::Result<std::shared_ptr<platform::Child>>(const platform::ChildRequest&)> starten;
};
// The platform's named events and child processes.
AnzeigeKern anzeige_kern();

// What the display's start needs besides the state files. Every member may
// be left empty.
struct AnzeigeStart {
  // The full picture's switches for the job folder and the starter's
  // bytes; empty for the small window. Must not raise (a raise counts as
  // empty).
  std::function<std::vector<std::string>(const std::filesystem::path& ordner, std::string_view starter)> grossbild;
  // The folder of the fonts the small window loads, or none.
  std::function<std::optional<std::filesystem::path>()> schriftordner;
  // One line of the update log.
  std::function<void(std::string_view)> protokoll;
  double frist_s = FRIST_GROSSBILD_S;
  // Empty: the packaged program's folder.
  std::filesystem::path programmordner;
  // Missing members: the platform's.
  AnzeigeKern kern;
  std::shared_ptr<platform::Clock> uhr;
};

// A text field of `n` UTF-16-LE code units: the text cut to n - 1 units (never
// between the halves of a surrogate pair), zeros up to 2n bytes.
std::string _wide(const std::string& text, std::size_t n);

class UpdateAnzeige : public NativeDisplay {
 public:
  using Uebersetze = std::function<std::string(const std::string& key)>;
  // `reduzierte_bewegung` is read at every write; `root` empty: the update
  // display folder in the local application data.
  UpdateAnzeige(std::function<bool()> reduzierte_bewegung, Uebersetze t, std::filesystem::path root = {},
                AnzeigeStart start = {});

  void publish(const nlohmann::ordered_json& info) override;
  // Raises std::invalid_argument("Ungültiger Anzeigeauftrag") for an id that
  // is not 32 lower-case hex digits.
  void attach(const nlohmann::ordered_json& job) override;
  // Only in the packaged program. Raises what `attach` raises, the file
  // errors of reading and copying the starter and of starting the display,
  // and std::system_error with "Die native Updateanzeige fehlt in diesem
  // Paket" (a starter that cannot act as the display), "Anzeige konnte
  // nicht bestätigt werden" (no event) or "Updateanzeige antwortet nicht"
  // (the small window silent; the display is marked finished then).
  void start(const nlohmann::ordered_json& job) override;
  void finish() override;
  std::optional<std::filesystem::path> root() const override { return root_; }
  std::optional<std::filesystem::path> path() const;

  // The number for the circle: real progress or -1, never backwards within
  // a phase.
  int _prozent(const std::string& phase, const nlohmann::ordered_json& info);

  // The display's arguments, the program first.
  static std::vector<std::string> befehl(const std::filesystem::path& kopie, const std::filesystem::path& state,
                                         const std::string& ereignis, const std::vector<std::string>& extra = {});
  // What is left of the full-picture way `frist_s` begun at `anfang`, in
  // whole milliseconds, at least RESTFRIST_MIN_MS.
  static int _restfrist_ms(platform::Micros anfang, platform::Micros jetzt, double frist_s);
  // The fonts switch when the starter knows it and the folder is there;
  // never raises.
  std::vector<std::string> _schrift_argumente(std::string_view starter) const;
  // The display process last started, or none.
  std::shared_ptr<platform::Child> prozess() const;

 private:
  bool _anzeige_starten(platform::Handle ereignis, const std::filesystem::path& kopie, const std::string& name,
                        const std::vector<std::string>& extra, int warten_ms);
  void _grosses_bild_abbrechen(platform::Handle ereignis) noexcept;
  std::vector<std::string> _grossbild_argumente(std::string_view starter) noexcept;
  void protokoll(std::string_view text) noexcept;

  void _worte_schreiben() noexcept;
  std::string t(const std::string& key) const;

  std::function<bool()> reduziert_;
  Uebersetze t_;
  std::filesystem::path root_;
  mutable std::recursive_mutex lock_;
  std::optional<std::filesystem::path> path_;
  nlohmann::ordered_json info_ = nlohmann::ordered_json::object();
  bool finished_ = false;
  std::optional<std::pair<std::string, int>> stand_;
  AnzeigeStart start_;
  mutable std::mutex prozess_lock_;
  std::shared_ptr<platform::Child> prozess_;
};

}  // namespace quorvel::update
