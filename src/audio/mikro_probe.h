#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/mikro_ampel.h"
#include "dictation/guards/einmessung_proben.h"

// The four-step microphone test (rest, normal, quiet, check with the new
// gain) and its evaluation. Time is counted in samples received; every
// measurement starts with the page's click, whose head is cut off.
namespace quorvel::mikro_probe {

inline constexpr int RUHE = 0, NORMAL = 1, LEISE = 2, KONTROLLE = 3, ERGEBNIS = 4;
inline constexpr std::array<int, 5> SCHRITTE = {RUHE, NORMAL, LEISE, KONTROLLE, ERGEBNIS};
inline constexpr const char* ANGABE = "angabe";
inline constexpr const char* MESSEN = "messen";
inline constexpr const char* FERTIG = "fertig";
inline constexpr std::array<double, 4> DAUER_S = {3.0, 7.0, 7.0, 7.0};
inline constexpr double MIN_S = 2.5;
inline constexpr double GESPROCHEN_S = 0.8;
inline constexpr double NACH_STILLE_S = 1.2;
inline constexpr double STIMME_UEBER_RAUSCHEN = 4.0;
inline constexpr double KOPF_S = 0.3;

// Evaluation.
inline constexpr double ZIEL_DB = (mikro_ampel::PERFEKT_AB_DB + mikro_ampel::LAUT_AB_DB) / 2.0;
inline constexpr double TOLERANZ_DB = 2.0;
inline constexpr const char* PERFEKT = "perfekt";
inline constexpr const char* GUT = "gut";
inline constexpr const char* ZU_LEISE = "zu_leise";
inline constexpr const char* ZU_LAUT = "zu_laut";
inline constexpr const char* STUMM = "stumm";
inline constexpr const char* FLUESTERN_UNHOERBAR = "fluestern_unhoerbar";
inline constexpr std::array<const char*, 6> URTEILE = {PERFEKT, GUT, ZU_LEISE, ZU_LAUT, STUMM, FLUESTERN_UNHOERBAR};

struct Ergebnis {
  std::string urteil;
  double stimme_db = 0.0;
  double leise_db = 0.0;
  double rauschen_db = 0.0;
  double abstand_db = 0.0;
  std::string handlung;
  int wert = 0;
  std::optional<einmessung::FuenfSchritteProbe> messung;
  int lautstaerke_db = 0;
  int neu_db = 0;
  bool fluestern = false;
  double vorher_db = -70.0;

  bool gut() const { return urteil == PERFEKT || urteil == GUT; }
  bool geaendert() const { return neu_db != lautstaerke_db; }
  bool operator==(const Ergebnis&) const = default;
};

// The gain that brings a voice peak (dB with the gain jetzt_db) to the
// middle of the "perfekt" zone; within 2 dB the gain stays.
int einstell_lautstaerke(std::optional<double> stimme_db, int jetzt_db);
// The 95th percentile of the window peaks; 0.0 when nobody spoke.
double sprachspitze(std::span<const float> ton, int samplerate, double rauschen);
Ergebnis bewerte(std::span<const float> ruhe, std::span<const float> normal, std::span<const float> leise,
                 std::span<const float> kontrolle = {}, int samplerate = 16000, int lautstaerke_db = 0,
                 std::optional<int> neu_db = std::nullopt, bool fluestern = false);

// Fed from the listening worker, driven and read from the page; every
// member runs under the test's own lock.
class Probe {
 public:
  explicit Probe(int samplerate = 16000, int lautstaerke_db = 0, bool fluestern = false,
                 const std::map<int, double>& dauer_s = {});

  int schritt() const;
  bool fertig() const;
  std::string phase() const;
  bool misst() const { return phase() == MESSEN; }
  double gehoert_s() const;
  double lauf() const;
  double fortschritt() const;

  bool start();
  // Mono samples at `samplerate` with the own gain applied.
  void block(std::span<const float> samples);
  void abbrechen();
  void beenden();
  void setze_lautstaerke(double db);

  std::vector<float> ton(int schritt) const;
  std::vector<float> kontroll_ton() const { return ton(KONTROLLE); }
  std::optional<double> stimme_db() const;
  std::optional<int> empfehlung() const;
  // Once finished and not cancelled; computed once.
  std::shared_ptr<const Ergebnis> ergebnis();
  einmessung::FuenfSchritteProbe messung() const;

  const int samplerate;
  const int lautstaerke_db;
  const bool fluestern;
  int neu_db() const { return _neu_db.load(); }
  bool abgebrochen() const;

 private:
  void schritt_zu();
  double stimm_grenze(int schritt) const;
  std::vector<float> ton_roh(int schritt) const;
  std::vector<float> ton_ohne_kopf(int schritt) const;
  einmessung::FuenfSchritteProbe messung_ohne_sperre() const;

  std::array<long long, 4> _n_soll{};
  int _schritt = RUHE;
  std::string _phase = ANGABE;
  std::array<std::vector<std::vector<float>>, 4> _ton;
  std::array<long long, 4> _da{};
  long long _laut_n = 0;
  long long _still_n = 0;
  double _ruhe_spitze = 0.0;
  std::shared_ptr<const Ergebnis> _ergebnis;
  bool _abgebrochen = false;
  std::atomic<int> _neu_db;
  mutable std::mutex _sperre;
};

}  // namespace quorvel::mikro_probe
