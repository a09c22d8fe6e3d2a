// The start page's weekly review: the figures of the last completed week,
// offered on Mondays when that week had words, until the user dismisses it
// in that week.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "core/json_wert.h"
#include "core/local_time.h"
#include "records/stats.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

double jetzt_lokal(std::optional<double> jetzt) {
  if (jetzt) return *jetzt;
  return std::chrono::duration<double>(local_time::current().time_since_epoch()).count();
}

std::tm lokal(double ts) {
  const auto t = static_cast<std::time_t>(std::floor(ts));
  std::tm teile{};
  if (!localtime_r(&t, &teile)) throw std::out_of_range("local time");
  return teile;
}

// Monday 0 ... Sunday 6.
int lokaler_wochentag(double ts) { return (lokal(ts).tm_wday + 6) % 7; }

}  // namespace

std::string Hauptbruecke::_wochen_schluessel(std::optional<double> jetzt) {
  const double ts = jetzt_lokal(jetzt);
  const std::tm t = lokal(ts - lokaler_wochentag(ts) * 86400.0);
  char puffer[40];
  std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return puffer;
}

bool Hauptbruecke::_wochenrueckblick_faellig(std::optional<double> jetzt) const {
  try {
    const double ts = jetzt_lokal(jetzt);
    if (lokaler_wochentag(ts) != 0) return false;
    if (json_wert::text_oder_leer(_cfg("wochenrueckblick_gesehen", "")) == _wochen_schluessel(ts)) return false;
    const auto s = stats::get();
    if (!s) return false;
    const Json rueckblick = s->wochenrueckblick(ts);
    const auto w = rueckblick.find("woerter");
    return w != rueckblick.end() && json_wert::als_ganzzahl(*w).value_or(0) > 0;
  } catch (...) {
    return false;
  }
}

QVariantMap Hauptbruecke::_get_wochenrueckblick() const {
  try {
    const auto s = stats::get();
    if (!s) return {};
    const Json rueckblick = s->wochenrueckblick(jetzt_lokal(std::nullopt));
    return rueckblick.is_object() ? als_qml(rueckblick).toMap() : QVariantMap();
  } catch (...) {
    return {};
  }
}

void Hauptbruecke::wochenrueckblickGesehen() {
  try {
    _cfg_set("wochenrueckblick_gesehen", _wochen_schluessel());
    _cfg_save();
    Q_EMIT statsChanged();
  } catch (...) {
  }
}

}  // namespace quorvel::fenster
