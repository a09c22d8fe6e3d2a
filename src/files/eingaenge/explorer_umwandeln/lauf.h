#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/eingaenge/explorer_umwandeln/anfrage.h"
#include "files/konverter/texte.h"
#include "files/konverter/warteschlange.h"
#include "files/konverter/ziele.h"

// The headless conversion run: one converter queue and one display item per
// file and target, fed by the process's own request and by the collector's,
// with the stall watch that ends a conversion that no longer moves.
namespace quorvel::eingaenge::explorer_umwandeln {

inline constexpr double STILLSTAND_S = 600.0;
inline constexpr double NACHFRIST_S = 30.0;
inline constexpr double AKTIV_CPU_ANTEIL = 0.25;
inline constexpr std::size_t MAX_ALTERNATIVEN = 8;

using konverter::texte::T;

// Seconds on the monotonic clock.
double monoton_s();

struct Posten {
  std::string nr;
  std::string quelle;
  std::string ziel;
  std::string status = "wartet";  // "wartet", "laeuft", "fertig", "fehler", "abgebrochen"
  double fortschritt = 0.0;
  std::string ausgabe;
  std::string meldung;
  double seit = monoton_s();
  bool haengt = false;
  std::string hinweis;

  bool offen() const { return status == "wartet" || status == "laeuft"; }
};

struct Zahlen {
  int wartet = 0;
  int laeuft = 0;
  int fertig = 0;
  int fehler = 0;
  int abgebrochen = 0;
  int gesamt = 0;
  double anteil = 1.0;
};

struct LaufOptionen {
  std::optional<konverter::ziele::Qualitaet> qualitaet;  // none: the core's default options
  std::function<void()> bei_aenderung;
  konverter::warteschlange::Umwandler umwandler;  // none: the core's conversion
  double stillstand_s = STILLSTAND_S;
  double nachfrist_s = NACHFRIST_S;
  // The process's CPU seconds that count as its own work; none: the whole
  // process. A notice window leaves its interface thread out, so a window
  // that repaints keeps no hanging conversion alive.
  std::function<double()> cpu_zeit;
};

class Lauf {
 public:
  explicit Lauf(std::string sprache = "en", LaufOptionen opt = {});
  // Stops the watch and ends the queue.
  ~Lauf();
  Lauf(const Lauf&) = delete;
  Lauf& operator=(const Lauf&) = delete;

  const std::string sprache;

  // The sentence in the run's language (catalogue of `schluessel` or of the
  // sentence's own key, else English, else its German text).
  std::string text(const T& satz, std::string_view schluessel = {}) const;
  std::string ziel_name(std::string_view ziel) const;

  // False only after abbrechen; then nothing was recorded.
  bool hinzu(const Anfrage& anfrage);
  // Attaches (none: detaches) the change callback and calls it once at once.
  void aenderung_setzen(std::function<void()> rueckruf);
  void abbrechen();

  std::vector<Posten> posten() const;
  bool fertig() const;
  bool abgebrochen() const;
  Zahlen zahlen() const;
  // {"pid": ..., "posten": [{"quelle", "ziel", "status", "ausgabe", "meldung"}...]}
  nlohmann::ordered_json bericht() const;
  // Ends the queue (at most 2 s) and deletes this process's part files.
  void beenden() noexcept;

  // The stall watch's two checks; the watch thread calls them, tests too.
  void aktivitaet_merken(double cpu_s, double dt_s);
  void stillstand_pruefen(std::optional<double> jetzt = std::nullopt);
  // How long the watch sleeps between checks.
  static double wach_pause(double stillstand_s);
  bool wache_laeuft() const;

  struct Zustand;

 private:
  std::shared_ptr<Zustand> z_;
};

// The conversion quality of the settings map's "konverter/qualitaet".
konverter::ziele::Qualitaet qualitaet_aus(const nlohmann::json& daten);

}  // namespace quorvel::eingaenge::explorer_umwandeln
