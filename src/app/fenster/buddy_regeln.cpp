#include "app/fenster/buddy_regeln.h"

#include <algorithm>

namespace quorvel::fenster {

namespace {

void dazu(std::vector<std::string>& pool, const BuddyText& text, const std::string& key, int gewicht = 1,
          const std::map<std::string, std::string>& werte = {}) {
  std::string zeile;
  try {
    zeile = text(key, werte);
  } catch (...) {
    return;
  }
  if (zeile.empty()) return;
  for (int i = 0; i < std::max(1, gewicht); ++i) pool.push_back(zeile);
}

}  // namespace

std::vector<std::string> buddy_pool(const BuddyZahlen& z, std::optional<double> zuletzt, double jetzt, int stunde,
                                    const BuddyText& text) {
  std::vector<std::string> pool;
  try {
    if (z.dictates_today == 0) dazu(pool, text, "buddy.dyn.first_today", 3);
    if (zuletzt && jetzt - *zuletzt > 10800.0) dazu(pool, text, "buddy.dyn.comeback", 3);
    if (z.words_today > 0) dazu(pool, text, "buddy.dyn.words", 2, {{"w", std::to_string(z.words_today)}});
    if (z.minutes_saved > 0) dazu(pool, text, "buddy.dyn.minutes", 2, {{"m", std::to_string(z.minutes_saved)}});
    if (z.streak_days > 1) dazu(pool, text, "buddy.dyn.streak", 2, {{"d", std::to_string(z.streak_days)}});
    if (z.level > 1) dazu(pool, text, "buddy.dyn.level", 2, {{"lvl", std::to_string(z.level)}});
    if (stunde >= 23 || stunde < 5) dazu(pool, text, "buddy.time.night", 2);
    else if (stunde <= 9) dazu(pool, text, "buddy.time.morning", 2);
    else if (stunde <= 13) dazu(pool, text, "buddy.time.afternoon", 2);
    else if (stunde <= 17) dazu(pool, text, "buddy.time.afternoon", 1);
    else dazu(pool, text, "buddy.time.evening", 2);
  } catch (...) {
  }
  for (int i = 1; i <= BUDDY_LINE_COUNT; ++i) dazu(pool, text, "buddy.line." + std::to_string(i));
  return pool;
}

std::string buddy_zeile(const std::vector<std::string>& pool, double zufall,
                        const std::function<std::size_t(std::size_t)>& wahl, const BuddyText& text) {
  try {
    if (zufall < 0.01) return text("buddy.egg", {});
    if (zufall < 0.02) return text("buddy.egg2", {});
    if (zufall < 0.03) return text("buddy.egg3", {});
  } catch (...) {
  }
  try {
    if (pool.empty()) return text("buddy.line.1", {});
    return pool.at(wahl(pool.size()));
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::fenster
