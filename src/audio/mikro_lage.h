#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The one state of the microphone right now, with the one action that
// removes it and, for a fault, its T- code. The ranking lives here only.
namespace quorvel::mikro_lage {

inline constexpr const char* KEIN_MIKROFON = "kein_mikrofon";
inline constexpr const char* GESPERRT = "gesperrt";
inline constexpr const char* FEHLT = "fehlt";
inline constexpr const char* OEFFNEN = "oeffnen";
inline constexpr const char* WINDOWS_STUMM = "windows_stumm";
inline constexpr const char* WINDOWS_PEGEL_NULL = "windows_pegel_null";
inline constexpr const char* NUR_NULLEN = "nur_nullen";
inline constexpr const char* ZU_LAUT = "zu_laut";
inline constexpr const char* ZU_LEISE = "zu_leise";
inline constexpr const char* HOERT = "hoert";
inline constexpr const char* GERAEUSCH = "geraeusch";
inline constexpr const char* BEREIT = "bereit";

inline constexpr std::array<std::string_view, 12> RANGFOLGE = {
    KEIN_MIKROFON, GESPERRT, FEHLT, OEFFNEN, WINDOWS_STUMM, WINDOWS_PEGEL_NULL,
    NUR_NULLEN,    ZU_LAUT,  ZU_LEISE, HOERT, GERAEUSCH,   BEREIT};

inline constexpr const char* TON_OK = "ok";
inline constexpr const char* TON_RUHE = "ruhe";
inline constexpr const char* TON_ACHT = "acht";
inline constexpr const char* TON_SCHLIMM = "schlimm";

// Actions; none is an absent value.
inline constexpr const char* H_WINDOWS_DATENSCHUTZ = "windows_datenschutz";
inline constexpr const char* H_WINDOWS_TON = "windows_ton";
inline constexpr const char* H_STANDARD_NEHMEN = "standard_nehmen";
inline constexpr const char* H_ANDERER_WEG = "anderer_weg";
inline constexpr const char* H_LAUTSTAERKE = "lautstaerke";
inline constexpr const char* H_FLUESTERMODUS = "fluestermodus";

// The T- code of a state, or none.
std::optional<std::string> code_von(std::string_view zustand);

inline constexpr double NULLEN_S = 1.5;
inline constexpr double PEGEL_NULL = 0.005;
inline constexpr double LAUT_S = 0.3;
inline constexpr double ZU_LEISE_DB = -30.0;
inline constexpr double ZIEL_DB = -18.0;
inline constexpr int LAUTSTAERKE_MAX_DB = 30;
inline constexpr int SCHRITT_DB = 2;
inline constexpr int LAUT_ZURUECK_DB = 6;
inline constexpr double TOLERANZ_DB = 0.5;

// What is known about the microphone now; every default means no problem,
// and an unknown Windows fact is passed as its default.
struct Fakten {
  int geraete = 1;
  std::string zugriff = "erlaubt";
  bool gewaehlt_da = true;
  std::string oeffnen_fehler;
  std::optional<bool> windows_stumm;
  std::optional<double> windows_pegel;
  bool strom_offen = false;
  double nullen_s = 0.0;
  double laut_s = 0.0;
  bool stimme = false;
  bool geraeusch = false;
  double stimme_pegel = 0.0;
  int lautstaerke_db = 0;
  bool fluestern = false;

  bool operator==(const Fakten&) const = default;
};

struct Lage {
  std::string zustand;
  std::string ton;
  std::optional<std::string> handlung;
  int wert = 0;
  std::optional<std::string> code;

  // True exactly when no usable text can arise this way.
  bool fehler() const { return ton == TON_SCHLIMM; }
  bool operator==(const Lage&) const = default;
};

Lage lage(const Fakten& f);

// The own gain (whole dB, 0..30) that brings a voice peak measured with
// jetzt_db to the target level; rounds up in 2-dB steps.
int empfohlene_lautstaerke(std::optional<double> stimme_db, int jetzt_db);

}  // namespace quorvel::mikro_lage
