#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "records/stats.h"

// The rules behind the statistics values of the main bridge: the level, the
// two forms of a history entry, the comparison with yesterday and the
// running dictation's tally. Qt-free.
namespace quorvel::fenster {

using Json = nlohmann::ordered_json;

using stats::WORDS_PER_LEVEL;

// (level counted from 1, percent 0..100 towards the next level); a negative
// total counts as 0. Level n begins at (n - 1)^2 * 500 words.
std::pair<int, int> level_from_words(long long total);

struct Stufe {
  int level = 1;
  int percent = 0;
  long long into = 0;  // words beyond the level's threshold
  long long span = WORDS_PER_LEVEL;  // words from that threshold to the next
};
Stufe stufe_aus_woertern(long long total);

// The short form of a dictation for the start page: `text` (line feeds as
// blanks), `words`, `time` ("%H:%M" local).
Json kurzform(const Json& eintrag);
// The history page's form: eleven keys, `nr` the running number given;
// `korrektur_an` says whether the correction status is shown.
Json anzeigeform(const Json& eintrag, long long nr, bool korrektur_an);
// The trash page's form: `text`, `full`, `words`, `time`, `day`, `ts`.
// The forms raise std::invalid_argument for `words` or `ts` that read as no
// number and std::out_of_range for a time local time cannot tell; a missing
// or empty value counts as 0.
Json papierkorbform(const Json& eintrag);

// Today against yesterday in whole percent (halves to even); none without
// words yesterday.
std::optional<long long> vergleich_prozent(long long heute, long long gestern);
// "+5%", "+0%", "-100%".
std::string prozent_text(long long prozent);

// The running dictation's tally: the last reported sums of confirmed and
// estimated words and the start mark (0: none). Every report carries a sum,
// so a lost or doubled report cannot skew it.
struct DiktatLauf {
  long long woerter = 0;
  long long vorschau = 0;
  double ab = 0.0;
};
// A confirmed sum (negative counts 0, a mark above 0 is kept; a sum of 0
// also clears the estimate). True when the tally changed.
bool gesprochene_melden(DiktatLauf& lauf, long long woerter, double ab);
// An estimated sum, which may also fall. True when the tally changed.
bool vorlaeufige_melden(DiktatLauf& lauf, long long woerter, double ab);
// The running figure: the larger of both sums.
long long lauf_zahl(const DiktatLauf& lauf);
// The figure the shown totals still add: 0 once the statistics hold words
// booked at or after the mark (`woerter_seit`, none: the store has no such
// reading).
long long lauf_offen(const DiktatLauf& lauf, const std::function<long long(double)>& woerter_seit);

}  // namespace quorvel::fenster
