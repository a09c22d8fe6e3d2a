#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/diktat/mitlauf.h"
#include "records/serie_aktivitaet.h"

// The small evaluations on the road of one dictation and its word booking.
// Each is a pure pass over its input; the operation that calls it decides
// what follows.
namespace quorvel::diktat {

using Ersetzungspaare = std::vector<std::pair<std::string, std::string>>;

// The user dictionary's replacements as (text, text) pairs in their order;
// none when the table is no mapping or some value is not a text, and then
// the recording gets no AI dictation plan.
std::optional<Ersetzungspaare> ersetzungspaare(const nlohmann::ordered_json& tabelle);

// "0x5b, 0xa2": the virtual-key codes still held, as the log names them.
std::string gehaltene_tasten(std::span<const int> unten);
// The "einfuegen" line when the modifier wait gives up.
std::string modifikatoren_zeile(double gewartet_ms, std::span<const int> unten);

// Whether the pre-recognised pieces cover exactly the planner's mark within
// the recording; only then can each get its stretch of the recording as the
// ghost filter's sound sample.
bool versatz_gilt(const std::vector<MitlaufStueck>& vorab, std::int64_t vorab_bis, std::size_t aufnahme_samples);
inline constexpr std::string_view VERSATZ_PASST_NICHT =
    "die Abschnittslaengen passen nicht zur Marke des Planers - der Geisterfilter bekommt fuer sie keine Tonprobe";
// Each piece's stretch of `aufnahme` when the offsets hold, else none each.
std::vector<std::optional<std::span<const float>>> vorab_tonproben(const std::vector<MitlaufStueck>& vorab,
                                                                   std::int64_t vorab_bis,
                                                                   std::span<const float> aufnahme);

// Words of the texts already recognised in this dictation.
std::int64_t lauf_woerter_start(const std::vector<std::string>& erkannt);

// The whole (stripped, non-empty) text is a known ghost phrase: of the
// language when one is given, else of any language the guard knows.
bool ganz_geisterfloskel(const std::string& roh, const std::optional<std::string>& sprache);

// The activity fields of one word booking.
struct Buchungsaktivitaet {
  nlohmann::ordered_json activity = nlohmann::ordered_json::object();
  double activity_dictated = 0.0;
  bool nachtrag = false;
};
// Day -> earliest speech time stamp of that day; `heute` is the local date
// at booking. A booking that is a back-fill already keeps its fields.
Buchungsaktivitaet buchungsaktivitaet(const std::map<std::string, double>& sprechzeiten, const std::string& heute,
                                      bool nachtrag);

// The reports of the speech days, earliest first.
std::vector<serie_aktivitaet::Bericht> aktivitaetsberichte(const std::map<std::string, double>& sprechzeiten);
// One point per time stamp: an occupied day, never a word count.
nlohmann::ordered_json aktivitaetspunkte(std::span<const double> stamps);

}  // namespace quorvel::diktat
