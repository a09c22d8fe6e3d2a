#include <chrono>
#include <cmath>
#include <ctime>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "account/account.h"
#include "account/konto_stand.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/lb_seite.h"
#include "core/local_time.h"
#include "records/stats.h"
#include "records/zahlen_boden.h"

// The user's own word counts: the server's last snapshot, the words booked
// on this PC since and the running dictation, cut into the windows the
// server counts in. The day follows the PC's time zone (the server filters
// it by the day key the request carries); week and month are UTC.
namespace quorvel::fenster {

namespace {

double jetzt_oder(std::optional<double> now) {
  return now ? *now : std::chrono::duration<double>(local_time::current().time_since_epoch()).count();
}

std::tm lokal(double ts) {
  const auto t = static_cast<std::time_t>(std::floor(ts));
  std::tm teile{};
  if (!localtime_r(&t, &teile)) throw std::out_of_range("local time");
  return teile;
}

std::string datum(int jahr, int monat, int tag) {
  char puffer[48];
  std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02d", jahr, monat, tag);
  return puffer;
}

std::string lokales_datum(double ts) {
  const std::tm t = lokal(ts);
  return datum(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

// Whole UTC days since 1970-01-01 and the weekday index, Monday 0.
long long utc_tage(double ts) { return static_cast<long long>(std::floor(ts / 86400.0)); }
long long wochentag(long long tage) { return ((tage + 3) % 7 + 7) % 7; }

std::string utc_datum(long long tage) {
  const auto t = static_cast<std::time_t>(tage * 86400);
  std::tm teile{};
  if (!gmtime_r(&t, &teile)) throw std::out_of_range("utc time");
  return datum(teile.tm_year + 1900, teile.tm_mon + 1, teile.tm_mday);
}

long long seit(const std::shared_ptr<stats::Stats>& s, double ts) noexcept {
  if (!s) return 0;
  try {
    return std::max(0LL, s->woerter_seit(ts));
  } catch (...) {
    return 0;
  }
}

// The period the ranking page shows; "woche" for anything else.
std::string gezeigte_periode(const nlohmann::ordered_json& wert) {
  return lb_seite::periode_gueltig(wert.is_string() ? wert.get<std::string>() : "");
}

}  // namespace

double Hauptbruecke::_tagesbeginn_unix(std::optional<double> now) {
  std::tm t = lokal(jetzt_oder(now));
  t.tm_hour = t.tm_min = t.tm_sec = 0;
  t.tm_isdst = -1;
  return static_cast<double>(std::mktime(&t));
}

double Hauptbruecke::_wochenbeginn_unix(std::optional<double> now) {
  const double ts = jetzt_oder(now);
  const int index = (lokal(ts).tm_wday + 6) % 7;
  return _tagesbeginn_unix(ts) - index * 86400.0;
}

std::string Hauptbruecke::_server_wochenschluessel(std::optional<double> now) {
  const long long tage = utc_tage(jetzt_oder(now));
  return utc_datum(tage - wochentag(tage));
}

std::pair<std::string, double> Hauptbruecke::_lb_fenster(const std::string& periode, std::optional<double> now) {
  const double ts = jetzt_oder(now);
  if (periode == "tag") return {lokales_datum(ts), _tagesbeginn_unix(ts)};
  const long long tage = utc_tage(ts);
  long long anfang = 0;
  if (periode == "woche") {
    anfang = tage - wochentag(tage);
  } else if (periode == "monat") {
    const auto t = static_cast<std::time_t>(tage * 86400);
    std::tm teile{};
    if (!gmtime_r(&t, &teile)) throw std::out_of_range("utc time");
    anfang = tage - (teile.tm_mday - 1);
  } else {
    return {"gesamt", 0.0};
  }
  return {utc_datum(anfang), static_cast<double>(anfang * 86400)};
}

std::string Hauptbruecke::_boden_konto(const account::AccountState* st) {
  try {
    const std::string k = account::account_key(st ? st->email : std::string());
    if (k.empty()) return {};
    const auto payload = st->_signed_payload();
    const auto sub = payload.find("sub");
    if (sub != payload.end() && sub->is_string() && !sub->get<std::string>().empty())
      return k + ":" + sub->get<std::string>();
    return k;
  } catch (...) {
    return {};
  }
}

std::string Hauptbruecke::_buch_konto(const account::AccountState* st) {
  try {
    return account::account_key(st ? st->email : std::string());
  } catch (...) {
    return {};
  }
}

nlohmann::ordered_json Hauptbruecke::_server_woerter() const {
  nlohmann::ordered_json ergebnis{{"heute", 0}, {"gesamt", 0}, {"hat_basis", false}};
  try {
    const auto st = _account_state();
    const auto s = stats::get();
    if (!st || !s || !(st->srv_stats_at > 0.0)) return ergebnis;
    const double jetzt = jetzt_oder(std::nullopt);
    const double at = st->srv_stats_at;
    long long gesamt = std::max(0LL, st->srv_words_total) + seit(s, at);
    // The server may still hand over a day it has not rolled over.
    const std::string heute_schluessel = lokales_datum(jetzt);
    const long long tag = st->srv_day_key == heute_schluessel ? std::max(0LL, st->srv_day_words) : 0;
    long long heute = tag + seit(s, std::max(at, _tagesbeginn_unix(jetzt)));
    const std::string konto = _boden_konto(st.get());
    auto& boden = zahlen_boden::BODEN();
    gesamt = boden.anwenden(konto, "gesamt", gesamt, "", st->srv_korrektur_id);
    heute = boden.anwenden(konto, "heute", heute, heute_schluessel, st->srv_korrektur_id);
    ergebnis = {{"heute", heute}, {"gesamt", gesamt}, {"hat_basis", true}};
  } catch (...) {
  }
  return ergebnis;
}

nlohmann::ordered_json Hauptbruecke::_server_wochenwoerter() const {
  nlohmann::ordered_json ergebnis{{"woche", 0}, {"hat_basis", false}};
  try {
    const auto st = _account_state();
    const auto s = stats::get();
    if (!st || !s || !(st->srv_stats_at > 0.0)) return ergebnis;
    const double jetzt = jetzt_oder(std::nullopt);
    const std::string schluessel = _server_wochenschluessel(jetzt);
    // On a Monday the server may still report last week's row.
    const long long server = st->srv_week_key == schluessel ? std::max(0LL, st->srv_week_words) : 0;
    long long woche = server + seit(s, std::max(st->srv_stats_at, _wochenbeginn_unix(jetzt)));
    woche = zahlen_boden::BODEN().anwenden(_boden_konto(st.get()), "woche", woche, schluessel, st->srv_korrektur_id);
    ergebnis = {{"woche", woche}, {"hat_basis", true}};
  } catch (...) {
  }
  return ergebnis;
}

std::optional<StatistikFelder::Basis> Hauptbruecke::_lb_fach(const std::string& periode,
                                                             std::optional<double> now) const {
  try {
    const auto it = statistik_.lb_basis.find(periode);
    if (it == statistik_.lb_basis.end()) return std::nullopt;
    // Both checks on every read: another account or a past window never
    // lends its figure.
    if (it->second.konto != konto_seite_.lb_konto_marke) return std::nullopt;
    if (it->second.fenster != _lb_fenster(periode, jetzt_oder(now)).first) return std::nullopt;
    return it->second;
  } catch (...) {
    return std::nullopt;
  }
}

void Hauptbruecke::_lb_basis_uebernehmen(const std::string& periode, long long woerter, std::optional<double> now) {
  try {
    const double t = jetzt_oder(now);
    StatistikFelder::Basis neu{std::max(0LL, woerter), konto_seite_.lb_konto_marke, _lb_fenster(periode, t).first, t};
    const auto alt = _lb_fach(periode, t);
    auto& basis = statistik_.lb_basis;
    if (alt && neu.woerter >= alt->woerter) {
      // The server only lags behind the words counted here: the old base
      // and its origin stay. Server is compared with server, so a lower
      // figure (a correction) is taken over even though the count falls.
      const long long vorher = _lb_zahl(periode, t);
      basis[periode] = neu;
      if (_lb_zahl(periode, t) < vorher) basis[periode] = *alt;
      return;
    }
    basis[periode] = std::move(neu);
  } catch (...) {
  }
}

long long Hauptbruecke::_lb_zahl(const std::string& periode, std::optional<double> now) const {
  try {
    const double t = jetzt_oder(now);
    const auto basis = _lb_fach(periode, t);
    const double anfang = _lb_fenster(periode, t).second;
    long long n = basis ? basis->woerter : 0;
    const double ursprung = basis ? std::max(basis->zeit, anfang) : anfang;
    n += seit(stats::get(), ursprung);
    return n + std::max(0LL, _lb_lauf_offen());
  } catch (...) {
    return 0;
  }
}

long long Hauptbruecke::_lb_lauf_offen() const {
  try {
    const auto s = stats::get();
    if (!s) return lauf_offen(statistik_.lauf, {});
    // A failing reading counts as not booked.
    return lauf_offen(statistik_.lauf, [&s](double ts) {
      try {
        return s->woerter_seit(ts);
      } catch (...) {
        return 0LL;
      }
    });
  } catch (...) {
    return 0;
  }
}

long long Hauptbruecke::_lb_gebucht_gesamt() const { return seit(stats::get(), 0.0); }

long long Hauptbruecke::_lb_you_words_srv() const {
  const auto basis = _lb_fach(gezeigte_periode(_cfg("lb_period", "woche")));
  return basis ? basis->woerter : 0;
}

void Hauptbruecke::_set_lb_you_words_srv(long long woerter) {
  _lb_basis_uebernehmen(gezeigte_periode(_cfg("lb_period", "woche")), woerter);
}

double Hauptbruecke::_lb_you_words_at() const {
  const auto basis = _lb_fach(gezeigte_periode(_cfg("lb_period", "woche")));
  return basis ? basis->zeit : 0.0;
}

}  // namespace quorvel::fenster
