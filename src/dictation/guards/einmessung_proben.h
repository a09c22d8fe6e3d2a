#pragma once

#include <optional>
#include <span>
#include <string>

#include "dictation/guards/einmessung.h"

// Ratings of a three-second speech sample and of the stepped test, and the
// entries they leave in the calibration store. Verdict words only; the
// interface builds its sentences from the keys.
namespace quorvel::einmessung {

inline constexpr const char* U_PASST = "passt";
inline constexpr const char* U_ZU_LEISE = "zu_leise";
inline constexpr const char* U_ZU_LAUT = "zu_laut";
inline constexpr const char* U_STUMM = "stumm";
inline constexpr const char* U_KEIN_GERAET = "kein_geraet";
inline constexpr const char* U_FALSCHES_GERAET = "falsches_geraet";

inline constexpr double PROBE_DAUER_S = 3.0;
inline constexpr double SPRECH_PERZENTIL = 95.0;
inline constexpr double RUHE_PERZENTIL = 20.0;
inline constexpr double ZIEL_UNTEN = 0.1;
inline constexpr double ZIEL_OBEN = 0.7;
inline constexpr double ZU_LAUT_SPITZE = 0.95;
inline constexpr double SCHWELLE_LUFT = 3.0;
inline constexpr double SCHWELLE_HOECHST_ANTEIL = 0.5;

// The catalogue keys of a verdict's sentence and of its one advice; empty
// for an unknown verdict (and the advice of "passt").
std::string urteil_schluessel(const std::string& urteil);
std::string rat_schluessel(const std::string& urteil);

struct Sprechprobe {
  std::string urteil;
  double spitze = 0.0;
  double ruhe = 0.0;
  double schwelle = 0.0;
  long long fenster = 0;
  std::string geraet;

  bool gut() const { return urteil == U_PASST; }
  std::string schluessel() const { return urteil_schluessel(urteil); }
  std::string rat() const { return rat_schluessel(urteil); }
  double anteil() const;
  // A flat map for the page.
  Json als_eintrag() const;
  bool operator==(const Sprechprobe&) const = default;
};

Sprechprobe probe_ohne_geraet(const std::string& geraet = {});

struct SprechOptionen {
  bool geraet_da = true;
  std::string geraet;
  double dauer_s = PROBE_DAUER_S;
};
Sprechprobe bewerte_sprechprobe(std::span<const float> samples, int samplerate = 16000, const SprechOptionen& o = {});
double schwelle_aus_probe(double ruhe, double spitze);

struct EintragOptionen {
  bool automatisch = true;
  double hand = 0.0;
  std::optional<double> jetzt;
};
Json probe_eintrag(const Sprechprobe& probe, const std::string& geraet, const EintragOptionen& o = {});
bool speichere_probe(config::Einstellungen& cfg, const std::string& geraet, const Sprechprobe* probe,
                     const EintragOptionen& o = {});

struct FuenfSchritteProbe {
  std::string urteil;
  double spitze = 0.0;
  double ruhe = 0.0;
  double schwelle = 0.0;
  double raum = 0.0;
  double leise = 0.0;
  long long fenster = 0;
  std::string geraet;

  bool gut() const { return urteil == U_PASST; }
  std::string schluessel() const { return urteil_schluessel(urteil); }
  std::string rat() const { return rat_schluessel(urteil); }
  bool operator==(const FuenfSchritteProbe&) const = default;
};

FuenfSchritteProbe bewerte_fuenf_schritte(std::span<const double> ruhe, std::span<const double> normal,
                                          std::span<const double> leise);
Json fuenf_schritte_eintrag(const FuenfSchritteProbe& probe, const std::string& geraet, const EintragOptionen& o = {});
bool speichere_fuenf_schritte(config::Einstellungen& cfg, const std::string& geraet, const FuenfSchritteProbe* probe,
                              const EintragOptionen& o = {});

}  // namespace quorvel::einmessung
