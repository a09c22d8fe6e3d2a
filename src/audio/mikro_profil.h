#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/einstellungen.h"

// A few settings per microphone: the own gain, the input channel and the
// host interface. Factory values are never stored: an entry holding only
// them is removed instead.
namespace quorvel::mikro_profil {

inline constexpr const char* K_PROFILE = "mikro_profile";
inline constexpr int LAUT_MIN_DB = 0;
inline constexpr int LAUT_MAX_DB = 30;
inline constexpr const char* SCHNITTSTELLEN[] = {"auto", "wasapi", "mme", "directsound"};
inline constexpr std::size_t MAX_GERAETE = 32;
inline constexpr std::size_t KAPP_MIN = 29;

struct Profil {
  int lautstaerke_db = 0;
  int kanal = 0;
  std::string schnittstelle = "auto";
  bool gefragt = false;
  bool operator==(const Profil&) const = default;
};

inline const Profil WERK{};

// Fields to change; an unset field stays. Raw JSON values pass the same
// normalisation as stored ones (45 dB gives 30, channel 65 gives 0).
struct Werte {
  std::optional<nlohmann::ordered_json> lautstaerke_db, kanal, schnittstelle, gefragt;

  static Werte laut(nlohmann::ordered_json db) {
    Werte w;
    w.lautstaerke_db = std::move(db);
    return w;
  }
};

std::string schluessel(const std::string& name);
Profil lade(const config::Quelle& cfg, const std::string& name);
// True when the table was written.
bool setze(config::Einstellungen& cfg, const std::string& name, const Werte& werte);
// Field names given as text; an unknown one raises std::out_of_range
// ("unbekannte Profilwerte: ...") before anything is read or written.
bool setze(config::Einstellungen& cfg, const std::string& name, const nlohmann::ordered_json& werte);
bool vergiss(config::Einstellungen& cfg, const std::string& name);
int lautstaerke_db(const config::Quelle& cfg, const std::string& name);
// Exactly 1.0 at 0 dB.
double verstaerkung(const config::Quelle& cfg, const std::string& name);
double schwelle_umgerechnet(double schwelle, int db_bei_messung, int db_jetzt);

// One stored entry normalised field by field.
Profil sauber(const nlohmann::ordered_json& roh);

}  // namespace quorvel::mikro_profil
