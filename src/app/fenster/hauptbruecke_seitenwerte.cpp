#include <chrono>
#include <cmath>
#include <ctime>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/listenregeln.h"
#include "core/local_time.h"
#include "records/stats.h"
#include "ui/startseite/karten.h"

// The statistics values the pages read beside those the refresh stores.
namespace quorvel::fenster {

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

// A day "YYYY-MM-DD" as a calendar date; none for any other text.
std::optional<std::chrono::year_month_day> tag_aus(const std::string& text) {
  int j = 0;
  unsigned m = 0;
  unsigned t = 0;
  char rest = 0;
  if (text.size() < 10 || std::sscanf(text.c_str(), "%d-%u-%u%c", &j, &m, &t, &rest) != 3) return std::nullopt;
  const std::chrono::year_month_day d{std::chrono::year{j}, std::chrono::month{m}, std::chrono::day{t}};
  if (!d.ok()) return std::nullopt;
  return d;
}

std::string tag_text(std::chrono::year_month_day d) {
  char puffer[48];
  std::snprintf(puffer, sizeof puffer, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return puffer;
}

QVariantMap leere_reihe() { return {{"tage", QVariantList()}, {"ersterTag", QString("")}}; }

}  // namespace

struct Hauptbruecke::AktivitaetAbdruck {
  std::string von;
  std::string heute;
  stats::TagesAbdruck tage;
  bool operator==(const AktivitaetAbdruck&) const = default;
};

struct Hauptbruecke::AktivitaetStand {
  // The window's dates, built once per window.
  std::optional<std::pair<std::string, std::string>> fenster;
  std::vector<std::string> daten;
  std::unordered_map<std::string, std::size_t> platz;
  // The last series computed with a fingerprint.
  std::shared_ptr<const AktivitaetAbdruck> abdruck;
  Json tage = Json::array();
  std::string erster;
};

std::shared_ptr<const Hauptbruecke::AktivitaetAbdruck> Hauptbruecke::_aktivitaet_fingerabdruck(
    const std::string& von, const std::string& heute) const {
  try {
    const auto s = stats::get();
    if (!s) return nullptr;
    if (!aktivitaet_) aktivitaet_ = std::make_shared<AktivitaetStand>();
    AktivitaetStand& stand = *aktivitaet_;
    if (!stand.fenster || stand.fenster->first != von || stand.fenster->second != heute) {
      const auto a = tag_aus(von);
      const auto b = tag_aus(heute);
      if (!a || !b) return nullptr;
      std::vector<std::string> daten;
      std::unordered_map<std::string, std::size_t> platz;
      for (auto d = std::chrono::sys_days(*a); d <= std::chrono::sys_days(*b); d += std::chrono::days(1)) {
        platz.emplace(tag_text(d), daten.size());
        daten.push_back(tag_text(d));
      }
      stand.daten = std::move(daten);
      stand.platz = std::move(platz);
      stand.fenster = std::make_pair(von, heute);
    }
    auto tage = s->tage_abdruck(stand.platz, stand.daten.size());
    if (!tage) return nullptr;
    return std::make_shared<const AktivitaetAbdruck>(AktivitaetAbdruck{von, heute, std::move(*tage)});
  } catch (...) {
    return nullptr;
  }
}

QVariantMap Hauptbruecke::_get_aktivitaet() const {
  try {
    const auto jetzt = local_time::current();
    const std::time_t t_heute = std::chrono::system_clock::to_time_t(jetzt);
    const std::time_t t_von = t_heute - static_cast<std::time_t>(_AKTIVITAET_TAGE_ZURUECK) * 86400;
    std::tm heute_teile{};
    std::tm von_teile{};
    if (!localtime_r(&t_heute, &heute_teile) || !localtime_r(&t_von, &von_teile)) return leere_reihe();
    const std::string heute = datum(heute_teile);
    const std::string von = datum(von_teile);
    const auto abdruck = _aktivitaet_fingerabdruck(von, heute);
    if (abdruck && aktivitaet_ && aktivitaet_->abdruck && *aktivitaet_->abdruck == *abdruck) {
      return {{"tage", als_qml(aktivitaet_->tage)}, {"ersterTag", QString::fromStdString(aktivitaet_->erster)}};
    }
    const auto s = stats::get();
    if (!s) return leere_reihe();
    const Json ergebnis = s->tagesreihe(von, heute);
    Json tage = ergebnis.contains("tage") && ergebnis["tage"].is_array() ? ergebnis["tage"] : Json::array();
    const auto e = ergebnis.find("erster_tag");
    std::string erster = e != ergebnis.end() && e->is_string() ? e->get<std::string>() : std::string();
    QVariantMap antwort{{"tage", als_qml(tage)}, {"ersterTag", QString::fromStdString(erster)}};
    if (abdruck) {
      if (!aktivitaet_) aktivitaet_ = std::make_shared<AktivitaetStand>();
      aktivitaet_->abdruck = abdruck;
      aktivitaet_->tage = std::move(tage);
      aktivitaet_->erster = std::move(erster);
    }
    return antwort;
  } catch (...) {
    return leere_reihe();
  }
}

QVariantMap Hauptbruecke::_get_start_karten() const {
  try {
    // The goal as a whole number; an empty value is none, other text fails.
    const Json roh = _cfg("tagesziel_woerter", 0);
    long long ziel = 0;
    if (roh.is_boolean()) ziel = roh.get<bool>() ? 1 : 0;
    else if (roh.is_number()) ziel = ganz(roh);
    else if (roh.is_string() && !roh.get<std::string>().empty()) ziel = std::stoll(roh.get<std::string>());
    else if (!roh.is_null() && !roh.is_string()) throw std::invalid_argument("goal");
    const Json tage = qml_json(_get_aktivitaet().value("tage"));
    const std::tm jetzt = lokal_jetzt();
    const std::chrono::year_month_day heute{std::chrono::year{jetzt.tm_year + 1900},
                                            std::chrono::month{static_cast<unsigned>(jetzt.tm_mon + 1)},
                                            std::chrono::day{static_cast<unsigned>(jetzt.tm_mday)}};
    const Json karten = startseite::karten::baue(tage.is_array() ? tage : Json::array(), heute, ziel);
    return als_qml(karten).toMap();
  } catch (...) {
  }
  try {
    return als_qml(startseite::karten::ersatz()).toMap();
  } catch (...) {
    return {{"ziel", 500}, {"zielEigen", false}, {"tage", QVariantList()}, {"zeitDiese", 0}, {"zeitVorher", 0}};
  }
}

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
      lokal = listenregeln::wochensumme(s->tagesreihe(datum(montag), datum(jetzt))).value_or(0);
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

}  // namespace quorvel::fenster
