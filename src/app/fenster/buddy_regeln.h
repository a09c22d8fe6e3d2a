#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The start page buddy's lines: a weighted pool of lines that fit the user's
// figures and the hour, three rare lines and the tips in turn. Qt-free; the
// texts come through the translator handed in.
namespace quorvel::fenster {

inline constexpr int BUDDY_LINE_COUNT = 30;

// A catalogue text for a key with named values; may raise.
using BuddyText = std::function<std::string(const std::string& key, const std::map<std::string, std::string>& werte)>;

struct BuddyZahlen {
  long long dictates_today = 0;
  long long words_today = 0;
  long long minutes_saved = 0;
  long long streak_days = 0;
  long long level = 1;
};

// The fitting lines and the standard lines, each as often as its weight.
// `zuletzt` is the time of the previous line (none: the first), `stunde`
// the local hour. A line whose text fails or is empty is left out; a failure
// in the fitting lines keeps those added before it.
std::vector<std::string> buddy_pool(const BuddyZahlen& zahlen, std::optional<double> zuletzt, double jetzt,
                                    int stunde, const BuddyText& text);

// One line: a rare line for a draw below 0.03, else a uniform pick of the
// pool (`wahl` maps a pool size to an index), "buddy.line.1" for an empty
// pool; "" when that fails too.
std::string buddy_zeile(const std::vector<std::string>& pool, double zufall,
                        const std::function<std::size_t(std::size_t)>& wahl, const BuddyText& text);

// The tip number after `letzte` (0 at first): 1, 2, 3, 1, ...
inline int naechster_tipp(int letzte) { return (letzte % 3) + 1; }

}  // namespace quorvel::fenster
