#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "update/deinstall/waechter.h"

// The core's end of the wire to the starter's uninstall window: lines
// appended to `stand.txt` (words, progress, the places to check, what was
// left, the end, the data question) and the answer the window puts into
// `antwort.txt` beside it. Without a valid `stand.txt` everything here is
// silent; nothing raises.
namespace quorvel::deinstall {

inline constexpr const char* STAND_VAR = "QUORVEL_DEINSTALL_STAND";
inline constexpr const char* ANTWORT_NAME = "antwort.txt";
inline constexpr double FENSTER_WARTEN_S = 4.0;
inline constexpr double FRIST_REST_S = 4.0;
inline constexpr const char* SCHRITTE[] = {"prepare", "autostart", "models", "downloads", "data"};

struct FensterWort {
  const char* wort;
  const char* schluessel;
};
inline constexpr FensterWort FENSTER_WORTE[] = {
    {"title", "deinstall.title"},
    {"title_done", "deinstall.title_done"},
    {"step.prepare", "deinstall.step.prepare"},
    {"step.autostart", "deinstall.step.autostart"},
    {"step.models", "deinstall.step.models"},
    {"step.downloads", "deinstall.step.downloads"},
    {"step.data", "deinstall.step.data"},
    {"step.program", "deinstall.step.program"},
    {"step.check", "deinstall.step.check"},
    {"done", "deinstall.done"},
    {"rest", "deinstall.rest"},
    {"button", "deinstall.button"},
    {"ask.title", "deinstall.ask.title"},
    {"ask.text", "deinstall.ask.text"},
    {"ask.keep", "deinstall.ask.keep"},
    {"ask.delete", "deinstall.ask.delete"},
};
inline constexpr FensterWort FENSTER_WORTE_BEHALTEN[] = {
    {"step.data", "deinstall.step.data_kept"},
    {"done", "deinstall.done_kept"},
};

// "behalten", "loeschen", "offen" or "" for anything else.
std::string antwort_lesen(const std::string& text, const std::string& kennung);
// The language of the window's words from the raw settings, else the
// system's, else "en".
std::string sprache(const Umg& umg = std::nullopt);
// One catalogue read without the interface toolkit: key to text.
// Values as they stand (a value that is no text gives no word).
std::map<std::string, nlohmann::json> katalog(const std::string& code);
// Where the catalogues lie (beside the executable, in `ui/locale`); tests
// point it elsewhere, an empty path restores the default.
void set_katalog_ordner(const std::filesystem::path& ordner);
std::string app_name();
// The name of the running window's folder, "" without one.
std::string eigener_anzeigeordner(const Umg& umg = std::nullopt);

// How the data question waits.
struct Fragewahl {
  double warten_s = FENSTER_WARTEN_S;    // for the window to show it
  std::function<double()> uhr;           // seconds; the monotonic clock when empty
  std::function<void(double)> schlafen;  // the system's sleep when empty
  std::string kennung;                   // a fresh random id unless 8 to 32 hex digits
};

class Anzeige {
 public:
  explicit Anzeige(const std::string& pfad = {}, Umg umg = std::nullopt);
  static Anzeige aus_umgebung(const Umg& umg = std::nullopt);
  static bool gueltig(const std::string& pfad, const Umg& umg);

  bool aktiv() const { return !pfad_.empty(); }
  const std::string& pfad() const { return pfad_; }

  void worte(bool daten_behalten = false);
  void marke(double prozent, const std::string& schritt);
  void pruefen(const std::vector<std::string>& orte);
  void uebrig(const std::vector<std::string>& orte);
  void ende(bool ok = true);

  using Frage = Fragewahl;
  // "behalten", "loeschen" or "" (no window, not shown, time up).
  std::string frage(double frist_s = 12.0, const Frage& wie = {});

  void anhaengen(const std::vector<std::string>& zeilen);
  std::string antwort_pfad() const;
  std::string antwort(const std::string& kennung) const;

 private:
  std::string pfad_;
  Umg umg_;
  double prozent_ = -1.0;
  std::string schritt_;
};

}  // namespace quorvel::deinstall
