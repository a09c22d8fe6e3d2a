#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictation/nachbearbeitung_modell/einstufung.h"
#include "dictation/nachbearbeitung_modell/stufen.h"

// What the user reads about the model stage: level and rung cards, the
// sentences before a change, the step sentences of the runtime observer, and
// whether the stage is on at all. No text names a model.
namespace quorvel::nachbearbeitung_modell {

using Werte = std::map<std::string, std::string>;

// The translation layer, handed in by the start; without it every text is
// the German fallback.
struct Uebersetzung {
  std::function<bool(const std::string& key)> hat;
  std::function<std::string(const std::string& key, const Werte& werte)> t;
};
void setze_uebersetzung(Uebersetzung uebersetzung);

std::string _t(const std::string& schluessel, const std::string& rueckfall, const Werte& werte = {});
std::string _stufen_name(const Sprosse& sp);
std::string _rueckfall_satz(const Sprosse& neu);
std::string _aufstieg_satz(const Sprosse& hoeher);

// The level that runs by the cleanup group, or null: text cleanup off, the
// first-use notice not confirmed, or no level chosen.
const Stufe* stufe_von(const nlohmann::ordered_json& cfg);
bool ist_aktiv(const nlohmann::ordered_json& cfg);

struct StufenKarte {
  std::string schluessel, titel, was, kosten;
};
std::vector<StufenKarte> stufen_texte();

struct SprossenKarte {
  int nummer;
  std::string titel, was, nicht, dauer;
  bool traegt, waehlbar, ist_meine;
  int download_mb;
  bool freigegeben;
  std::string nicht_verfuegbar;
};
std::string titel_von(const Sprosse& sp);
std::string dauer_text(const Sprosse& sp, double gemm);
std::vector<SprossenKarte> sprossen_texte(const Einstufung* einst = nullptr);

std::string erst_warnung_sprosse(const Sprosse& sp);
// The expected seconds (none when unknown) and the sentence of the try-out.
std::pair<std::optional<double>, std::string> probelauf(const Sprosse& sp,
                                                        const nlohmann::ordered_json& cfg = nullptr,
                                                        double gemm = 0.0);
std::string zeitzusage();
std::string erst_warnung(std::optional<std::string_view> stufe_schluessel = std::nullopt);

// The per-word mark evaluator of the model rungs; none is released here.
class Bewerter {
 public:
  std::vector<std::string> zeichen(const std::vector<std::string>& woerter) const;
};
Bewerter bewerter_fuer(const Sprosse& sp);

// The text with the rung's allowed marks set after the words whose label
// asks for them (where no mark stands yet), sentence starts capitalised.
std::string setze_zeichen(std::string_view text, const std::vector<std::string>& labels, const Sprosse& sp);

}  // namespace quorvel::nachbearbeitung_modell
