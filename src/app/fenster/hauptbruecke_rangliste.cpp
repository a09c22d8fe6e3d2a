#include "account/account.h"
#include "account/frische.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/t_oder.h"
#include "account/woerter_buch.h"
#include "app/fenster/lb_abstaende.h"
#include "core/json_wert.h"
#include "records/stats.h"
#include "records/zahlen_boden.h"
#include "app/fenster/battle_werte.h"
#include "app/fenster/bruecke_werte.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/call_stack.h"
#include "ui/widgets/i18n.h"

#include <algorithm>
#include <stdexcept>
#include <variant>

namespace quorvel::fenster {

namespace {

// The sign-in situation as the account file has it, for the workers, which
// hold nothing of the bridge.
std::string anmeldelage_von_platte() noexcept {
  try {
    const account::AccountState st = account::load_state();
    return rangliste::anmeldelage(st.session_rejected, st.is_logged_in());
  } catch (...) {
    return rangliste::LB_ANMELDEGRUENDE[1];
  }
}

using Json = nlohmann::ordered_json;

std::string getrimmt(const std::string& s) {
  const auto anfang = s.find_first_not_of(" \t\r\n\f\v");
  if (anfang == std::string::npos) return {};
  return s.substr(anfang, s.find_last_not_of(" \t\r\n\f\v") - anfang + 1);
}

std::string text_von(const Json& e, const char* key) {
  const auto it = e.find(key);
  return it == e.end() || it->is_null() ? std::string() : json_wert::text_oder_leer(*it);
}

// A whole number the row needs: missing or empty gives 0, anything else
// that does not read makes the answer unreadable.
long long zahl_streng(const Json& e, const char* key) {
  const auto it = e.find(key);
  if (it == e.end() || !json_wert::wahr(*it)) return 0;
  const auto n = json_wert::als_ganzzahl(*it);
  if (!n) throw std::invalid_argument(key);
  return *n;
}

Json zeile(long long rank, const std::string& handle, const Json& avatar, const std::string& zier, const Json& e,
           bool ist_du) {
  const auto streak = e.find("streak");
  long long serie = 0;
  if (streak != e.end()) {
    const auto n = json_wert::als_ganzzahl(*streak);
    if (!n) throw std::invalid_argument("streak");
    serie = *n;
  }
  return Json{{"rank", rank},
              {"handle", handle},
              {"avatarFarbe", avatar.value("farbe", Json(""))},
              {"avatarBrille", avatar.value("brille", Json())},
              {"avatarKappe", avatar.value("kappe", Json())},
              {"avatarZeichen", avatar.value("zeichen", Json())},
              {"avatarGold", avatar.value("gold", Json(0))},
              {"avatarLevel", avatar.value("level", Json())},
              {"zier", zier},
              {"words", zahl_streng(e, "words")},
              {"streak", serie},
              {"country", text_von(e, "country")},
              {"best", zahl_streng(e, "best_day_words")},
              {"rankPrev", zahl_streng(e, "rank_prev")},
              {"isYou", ist_du}};
}

long long live_abzug(long long gap, long long zuwachs) { return std::max(0LL, gap - std::max(0LL, zuwachs)); }

}  // namespace

bool Hauptbruecke::_sitzung_verworfen() const noexcept {
  try {
    const auto st = _account_state();
    return st && st->session_rejected;
  } catch (...) {
    return false;
  }
}

std::string Hauptbruecke::_lb_anmeldelage() const noexcept {
  return rangliste::anmeldelage(_sitzung_verworfen(), _logged_in_fast());
}

std::string Hauptbruecke::_fetch_token() {
  try {
    const auto st = account::ensure_fresh(account::load_state());
    return st && st->is_logged_in() ? st->access_token : std::string();
  } catch (...) {
    return {};
  }
}

rangliste::Zugang Hauptbruecke::_lb_zugang() const {
  rangliste::Zugang z;
  z.uhr = rangliste_.uhr;
  z.anmeldelage = anmeldelage_von_platte;
  z.token = rangliste_.token ? rangliste_.token : std::function<std::string()>(&Hauptbruecke::_fetch_token);
  z.starten = [starter = pool_.starter()](std::function<void()> job) {
    return starter("lb_token", [job = std::move(job)](std::stop_token) { job(); });
  };
  z.abrufen = rangliste_.abrufen ? rangliste_.abrufen
                                 : [](const std::string& api, const std::string& token, double timeout) {
                                     return leaderboard::fetch(api, token, timeout);
                                   };
  return z;
}

void Hauptbruecke::_lb_log(const std::string& text) noexcept { rangliste::lb_log(text); }

QString Hauptbruecke::joinLeaderboard() {
  try {
    _set_prefs(nlohmann::ordered_json{{"leaderboard_optin", true}});
    if (accountInfo().value("loggedIn").toBool()) {
      _auto_join_leaderboard();
      return QString::fromStdString(t_oder("lb.join.done", "Du bist jetzt in der Rangliste dabei."));
    }
    Q_EMIT loginRequested();
    return QString::fromStdString(t_oder("lb.join.login", "Melde dich an, um in der Rangliste mitzumachen."));
  } catch (...) {
    return {};
  }
}

void Hauptbruecke::_melde_rueckstand(const std::string& periode, const nlohmann::ordered_json& server_woerter) {
  if (periode != "gesamt") return;
  account::AccountState st;
  long long lokal = 0;
  try {
    st = account::load_state();
    if (!st.is_logged_in()) return;
    const auto s = stats::get();
    if (!s) return;
    lokal = s->total_words();
  } catch (...) {
    return;
  }
  long long fehlend = 0;
  try {
    // Words the operator deducted and words still on their way are not
    // missing.
    fehlend = zahlen_boden::rueckstand_fehlend(lokal, server_woerter, std::max(0LL, st.srv_korrigiert),
                                               woerter_buch::BUCH().in_pruefung(_boden_konto(&st)));
  } catch (...) {
    long long server = 0;
    try {
      if (json_wert::wahr(server_woerter)) server = json_wert::als_ganzzahl(server_woerter).value_or(0);
    } catch (...) {
    }
    fehlend = lokal - server;
  }
  const double jetzt = rangliste_.uhr->seconds();
  if (!lb_seite::rueckstand_melden(periode, true, fehlend, jetzt, rueckstand_zuletzt_)) return;
  rueckstand_zuletzt_ = jetzt;
  Q_EMIT lbRueckstand(QVariant::fromValue(static_cast<qlonglong>(fehlend)));
}

// -- Leaderboard page: loading

void Hauptbruecke::selectLeaderboardPeriod(const QString& period_de) {
  auto& f = lb_seite_;
  if (!f.periode_gelesen) {
    f.seite.periode = f.seite.rows_periode = _get_lb_period().toStdString();
    f.periode_gelesen = true;
  }
  const std::string periode = lb_seite::periode_gueltig(period_de.toStdString());
  if (lb_seite::waehlen(f.seite, periode)) _set_prefs(Json{{"lb_period", periode}});
  _lb_geduld_start(periode);
  Q_EMIT leaderboardChanged();
  if (const std::string grund = _lb_anmeldelage(); !grund.empty()) {
    _apply_leaderboard_page(periode, lb_seite::anmelde_satz(grund));
  } else {
    _spawn_lb_fetch(periode, lb_seite::dienst_periode(periode));
  }
  _start_lb_polling();
}

void Hauptbruecke::stopLeaderboardPolling() {
  if (lb_seite_.poll_timer && lb_seite_.poll_timer->aktiv()) lb_seite_.poll_timer->stop();
}

bool Hauptbruecke::lb_poll_laeuft() const { return lb_seite_.poll_timer && lb_seite_.poll_timer->aktiv(); }

void Hauptbruecke::_lb_geduld_start(const std::string& periode) {
  auto& f = lb_seite_;
  try {
    if (!f.langsam_timer)
      f.langsam_timer =
          std::shared_ptr<verdrahtung::Takt>(_zeitgeber().takt(lb_seite::LB_LANGSAM_MS, false, [this] { _lb_dauert_laenger(); }));
    if (!f.geduld_timer)
      f.geduld_timer =
          std::shared_ptr<verdrahtung::Takt>(_zeitgeber().takt(lb_seite::LB_GEDULD_MS, false, [this] { _lb_geduld_abgelaufen(); }));
    f.seite.geduld_periode = periode;
    f.seite.langsam = false;
    f.langsam_timer->start();
    f.geduld_timer->start();
  } catch (const std::exception& e) {
    _lb_log(periode + ": Wartezeit nicht gestartet (" + call_stack::type_name(e) + ")");
  }
}

void Hauptbruecke::_lb_geduld_stop() {
  auto& f = lb_seite_;
  for (const auto& t : {f.langsam_timer, f.geduld_timer})
    if (t && t->aktiv()) t->stop();
  f.seite.langsam = false;
}

void Hauptbruecke::_lb_dauert_laenger() {
  if (!lb_seite::dauert_laenger(lb_seite_.seite)) return;
  Q_EMIT leaderboardChanged();
  _lb_log(lb_seite_.seite.geduld_periode + ": dauert laenger als " + std::to_string(lb_seite::LB_LANGSAM_MS) +
          " ms, laeuft weiter");
}

void Hauptbruecke::_lb_geduld_abgelaufen() {
  const auto zeile = lb_seite::geduld_abgelaufen(lb_seite_.seite, *lb_seite_.laeufe);
  if (!zeile) return;
  Q_EMIT leaderboardChanged();
  _lb_log(*zeile);
}

void Hauptbruecke::_spawn_lb_fetch(const std::string& periode, const std::string& api) {
  const auto laeufe = lb_seite_.laeufe;
  const auto lauf = lb_seite::abruf_beginnen(*laeufe, periode);
  if (!lauf) return;
  const bool gestartet = im_hintergrund(
      "lb_seite", [zugang = _lb_zugang(), laeufe, periode, api, lauf = *lauf](std::stop_token, const Zurueck& zurueck) {
        struct Ende {
          std::shared_ptr<lb_seite::Laeufe> laeufe;
          std::string periode;
          long long lauf;
          std::string zeile;
          ~Ende() {
            lb_seite::abruf_beenden(*laeufe, periode, lauf);
            if (!zeile.empty()) rangliste::lb_log(zeile);
          }
        } ende{laeufe, periode, lauf, {}};
        rangliste::lb_log(periode + ": Abruf gestartet (Lauf " + std::to_string(lauf) + ")");
        Json satz;
        try {
          rangliste::Notiz notiz;
          const double gefragt = zugang.uhr->wall_seconds();
          const auto ergebnis = rangliste::hole_mit_geduld(zugang, api, notiz);
          auto [s, zeile] = lb_seite::ergebnis_satz(periode, ergebnis, notiz, lauf, gefragt);
          satz = std::move(s);
          ende.zeile = std::move(zeile);
        } catch (const std::exception& e) {
          ende.zeile = periode + ": Abruf abgebrochen (" + call_stack::type_name(e) + ")";
          satz = lb_seite::abbruch_satz(lauf);
        }
        try {
          zurueck([periode, satz = std::move(satz)](Hauptbruecke& b) { Q_EMIT b._lbPageFetched(periode, satz); });
        } catch (...) {
        }
      });
  if (!gestartet) lb_seite::abruf_beenden(*laeufe, periode, *lauf);
}

void Hauptbruecke::_start_lb_polling() {
  auto& f = lb_seite_;
  try {
    if (!f.poll_timer)
      f.poll_timer = std::shared_ptr<verdrahtung::Takt>(_zeitgeber().takt(lb_seite::LB_POLL_MS, true, [this] { _poll_leaderboard(); }));
    if (!f.poll_timer->aktiv()) f.poll_timer->start();
  } catch (...) {
  }
}

void Hauptbruecke::_poll_leaderboard() {
  if (!_lb_anmeldelage().empty()) return;
  const std::string periode = lb_seite::periode_gueltig(lb_seite_.seite.periode);
  _spawn_lb_fetch(periode, lb_seite::dienst_periode(periode));
}

bool Hauptbruecke::_lb_antwort_verfallen(const std::string& periode, const Json& payload) {
  const auto zeile = lb_seite::antwort_verfallen(lb_seite_.seite, *lb_seite_.laeufe, periode, payload);
  if (!zeile) return false;
  _lb_log(*zeile);
  return true;
}

bool Hauptbruecke::_lb_hat_daten(const std::string& periode) const { return lb_seite::hat_daten(lb_seite_.seite, periode); }

void Hauptbruecke::_lb_antwort_unlesbar(const std::string& periode, const std::exception* fehler) {
  const std::string art = fehler ? call_stack::type_name(*fehler) : std::string("?");
  const std::string zeile = lb_seite::antwort_unlesbar(lb_seite_.seite, periode, art, "?");
  Q_EMIT leaderboardChanged();
  _lb_log(zeile);
}

// -- Leaderboard page: rows

void Hauptbruecke::_verfolger_abstaende(Json& rows, long long you_words, const Json& server_ahead,
                                        const std::string& periode) {
  auto& f = lb_seite_;
  f.gap_ahead = f.gap_behind = f.gap_top = 0;
  f.gap_you = you_words;
  f.gap_periode = periode.empty() ? f.seite.periode : periode;
  const auto a = lb_seite::verfolger_abstaende(rows, you_words, server_ahead);
  f.gap_ahead = a.ahead;
  f.gap_behind = a.behind;
  f.gap_top = a.top;
}

void Hauptbruecke::_apply_leaderboard_page(const std::string& periode, const Json& eingang) {
  const Json payload = eingang.is_object() ? eingang : Json::object();
  if (_lb_antwort_verfallen(periode, payload)) return;
  auto& f = lb_seite_;
  struct Schluss {
    Hauptbruecke* b;
    ~Schluss() { b->_lb_geduld_stop(); }
  } schluss{this};
  try {
    const bool error = json_wert::wahr(payload.value("error", Json(false)));
    if (error && json_wert::wahr(payload.value("transient", Json(false)))) {
      lb_seite::voruebergehend_fehlgeschlagen(f.seite, periode, payload);
      Q_EMIT leaderboardChanged();
      return;
    }
    lb_seite::antwort_angenommen(f.seite, periode, payload);
    const auto d = payload.find("data");
    const Json data = d != payload.end() && d->is_object() ? *d : Json::object();
    startkachel_.is_demo = json_wert::wahr(payload.value("demo", Json(false)));
    const auto y = data.find("you");
    const Json you = y != data.end() && y->is_object() ? *y : Json::object();
    if (const auto seq = you.find("last_seq"); seq != you.end())
      Q_EMIT lbSeqSeen(static_cast<int>(json_wert::wahr(*seq) ? json_wert::als_ganzzahl(*seq).value_or(0) : 0));
    const auto t = data.find("top");
    const Json top = t != data.end() && t->is_array() ? *t : Json::array();
    const long long you_words = zahl_streng(you, "words");
    const std::string you_id = text_von(you, "user_id");
    std::string you_handle = getrimmt(text_von(you, "handle"));
    if (you_handle.empty()) you_handle = getrimmt(_effective_handle());
    if (you_handle.empty()) you_handle = ui::i18n::t("lb.you");
    const Json eigen_avatar = _avatar_wahl_eigen();
    const std::string eigen_zier = _zier_eigen();

    Json rows = Json::array();
    long long i = 0;
    for (const Json& e : top) {
      if (!e.is_object()) throw std::invalid_argument("top");
      ++i;
      const bool ist_du = !you_id.empty() && text_von(e, "user_id") == you_id;
      if (ist_du) {
        rows.push_back(zeile(i, you_handle, eigen_avatar, eigen_zier, e, true));
      } else {
        const std::string h = text_von(e, "handle");
        rows.push_back(zeile(i, h.empty() ? "?" : h, _avatar_wahl_fremd(e), _zier_fremd(e), e, false));
      }
    }
    long long you_rank = zahl_streng(you, "rank");
    if (you_rank == 0 && !top.empty() && you_words > 0) {
      you_rank = 1;
      for (const Json& e : top)
        if (zahl_streng(e, "words") > you_words) ++you_rank;
    }
    if (you_id.empty() && you_rank > 0)
      for (Json& r : rows)
        if (r["rank"] == you_rank) r["isYou"] = true;
    Json ahead = Json::object();
    if (!f.seite.error)
      if (const auto a = data.find("ahead"); a != data.end() && a->is_object()) ahead = *a;
    _verfolger_abstaende(rows, you_words, ahead.empty() ? Json() : ahead, periode);
    f.seite.rows = rows;
    f.seite.rows_periode = periode;

    Json block{{"rank", you_rank},
               {"words", you_words},
               {"handle", you_handle},
               {"avatarFarbe", eigen_avatar["farbe"]},
               {"avatarBrille", eigen_avatar["brille"]},
               {"avatarKappe", eigen_avatar["kappe"]},
               {"avatarZeichen", eigen_avatar["zeichen"]},
               {"avatarGold", eigen_avatar["gold"]},
               {"avatarLevel", eigen_avatar["level"]},
               {"zier", eigen_zier},
               {"streak", statistik_.streak_days},
               {"country", text_von(you, "country")},
               {"percentile", zahl_streng(you, "percentile")},
               {"gapAhead", f.gap_ahead},
               {"gapBehind", f.gap_behind},
               {"gapTop", f.gap_top}};
    f.you = block;
    const bool echt = !f.seite.error;
    _serie_vom_konto(you, echt);
    if (Json werte = battle::duell_werte_lesen(you, echt); !werte.empty()) startkachel_.duell_werte = std::move(werte);
    for (const auto& [k, v] : startkachel_.duell_werte.items()) f.you[k] = v;
    _melde_rueckstand(periode, you_words);
    f.ahead_page[periode] =
        ahead.empty() ? Json::object()
                      : Json{{"handle", text_von(ahead, "handle")},
                             {"country", text_von(ahead, "country")},
                             {"words", battle::zahl(ahead, "words")},
                             {"gap", battle::zahl(ahead, "gap")}};
    QVariantList podium;
    for (std::size_t n = 0; n < rows.size() && n < 3; ++n)
      podium.push_back(als_qml(Json{{"handle", rows[n]["handle"]}, {"words", rows[n]["words"]}}));
    f.podium = podium;
    f.seite.periode = periode;
    f.periode_gelesen = true;
    std::optional<double> gefragt;
    if (const auto g = payload.find("gefragt"); g != payload.end() && g->is_number() && g->get<double>() != 0.0)
      gefragt = g->get<double>();
    _lb_basis_uebernehmen(periode, you_words, gefragt);
    f.last_fetch = rangliste_.uhr->wall_seconds();
    Q_EMIT leaderboardChanged();
  } catch (const std::exception& e) {
    _lb_antwort_unlesbar(periode, &e);
  }
}

QString Hauptbruecke::_get_lb_period() const {
  if (lb_seite_.periode_gelesen) return QString::fromStdString(lb_seite_.seite.periode);
  return QString::fromStdString(lb_seite::periode_gueltig(json_wert::text_oder_leer(_cfg("lb_period", "woche"))));
}

QVariantList Hauptbruecke::_get_lb_rows() const { return als_qml(lb_seite_.seite.rows).toList(); }

QVariant Hauptbruecke::_get_lb_you() const { return als_qml(lb_seite_.you); }

QVariant Hauptbruecke::_get_lb_page_ahead() const {
  try {
    const auto& f = lb_seite_;
    const auto it = f.ahead_page.find(f.seite.periode);
    if (it == f.ahead_page.end() || it->empty()) return QVariantMap();
    Json vorne = *it;
    if (f.gap_periode == f.seite.periode)
      vorne["gap"] = live_abzug(vorne.value("gap", 0LL), _lb_zahl(f.gap_periode) - f.gap_you);
    return als_qml(vorne);
  } catch (...) {
    return QVariantMap();
  }
}

int Hauptbruecke::_get_lb_gap_ahead() const {
  const auto& f = lb_seite_;
  try {
    if (f.gap_periode == f.seite.periode)
      return static_cast<int>(live_abzug(f.gap_ahead, _lb_zahl(f.gap_periode) - f.gap_you));
  } catch (...) {
  }
  return static_cast<int>(f.gap_ahead);
}

int Hauptbruecke::_get_lb_gap_top() const {
  const auto& f = lb_seite_;
  try {
    if (f.gap_periode == f.seite.periode)
      return static_cast<int>(live_abzug(f.gap_top, _lb_zahl(f.gap_periode) - f.gap_you));
  } catch (...) {
  }
  return static_cast<int>(f.gap_top);
}

}  // namespace quorvel::fenster
