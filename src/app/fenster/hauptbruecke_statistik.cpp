#include <chrono>
#include <ctime>
#include <random>

#include "app/fenster/buddy_regeln.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "core/local_time.h"
#include "models/models_catalog.h"

namespace quorvel::start {

namespace {

std::string katalogtext(const std::string& key, const std::map<std::string, std::string>& werte) {
  auto& o = nachbarn::alle().oberflaeche;
  return o.t ? o.t(key, werte) : std::string();
}

std::mt19937_64& generator() {
  static std::mt19937_64 g{std::random_device{}()};
  return g;
}

int lokale_stunde() {
  const std::time_t jetzt = std::chrono::system_clock::to_time_t(local_time::current());
  std::tm teile{};
  localtime_r(&jetzt, &teile);
  return teile.tm_hour;
}

}  // namespace

QString Hauptbruecke::buddyLine() {
  try {
    const auto& q = buddy_quellen_;
    const double jetzt = q.jetzt ? q.jetzt()
                                 : std::chrono::duration<double>(local_time::current().time_since_epoch()).count();
    const BuddyZahlen zahlen{statistik_.dictates_today, statistik_.words_today, statistik_.minutes_saved,
                             statistik_.streak_days, statistik_.level};
    const auto pool = buddy_pool(zahlen, statistik_.buddy_last_seen, jetzt, q.stunde ? q.stunde() : lokale_stunde(),
                                 katalogtext);
    statistik_.buddy_last_seen = jetzt;
    const double zufall = q.zufall ? q.zufall() : std::uniform_real_distribution<double>(0.0, 1.0)(generator());
    const auto wahl = q.wahl ? q.wahl : [](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(generator());
    };
    return QString::fromStdString(buddy_zeile(pool, zufall, wahl, katalogtext));
  } catch (...) {
    return {};
  }
}

QString Hauptbruecke::_next_buddy_tip() {
  statistik_.buddy_tip_idx = naechster_tipp(statistik_.buddy_tip_idx);
  // Whole keys, so the catalogue check finds each of them.
  static const char* const TIPPS[] = {"buddy.tip1", "buddy.tip2", "buddy.tip3"};
  return QString::fromStdString(katalogtext(TIPPS[statistik_.buddy_tip_idx - 1], {}));
}

QString Hauptbruecke::spracheName(const QString& code) const {
  try {
    const std::string c = models_catalog::basis_code(code.toStdString());
    for (const auto& [sprache, eintrag] : models_catalog::katalog().CATALOG)
      if (sprache == c) return QString::fromStdString(eintrag.name);
  } catch (...) {
  }
  return {};
}

}  // namespace quorvel::start
