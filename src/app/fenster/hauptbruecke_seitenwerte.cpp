#include <chrono>
#include <cmath>
#include <ctime>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "core/local_time.h"
#include "records/stats.h"

// The statistics values the pages read beside those the refresh stores.
namespace quorvel::start {

namespace {

using Json = nlohmann::ordered_json;

std::tm lokal_jetzt() {
  const std::time_t t = std::chrono::system_clock::to_time_t(local_time::current());
  std::tm teile{};
  if (!localtime_r(&t, &teile)) throw std::out_of_range("local time");
  return teile;
}

std::string datum(const std::tm& t) {
  char puffer[48];
  std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return puffer;
}

long long ganz(const Json& wert) {
  if (wert.is_number_integer()) return wert.get<long long>();
  if (wert.is_number()) return static_cast<long long>(wert.get<double>());
  return 0;
}

QVariantMap reihe(const Json& ergebnis) {
  QVariantList tage;
  if (ergebnis.contains("tage") && ergebnis["tage"].is_array())
    for (const auto& tag : ergebnis["tage"]) tage.push_back(als_qml(tag));
  const auto erster = ergebnis.find("erster_tag");
  const QString erster_tag =
      erster != ergebnis.end() && erster->is_string() ? QString::fromStdString(erster->get<std::string>()) : QString("");
  return {{"tage", tage}, {"ersterTag", erster_tag}};
}

}  // namespace

int Hauptbruecke::_get_words_week() const {
  long long lokal = 0;
  long long server = 0;
  long long heute = 0;
  try {
    if (const auto s = stats::get()) {
      const std::tm jetzt = lokal_jetzt();
      std::tm montag = jetzt;
      montag.tm_mday -= (jetzt.tm_wday + 6) % 7;
      montag.tm_hour = 12;
      montag.tm_isdst = -1;
      std::mktime(&montag);
      const Json tage = s->tagesreihe(datum(montag), datum(jetzt));
      if (tage.contains("tage") && tage["tage"].is_array())
        for (const auto& tag : tage["tage"])
          if (tag.is_object() && tag.contains("w")) lokal += std::max(0LL, ganz(tag["w"]));
    }
  } catch (...) {
    lokal = 0;
  }
  try {
    const Json w = _server_wochenwoerter();
    if (w.value("hat_basis", false)) server = ganz(w["woche"]);
  } catch (...) {
    server = 0;
  }
  try {
    heute = _get_words_today();
  } catch (...) {
    heute = 0;
  }
  return static_cast<int>(std::max({0LL, lokal, server, heute}));
}

int Hauptbruecke::_get_total_dictates() const {
  try {
    if (const auto s = stats::get()) return static_cast<int>(s->total_dictates());
  } catch (...) {
  }
  return 0;
}

bool Hauptbruecke::_get_aktivitaet_lesbar() const {
  try {
    if (const auto s = stats::get()) return s->ist_lesbar();
  } catch (...) {
  }
  return true;
}

QVariantMap Hauptbruecke::aktivitaetJahr(int jahr) const {
  try {
    const std::string heute = datum(lokal_jetzt());
    char anfang[48];
    char ende[48];
    std::snprintf(anfang, sizeof anfang, "%04d-01-01", jahr);
    std::snprintf(ende, sizeof ende, "%04d-12-31", jahr);
    const std::string bis = std::min(std::string(ende), heute);
    if (const auto s = stats::get()) return reihe(s->tagesreihe(anfang, bis));
  } catch (...) {
  }
  return {{"tage", QVariantList()}, {"ersterTag", QString("")}};
}

}  // namespace quorvel::start
