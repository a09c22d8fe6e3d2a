#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dictation/textrules/diktat_text.h"

// The fixed data of the local model stage: the levels the user picks, the
// ladder of rungs a machine is rated onto, the model catalogue behind the
// release switch, the stage's limits, failures and run result. Nothing here
// touches a file, a process or the interface.
namespace quorvel::nachbearbeitung_modell {

struct Stufe {
  std::string_view schluessel;
  std::string_view modell;
  double streichen_max;
  int haeppchen_zeichen;
  std::string_view auftrag;
  int mindest_woerter;
  bool nur_bei_befund;
};

// Lightest first: the front stands in where no level is given, and a step
// down moves towards it.
extern const std::array<Stufe, 3> STUFEN;

// Off in this build: nothing is downloaded and rungs 2 to 7 stay closed. Read
// on every use, so a test (or the release) that sets it is seen at once.
inline std::atomic<bool> FREIGEGEBEN{false};

struct Sprosse {
  int nummer;
  std::string_view schluessel;
  std::string_view intern;
  double gemm_ab = 0.0;
  double ram_frei_min = 0.0;
  int kerne_min = 0;
  bool braucht_avx2 = false;
  int schichten = 0;
  int breite = 0;
  double rechenteil_m = 0.0;
  bool int8 = false;
  int datei_mb = 0;
  std::vector<std::string_view> zeichen = {};
  double budget_s = 0.0;
  double streichen_max = 0.0;
  int haeppchen_zeichen = 1200;
  int mindest_woerter = 12;
  bool nur_bei_befund = false;

  bool braucht_modell() const { return schichten > 0; }
  bool freigegeben() const { return !braucht_modell() || FREIGEGEBEN.load(); }
  std::int64_t datei_bytes() const { return static_cast<std::int64_t>(datei_mb) * 1048576; }
};

extern const std::array<Sprosse, 7> SPROSSEN;
inline constexpr std::array<int, 4> SICHTBARE_SPROSSEN = {1, 2, 4, 6};
// Mark label to the character the model may insert.
extern const std::map<std::string_view, std::string_view> ZEICHEN_TEXT;

struct Modell {
  std::string_view datei;  // below the data folder, "/" separated
  std::string_view name;
  std::string_view quelle;
  std::int64_t groesse;
  std::string_view sha256;  // empty: never downloaded
  std::string_view lizenz;
  bool lizenz_geprueft;
};
extern const std::map<std::string_view, Modell> MODELLE;
inline constexpr std::string_view STANDARD_MODELL = "klein";

// The stage's own failures; each message is one finished German sentence.
class NichtFreigegeben : public std::runtime_error {
  using std::runtime_error::runtime_error;
};
class NichtVorhanden : public std::runtime_error {
  using std::runtime_error::runtime_error;
};
class ZuWenigSpeicher : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What one run delivers is what the text road takes from the stage.
using Ergebnis = diktat_text::Modellschritt;

inline constexpr std::string_view AUS = "aus";
inline constexpr std::string_view AUTOMATISCH = "auto";
inline constexpr std::string_view GRUND_OFFEN = "offen";
inline constexpr std::string_view GRUND_SCHWACH = "schwach";
inline constexpr std::array<std::string_view, 2> SPRACHEN = {"de", "en"};

// The Linux build of the llama.cpp server, named as the engines name theirs.
inline constexpr std::string_view SERVER_EXE = "llama-server";
inline constexpr std::string_view SERVER_ORDNER = "nachbearbeitung";
inline constexpr int SERVER_PORT_BASIS = 8278;
inline constexpr std::int64_t PLATZ_RESERVE = 314572800;
inline constexpr double T_FENSTER_HINWEIS = 6.0;
inline constexpr double RAM_FREI_MIN = 2.5;
inline constexpr double TOKEN_JE_WORT = 1.6;
inline constexpr double WIRKUNGSGRAD = 0.7;
inline constexpr int BEZUGSWOERTER = 200;
inline constexpr double VRAM_SPROSSE7_GB = 4.0;
inline constexpr std::array<double, 2> GEMM_GRENZEN = {0.05, 20000.0};
inline constexpr int RUECKFALL_STREAK = 3;
inline constexpr int AUFSTIEG_STREAK = 5;
inline constexpr double RUHE_S = 600.0;
inline constexpr double AUFSTIEG_ANTEIL = 0.5;
inline constexpr int LANGER_SATZ_WOERTER = 25;
inline constexpr double ZEITGRENZE_ANFRAGE_S = 12.0;
inline constexpr double ZEITGRENZE_DIKTAT_S = 30.0;
inline constexpr double WARNGRENZE_S = 4.0;
inline constexpr double ZEICHEN_JE_SEKUNDE = 14.0;
inline constexpr std::array<double, 2> MESS_GRENZEN = {5.0, 20000.0};
inline constexpr std::string_view MESSTEXT =
    "also ich wollte nur kurz sagen dass wir das ticket morgen durchgehen und danach schauen "
    "wir uns die zahlen aus dem letzten quartal gemeinsam an";

// A stored settings value as the key it names: trimmed, lower case, empty
// for null.
std::string normiert(const nlohmann::ordered_json& wert);

// Lookups for stored settings: whatever the file holds (absent, a number, a
// text in any case with blanks), an unknown value gives none, never a throw.
const Stufe* stufe(const nlohmann::ordered_json& schluessel);
const Stufe* stufe(std::string_view schluessel);
inline const Stufe* stufe(const char* schluessel) { return stufe(std::string_view(schluessel)); }
const Sprosse* sprosse(const nlohmann::ordered_json& nummer_oder_schluessel);
const Sprosse* sprosse(int nummer);
// The visible rung (1, 2, 4 or 6) that stands for a rung number; 1 for
// anything that is no number.
int sichtbare_sprosse(const nlohmann::ordered_json& nummer);

}  // namespace quorvel::nachbearbeitung_modell
