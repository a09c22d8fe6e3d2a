#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/einstellungen.h"
#include "dictation/audio/raumpegel.h"

// The calibration of a microphone: a room recording and a spoken sentence
// give one speech threshold (the geometric middle of room and voice), a
// spoken check tells whether the line sits, the user may move it by fixed
// steps, and every microphone's entry is kept under its device key in the
// settings. Pure computation except the store's reads and writes.
namespace quorvel::einmessung {

using Json = nlohmann::ordered_json;

inline constexpr double RAUM_S = 10.0;
inline constexpr double SPRECH_S = 10.0;
inline constexpr double SETZEN_S = 2.0;
inline constexpr double PROBE_S = 4.0;
inline constexpr double DAUER_S = RAUM_S + SPRECH_S + SETZEN_S + PROBE_S;
inline constexpr double FENSTER_S = 0.032;
inline constexpr double STUMM_GRENZE = 0.004;
inline constexpr double CLIP_GRENZE = 0.98;
inline constexpr double CLIP_ANTEIL = 0.005;
inline constexpr double RAUM_SPITZEN_FAKTOR = 8.0;
inline constexpr double RAUM_SPITZE_MIN = 0.02;
inline constexpr double AKTIV_FAKTOR = 2.0;
inline constexpr double MIN_ABSTAND = 4.0;
inline constexpr double SCHWELLE_MIN = raumpegel::SCHWELLE_MIN;
inline constexpr double SCHWELLE_MAX = raumpegel::SCHWELLE_MAX;
inline constexpr int FASSUNG = 1;

// Reason words; OK is the empty one.
inline constexpr const char* OK = "";
inline constexpr const char* ZU_KURZ = "zu_kurz";
inline constexpr const char* STUMM = "stumm";
inline constexpr const char* UEBERSTEUERT = "uebersteuert";
inline constexpr const char* RAUM_UNRUHIG = "raum_unruhig";
inline constexpr const char* KEIN_ABSTAND = "kein_abstand";

// The check phase.
inline constexpr double PROBE_STIMME_ANTEIL = 0.3;
inline constexpr double PROBE_AUS_MIN = 0.25;
inline constexpr double PROBE_MIN_TEIL_S = 0.12;
inline constexpr double PROBE_RUHE_PERZENTIL = 95.0;
inline constexpr const char* SITZT = "sitzt";
inline constexpr const char* ZU_EMPFINDLICH = "zu_empfindlich";
inline constexpr const char* ZU_STRENG = "zu_streng";
inline constexpr const char* OHNE_PROBE = "ohne_probe";

// Steps.
inline constexpr int RASTEN_JE_RICHTUNG = 2;
inline constexpr double RASTE_MIN = 1.1;
inline constexpr double RASTE_MAX = 1.8;
inline constexpr double RASTE_MARGE = 1.06;

// The store.
inline constexpr const char* K_EINMESSUNG = "mikro_einmessung";
inline constexpr std::size_t MAX_GERAETE = 32;
inline constexpr std::size_t KAPP_MIN = 29;

// What the check phase measured: numbers only, the verdict depends on the line.
struct Probe {
  double leiseste_stimme = 0.0;
  double lauteste_ruhe = 0.0;
  long long teile = 0;
  long long fenster = 0;
  bool operator==(const Probe&) const = default;
};
using ProbePtr = std::shared_ptr<const Probe>;

// The one empty check, told apart by identity from a computed one.
extern const ProbePtr PROBE_LEER;

struct Ergebnis {
  bool ok = false;
  std::optional<double> schwelle;
  double raum = 0.0;
  double stimme = 0.0;
  double abstand = 0.0;
  std::string grund = OK;
  ProbePtr probe;
  int stufe = 0;
  double vorschlag = 0.0;

  bool operator==(const Ergebnis& o) const;

  double wie_gemessen() const;
  double faktor_ueber_raum() const;
  double anteil_der_stimme() const;
  std::string urteil() const;
  double luft_zur_stimme() const;
  double luft_zum_raum() const;
  double rastweite() const;
  std::pair<double, double> korridor() const;
  bool kann_justieren(int richtung) const;
  // The one log line; numbers as printf's %.4f/%.1f/%.0f, whatever the locale.
  std::string beschreibung() const;
  // A stored entry; `jetzt` in seconds since the epoch, now without it.
  Json als_eintrag(const std::string& geraet, std::optional<double> jetzt = std::nullopt) const;
};

// Channel 0 of an interleaved block of `kanaele` channels.
std::vector<float> mono(std::span<const float> daten, int kanaele = 1);
// The peak of every whole window; an incomplete last window is dropped.
// A window holding NaN peaks at NaN.
std::vector<float> fensterspitzen(std::span<const float> samples, int samplerate, double fenster_s = FENSTER_S);
double schwelle_aus_pegeln(double raum, double stimme);
Ergebnis bewerte(std::span<const float> raum_samples, std::span<const float> sprech_samples, int samplerate = 16000,
                 double raum_s = RAUM_S, double sprech_s = SPRECH_S);
Ergebnis fehler(const std::string& grund, double raum = 0.0, double stimme = 0.0, double abstand = 0.0);

// The runs of true values, end exclusive.
std::vector<std::pair<std::size_t, std::size_t>> laeufe(const std::vector<bool>& maske);
ProbePtr bewerte_probe(std::span<const float> probe_samples, double raum, double stimme, int samplerate = 16000,
                       double probe_s = PROBE_S);

// One calibration run: room, sentence, the pause in which the line is shown,
// check. Phases follow the number of samples received, never a clock.
class Einmessung {
 public:
  explicit Einmessung(int samplerate = 16000, double raum_s = RAUM_S, double sprech_s = SPRECH_S,
                      double setzen_s = SETZEN_S, double probe_s = PROBE_S);

  // `daten` interleaved with `kanaele` channels; only channel 0 counts.
  void block(std::span<const float> daten, int kanaele = 1);
  std::string phase() const;
  bool fertig() const { return phase() == "fertig"; }
  double rest_s() const;
  double fortschritt() const;
  std::vector<float> raum_audio() const { return verbunden(_raum); }
  std::vector<float> sprech_audio() const { return verbunden(_sprech); }
  std::vector<float> probe_audio() const { return verbunden(_probe); }
  // The line, fixed once the sentence phase is full; the same object afterwards.
  std::shared_ptr<const Ergebnis> zwischenergebnis();
  std::optional<double> vorschlag();
  Ergebnis auswerten();

  int samplerate;
  double raum_s, sprech_s, setzen_s, probe_s;

 private:
  static std::vector<float> verbunden(const std::vector<std::vector<float>>& teile);
  long long _n_raum, _n_sprech, _n_setzen, _n_probe;
  long long _raum_n = 0, _sprech_n = 0, _setzen_n = 0, _probe_n = 0;
  std::vector<std::vector<float>> _raum, _sprech, _probe;
  std::shared_ptr<const Ergebnis> _zwischen;
};

// Steps: the line moved from the measured proposal by whole steps (-2..+2).
Ergebnis mit_stufe(const Ergebnis& ergebnis, double stufe);
Ergebnis justiere(const Ergebnis& ergebnis, int richtung);
Ergebnis zurueck_zum_vorschlag(const Ergebnis& ergebnis);

// The store. Device key: white space runs joined by one blank, trimmed, full
// Unicode lower case; the empty key stores and reads nothing.
std::string geraete_schluessel(const std::string& name);
Json bestand(const config::Quelle& cfg);
std::string eintrag_schluessel(const Json& bestand, const std::string& schluessel,
                               const std::vector<std::string>* bekannte = nullptr);
std::optional<Json> eintrag(const config::Quelle& cfg, const std::string& geraet,
                            const std::vector<std::string>* bekannte = nullptr);
std::optional<Json> lade(const config::Quelle& cfg, const std::string& geraet);
std::optional<double> schwelle_fuer(const config::Quelle& cfg, const std::string& geraet);
int stufe_fuer(const config::Quelle& cfg, const std::string& geraet);
bool auto_fuer(const config::Quelle& cfg, const std::string& geraet);
double hand_fuer(const config::Quelle& cfg, const std::string& geraet);
double geprueft_fuer(const config::Quelle& cfg, const std::string& geraet);
double raum_probe_fuer(const config::Quelle& cfg, const std::string& geraet);
double leise_spitze_fuer(const config::Quelle& cfg, const std::string& geraet);

// Drops the oldest entries (by `stand`) beyond MAX_GERAETE.
void kappen(Json& bestand);
bool speichere(config::Einstellungen& cfg, const std::string& geraet, const Ergebnis& ergebnis,
               std::optional<double> jetzt = std::nullopt);
bool speichere_schwelle(config::Einstellungen& cfg, const std::string& geraet, bool automatisch, double hand = 0.0,
                        std::optional<double> jetzt = std::nullopt);
bool vergiss(config::Einstellungen& cfg, const std::string& geraet);

double jetzt_s();

}  // namespace quorvel::einmessung
