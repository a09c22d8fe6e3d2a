#include <chrono>
#include <ctime>
#include <random>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>

#include "account/account.h"
#include "account/konto_stand.h"
#include "app/fenster/buddy_regeln.h"
#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/lb_seite.h"
#include "app/verdrahtung/nachbarn.h"
#include "core/branding.h"
#include "core/call_stack.h"
#include "core/funktionsschalter.h"
#include "core/local_time.h"
#include "core/logging.h"
#include "dictation/textrules/dictionary_store.h"
#include "models/models_catalog.h"
#include "records/abzeichen.h"
#include "records/history/history.h"
#include "records/stats.h"
#include "records/zahlen_boden.h"

namespace quorvel::fenster {

namespace {

std::string katalogtext(const std::string& key, const std::map<std::string, std::string>& werte) {
  auto& o = verdrahtung::nachbarn::alle().oberflaeche;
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

double wanduhr() { return std::chrono::duration<double>(local_time::current().time_since_epoch()).count(); }

std::tm lokal_teile(double ts) {
  const auto t = static_cast<std::time_t>(std::floor(ts));
  std::tm teile{};
  if (!localtime_r(&t, &teile)) throw std::out_of_range("local time");
  return teile;
}

std::string lokaler_tag(double ts) {
  const std::tm teile = lokal_teile(ts);
  char puffer[16];
  std::strftime(puffer, sizeof puffer, "%Y-%m-%d", &teile);
  return puffer;
}

void refresh_fehler(const char* schritt, const std::exception* e) noexcept {
  try {
    logging::get("ui_qml.backend")
        .warning("Statistik {}: {}", schritt, e ? call_stack::type_name(*e) : std::string("?"));
  } catch (...) {
  }
}

// One guarded step: a failure is logged and the refresh goes on.
template <typename F>
void geschuetzt(const char* schritt, F&& f) noexcept {
  try {
    f();
  } catch (const std::exception& e) {
    refresh_fehler(schritt, &e);
  } catch (...) {
    refresh_fehler(schritt, nullptr);
  }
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

// -- Statistics

// The figures first, then the day they belong to and the calendar timer;
// a second call computes the figures again and leaves the timer running.
void Hauptbruecke::statistik_starten() {
  refresh();
  auto& f = statistik_;
  try {
    f.calendar_day = lokaler_tag(wanduhr());
    if (f.calendar_timer) return;
    f.calendar_timer = _zeitgeber().takt(30000, true, [this] {
      try {
        _calendar_tick();
      } catch (const std::exception& e) {
        refresh_fehler("Kalender", &e);
      } catch (...) {
        refresh_fehler("Kalender", nullptr);
      }
    });
    f.calendar_timer->start();
  } catch (const std::exception& e) {
    refresh_fehler("Kalender", &e);
  }
}

void Hauptbruecke::_calendar_tick() {
  if (lokaler_tag(wanduhr()) != statistik_.calendar_day) refresh();
  Q_EMIT lbActivitySync();
}

void Hauptbruecke::refresh() {
  ++verlauf_erneuert_;
  try {
    auto& f = statistik_;
    const double jetzt = wanduhr();
    // 1-2: the entries; signed out, a first start seeds its figures from them.
    const history::Liste eintraege = history_ ? history_->items() : history::Liste{};
    const auto s = stats::get();
    if (s && _acct_key().empty()) s->seed_from_history(Json(eintraege));
    // 3-5
    const auto [woerter, diktate] = s ? s->words_today(jetzt) : std::pair<long long, long long>{0, 0};
    f.dictates_today = diktate;
    f.streak_days = s ? s->streak_days(jetzt) : 0;
    f.calendar_day = lokaler_tag(jetzt);
    // 6: the streak shown never sinks below the server's or what was shown.
    const auto boden_werte = [this] {
      const auto st = _account_state();
      return std::pair<std::string, long long>{_boden_konto(st.get()), st ? st->srv_korrektur_id : 0};
    };
    geschuetzt("Serie", [&] {
      const auto st = _account_state();
      const auto [konto, epoche] = boden_werte();
      const long long gezeigt = zahlen_boden::serie_anzeige(f.streak_days, st ? account::als_json(*st) : Json(),
                                                            f.calendar_day);
      f.streak_days = zahlen_boden::BODEN().anwenden(konto, "serie", gezeigt, f.calendar_day, epoche);
    });
    // 7-8
    Q_EMIT lbActivitySync();
    f.minutes_saved = s ? s->minutes_saved() : 0;
    // 9: the server's figures where the account has them.
    const Json server = _server_woerter();
    const bool basis = server.value("hat_basis", false);
    long long gesamt = 0;
    if (basis) {
      f.words_today = server.value("heute", 0LL);
      gesamt = server.value("gesamt", 0LL);
    } else {
      f.words_today = woerter;
      gesamt = s ? s->total_words() : 0;
      geschuetzt("Gesamt", [&] {
        const auto [konto, epoche] = boden_werte();
        gesamt = zahlen_boden::BODEN().anwenden(konto, "gesamt", gesamt, "", epoche);
      });
    }
    // 10-11
    f.lb_heute_gebucht = _lb_gebucht_gesamt();
    const Stufe stufe = stufe_aus_woertern(gesamt);
    f.level = stufe.level;
    f.xp_percent = stufe.percent;
    f.xp_into = stufe.into;
    f.xp_span = stufe.span;
    // 12: today against yesterday, only on the local figures.
    const Json tage = s ? s->day_word_map() : Json::object();
    const auto gestern_it = tage.find(lokaler_tag(jetzt - 86400.0));
    const long long gestern = gestern_it != tage.end() ? gestern_it->get<long long>() : 0;
    const auto prozent = basis ? std::nullopt : vergleich_prozent(woerter, gestern);
    f.words_delta_text = prozent ? QString::fromStdString(katalogtext("home.vs_yesterday", {{"pct", prozent_text(*prozent)}}))
                                 : QString();
    f.words_delta_negative = prozent && *prozent < 0;
    // 13-14
    QVariantList kurz;
    for (std::size_t i = 0; i < eintraege.size() && i < 8; ++i) kurz.push_back(als_qml(kurzform(eintraege[i])));
    f.last_dictates = kurz;
    const bool korrektur_an = funktionsschalter::groq_verbesserung_an();
    QVariantList liste;
    const auto anzahl = static_cast<long long>(eintraege.size());
    for (long long i = 0; i < anzahl; ++i) liste.push_back(als_qml(anzeigeform(eintraege[i], anzahl - i, korrektur_an)));
    f.history_items = liste;
    // 15-16
    _rebuild_trash();
    _kick_rank_week_fetch();
    // 17: the running dictation ends once the statistics hold its words.
    bool gebucht = true;
    if (f.lauf.ab > 0.0 && s) geschuetzt("Lauf", [&] { gebucht = s->woerter_seit(f.lauf.ab) > 0; });
    if (gebucht) f.lauf.woerter = f.lauf.vorschau = 0;
    // 18
    geschuetzt("Rangzahl", [&] {
      const long long live = _get_lb_you_words_live();
      if (live != f.lb_you_words_gemeldet) {
        f.lb_you_words_gemeldet = live;
        Q_EMIT leaderboardChanged();
      }
    });
    // 19-21
    geschuetzt("Woerterbuch", [&] { f.woerterbuch_stand = dictionary::load(); });
    geschuetzt("Merker", [&] {
      if (!s || s->merker_hat(abzeichen::MERKER_QUORVEL)) return;
      std::string name = branding::APP_NAME;
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      for (const auto& e : eintraege) {
        const auto t = e.find("text");
        if (t == e.end() || !t->is_string()) continue;
        std::string klein = t->get<std::string>();
        std::transform(klein.begin(), klein.end(), klein.begin(), [](unsigned char c) { return std::tolower(c); });
        if (klein.find(name) != std::string::npos) {
          _merker(std::string(abzeichen::MERKER_QUORVEL));
          break;
        }
      }
    });
    QVariantList abzeichen_neu;
    geschuetzt("Abzeichen", [&] {
      if (!s) return;
      const Json liste = abzeichen::abzeichen_liste(*s, _abzeichen_konto(),
                                                    f.woerterbuch_stand ? *f.woerterbuch_stand : Json());
      for (const auto& a : liste) abzeichen_neu.push_back(als_qml(a));
    });
    if (abzeichen_neu != f.abzeichen_liste) {
      f.abzeichen_liste = abzeichen_neu;
      Q_EMIT abzeichenChanged();
    }
    // 22
    Q_EMIT statsChanged();
  } catch (const std::exception& e) {
    refresh_fehler("refresh", &e);
  } catch (...) {
    refresh_fehler("refresh", nullptr);
  }
}

namespace {

// A word sum as QML may hand it: a whole number, a number cut to its whole
// part, or a text of digits; anything else is no sum.
std::optional<long long> als_summe(const QVariant& wert) {
  switch (wert.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return wert.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
      const double zahl = wert.toDouble();
      if (!std::isfinite(zahl) || std::abs(zahl) > 9.0e18) return std::nullopt;
      return static_cast<long long>(std::trunc(zahl));
    }
    case QMetaType::QString: {
      bool ok = false;
      const long long zahl = wert.toString().trimmed().toLongLong(&ok);
      if (ok) return zahl;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

double als_marke(const QVariant& wert) {
  bool ok = false;
  const double zahl = wert.isValid() && !wert.isNull() && wert.typeId() != QMetaType::Bool ? wert.toDouble(&ok) : 0.0;
  return ok && std::isfinite(zahl) ? zahl : 0.0;
}

}  // namespace

void Hauptbruecke::meldeGesprocheneWoerter(const QVariant& woerter, const QVariant& ab) {
  const std::optional<long long> summe = als_summe(woerter);
  if (summe && gesprochene_melden(statistik_.lauf, *summe, als_marke(ab))) _lauf_stand_melden();
}

void Hauptbruecke::meldeVorlaeufigeWoerter(const QVariant& woerter, const QVariant& ab) {
  const std::optional<long long> summe = als_summe(woerter);
  if (summe && vorlaeufige_melden(statistik_.lauf, *summe, als_marke(ab))) _lauf_stand_melden();
}

void Hauptbruecke::_lauf_stand_melden() {
  try {
    const long long live = _get_lb_you_words_live();
    if (live != statistik_.lb_you_words_gemeldet) {
      statistik_.lb_you_words_gemeldet = live;
      Q_EMIT leaderboardChanged();
    }
  } catch (...) {
  }
  Q_EMIT statsChanged();
}

int Hauptbruecke::_get_words_today() const {
  try {
    const long long nachher = std::max(0LL, _lb_gebucht_gesamt() - statistik_.lb_heute_gebucht);
    return static_cast<int>(statistik_.words_today + nachher + _lb_lauf_offen());
  } catch (...) {
    return static_cast<int>(statistik_.words_today);
  }
}

int Hauptbruecke::_get_streak_days() const {
  try {
    if (const auto s = stats::get()) return static_cast<int>(s->streak_days(wanduhr()));
  } catch (...) {
  }
  return static_cast<int>(statistik_.streak_days);
}

int Hauptbruecke::_get_lb_you_week_words_live() const {
  try {
    return static_cast<int>(_lb_zahl("woche"));
  } catch (...) {
    return 0;
  }
}

int Hauptbruecke::_get_lb_you_words_live() const {
  try {
    const Json periode = _cfg("lb_period", "woche");
    return static_cast<int>(_lb_zahl(lb_seite::periode_gueltig(periode.is_string() ? periode.get<std::string>() : "")));
  } catch (...) {
    return 0;
  }
}

}  // namespace quorvel::fenster
