#pragma once

#include "notes/sprachnotizen/tor.h"
#include "notes/sprachnotizen/wav.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The listening layer of the voice notes: its configuration, the per-track
// records and rings, the check jobs and answers and the checker interface,
// beside the state machine in lauscher.h. Qt-free; includes notes and core.
namespace quorvel::sprachnotizen::hoeren {

using wav::Audio;

inline constexpr std::string_view LAUSCHT = "lauscht";
inline constexpr std::string_view HOERT_ZU = "hoert_zu";
inline constexpr std::string_view WERTET = "wertet";

inline constexpr std::string_view OEFFNET = "oeffnet";
inline constexpr std::string_view OFFEN = "offen";
inline constexpr std::string_view STUMM = "stumm";
inline constexpr std::string_view KAPUTT = "fehler";
inline constexpr std::string_view ZU = "zu";

inline constexpr std::string_view ART_MIKROFON = "mikrofon";
inline constexpr std::string_view ART_MIX = "mix";

inline constexpr double RING_S = 6.0;
inline constexpr double MIN_FENSTER_S = 1.3;
inline constexpr double MAX_FENSTER_S = 5.0;
inline constexpr double UEBERLAPPUNG_S = 1.5;
inline constexpr double EINZELN_HOECHSTENS_S = 1.2;
inline constexpr std::int64_t ENDE_RAHMEN = 10;
inline constexpr double STOPP_NACHPAUSE_S = 0.8;
inline constexpr double SPERRE_NACH_WERTEN_S = 0.7;
inline constexpr double WECHSEL_DB = 3.0;
inline constexpr double MIX_ABZUG = 1000.0;
inline constexpr double MANUELL_WARTE_S = 6.0;

// Seconds as a sample count, int(s × 16000); a non-finite value counts 0.
std::int64_t proben(double sekunden);

struct LauschKonfig {
  bool weckwort_an = true;
  double stille_ende_s = 5.0;
  double hoechstdauer_s = 900;
  double fenster_s = 2.0;
  double takt_s = 0.4;
  double erste_stille_faktor = 2.0;
  double wertet_frist_s = 120.0;
  std::string modus = "BesteZwei";
  bool nachziehen = true;

  // A copy with the silence limit and the maximum length in range; a
  // non-finite value takes the default rather than an undefined number.
  LauschKonfig begrenzt() const;
};

// The last n samples of one track, written without allocating.
class Ring {
 public:
  explicit Ring(std::size_t n);
  std::size_t laenge() const { return voll_; }
  void leeren();
  // Empties the ring and gives its storage back: a track that will never
  // live again keeps only its place in the list.
  void freigeben();
  void anhaengen(std::span<const float> s);
  // A fresh copy of the last k valid samples, oldest first.
  Audio letzte(std::int64_t k) const;

 private:
  std::vector<float> daten_;
  std::size_t pos_ = 0;
  std::size_t voll_ = 0;
};

// A recording's blocks of one track: only ever appended to, so another
// thread (the service's continuous save) can read a stable prefix.
class Aufnahmeteile {
 public:
  void anhaengen(Audio block);
  std::vector<std::shared_ptr<const Audio>> bisher() const;
  // The blocks from index `start` on, so a reader that keeps its place
  // copies only what is new.
  std::vector<std::shared_ptr<const Audio>> ab(std::size_t start) const;
  std::size_t anzahl() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<const Audio>> bloecke_;
};

struct Mikro {
  Mikro(std::string name, std::string art, std::string stand, double jetzt);
  bool aktiv() const { return stand == OEFFNET || stand == OFFEN; }

  std::string name;
  std::string art;
  std::string stand;
  std::string hinweis;
  double geoeffnet;
  tor::Sprachtor tor;
  Ring ring;
  std::int64_t gesamt = 0;
  bool lebt;
  std::shared_ptr<Aufnahmeteile> teile;
  std::int64_t letzte_pruefung = 0;
  std::int64_t ende_geprueft_nr = 0;
  std::int64_t pruef_nr = 0;
};

struct Zuhoeren {
  double gestartet;
  std::vector<std::size_t> spuren;
  double gesprochen_s = 0.0;
  std::int64_t seit_start = 0;
  bool stopp_vorgemerkt = false;
};

struct Auftrag {
  std::string art;  // "weck" or "stopp"
  Audio audio;
  std::int64_t fenster;
  bool nach_pause;
  std::size_t mikro = 0;
  double gestellt = 0.0;
  double still_s = 0.0;
};

struct Antwort {
  std::string art;
  std::int64_t fenster;
  bool nach_pause;
  std::string text;
  std::optional<std::string> fehler;
  std::size_t mikro = 0;
  double gestellt = 0.0;
  double still_s = 0.0;
};

// Recognises check windows; the threaded kind answers later.
class Pruefer {
 public:
  virtual ~Pruefer() = default;
  virtual bool frei() = 0;
  virtual void anstossen(Auftrag auftrag) = 0;
  virtual std::vector<Antwort> antworten() = 0;
  virtual void schliessen() = 0;
};

// One row of the microphone status the service shows.
struct StatusZeile {
  std::string name;
  bool mix = false;
  std::string rolle = "ungenutzt";
  double pegel = 0.0;
  bool spricht = false;
  std::string hinweis;
  bool operator==(const StatusZeile&) const = default;
};

}  // namespace quorvel::sprachnotizen::hoeren
