// The word booking: every delivered word count goes into the ledger as an
// open row before anything is sent, and only the ranking service's receipt
// closes it. Only numbers leave the machine.
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "account/konto_stand.h"
#include "account/lesebuendel.h"
#include "account/rechtsstand_sperre.h"
#include "account/woerter_buch.h"
#include "core/call_stack.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/diktat/diktatweg_pruefungen.h"
#include "core/json_wert.h"
#include "core/local_time.h"
#include "core/text/utf8_text.h"
#include "core/wortzahl.h"
#include "records/leaderboard.h"

namespace quorvel::controller {

namespace {

using woerter_buch::BUCH;

// One catch-up run at a time in the process; taken only without waiting.
std::mutex WOERTER_NACHHOLEN;

constexpr std::string_view KONTO_PRAEFIX = "account:";

// Ranking lines go to standard output, not to the application log.
void konsole(const std::string& zeile) {
  static std::mutex sperre;
  std::lock_guard lock(sperre);
  std::fputs((zeile + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string konto_aus_kontext(const std::optional<diktat::AusgabeKontext>& kontext) {
  if (kontext && kontext->besitzer.starts_with(KONTO_PRAEFIX)) return kontext->besitzer.substr(KONTO_PRAEFIX.size());
  return {};
}

// A count from the interface: a false value is 0, anything that is no whole
// number none.
std::optional<long long> zahl_oder_null(const Json& wert) {
  if (!json_wert::wahr(wert)) return 0;
  return json_wert::als_ganzzahl(wert);
}

// How the ledger and the console name a failure: by its type, never its text.
std::string fehlername(std::exception_ptr fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (const std::exception& e) {
    return call_stack::type_name(e);
  } catch (...) {
    return "Exception";
  }
}

// What the booking hands its worker; from the worker's start on it owns it.
struct Meldeauftrag {
  long long woerter = 0;
  std::optional<diktat::AusgabeKontext> context;
  std::optional<std::string> buch_id;
  std::optional<std::string> expected_account;
  std::string token;
  std::shared_ptr<const Json> bound_state;
  std::shared_ptr<const Json> ingest_account;
  long long seq = 0;
  std::string report_id;
  Json activity = Json::object();
  double activity_dictated = 0.0;
  bool nachtrag = false;
};

void stehen_lassen(const std::optional<std::string>& buch_id, const std::string& grund) noexcept {
  if (buch_id) BUCH().fehlgeschlagen(*buch_id, grund, false);
}

// Applies the server's answer to the row; never fails.
void buch_ergebnis(const std::optional<std::string>& buch_id, long long woerter, const Json& antwort,
                   const std::function<void()>& hinweis) noexcept {
  if (!buch_id) return;
  try {
    auto& buch = BUCH();
    std::string ausgang;
    if (json_wert::wahr(antwort.value("verworfen", Json(false)))) {
      buch.gemeldet(*buch_id, true);
      ausgang = "als Doublette erkannt";
    } else if (json_wert::wahr(antwort.value("ok", Json(false)))) {
      buch.gemeldet(*buch_id);
      const std::string grund = woerter_buch::sicherer_fehler(json_wert::text_oder_leer(antwort.value("gebucht_grund", Json())));
      if (json_wert::wahr(antwort.value("capped", Json(false)))) {
        const long long hinzu = json_wert::als_ganzzahl(antwort.value("hinzu", Json(0))).value_or(0);
        ausgang = "gemeldet, aber gekappt (gebucht " + std::to_string(hinzu) + " von " + std::to_string(woerter) + ")";
      } else if (antwort.contains("gebucht_grund") && json_wert::wahr(antwort["gebucht_grund"])) {
        ausgang = "gemeldet (" + (grund.empty() ? std::string("ok") : grund) + ")";
      } else {
        ausgang = "gemeldet";
      }
    } else if (json_wert::wahr(antwort.value("rechtsstand", Json(false)))) {
      buch.fehlgeschlagen(*buch_id, "rechtsstand", false);
      ausgang = "Rechtsstand fehlt, bleibt offen";
    } else {
      std::string fehler = json_wert::text_oder_leer(antwort.value("fehler", Json()));
      if (fehler.empty()) fehler = "fehler";
      buch.fehlgeschlagen(*buch_id, fehler);
      std::string sicher = woerter_buch::sicherer_fehler(fehler);
      ausgang = "nicht angekommen (" + (sicher.empty() ? std::string("fehler") : sicher) + "), bleibt offen";
    }
    buch.protokoll(std::to_string(woerter) + " Woerter: " + ausgang);
    hinweis();
  } catch (...) {
  }
}

// The worker of one report.
void melden(Controller& c, const Meldeauftrag& m) {
  auto& buch = BUCH();
  try {
    if (m.buch_id) buch.beginne_senden(*m.buch_id);
    if (!c._ausgabe_konto_gueltig(m.context, true)) return stehen_lassen(m.buch_id, "konto_gewechselt");
    // A renewed session is stored only while the dictation's account holds.
    auto waechter = [&c, kontext = m.context] { return c._ausgabe_konto_gueltig(kontext, true); };
    std::string token = m.token;
    if (!m.expected_account) {
      const Json frisch = m.context ? account::ensure_fresh(*m.bound_state, waechter)
                                    : account::ensure_fresh(*m.ingest_account);
      if (!c._ausgabe_konto_gueltig(m.context, true)) return stehen_lassen(m.buch_id, "konto_gewechselt");
      if (!account::is_logged_in(frisch) ||
          (!m.context && account::session_identity(frisch) != account::session_identity(*m.ingest_account))) {
        return stehen_lassen(m.buch_id, "sitzung_gewechselt");
      }
      token = account::access_token(frisch);
    }
    double dictated = 0.0;
    if (m.nachtrag && m.buch_id) dictated = buch.diktat_zeit(*m.buch_id);
    if (m.nachtrag && m.activity_dictated != 0.0) dictated = std::max(0.0, m.activity_dictated);
    const Json antwort = leaderboard::ingest({.seq = m.seq,
                                              .words = m.woerter,
                                              .access_token = token,
                                              .timeout = 6.0,
                                              .nachtrag = m.nachtrag,
                                              .report_id = m.report_id,
                                              .aktivitaet = m.activity,
                                              .dictated_at = dictated != 0.0 ? std::optional(dictated) : std::nullopt});
    buch_ergebnis(m.buch_id, m.woerter, antwort, [&c] { c._zahlen_hinweis_melden(); });
    if (!c._ausgabe_konto_gueltig(m.context, true)) return;
    const bool ok = json_wert::wahr(antwort.value("ok", Json(false)));
    if (json_wert::wahr(antwort.value("verworfen", Json(false)))) {
      konsole("[leaderboard] Meldung verworfen (seq=" + std::to_string(m.seq) +
              "); Zaehler wird beim naechsten Abgleich nachgezogen.");
    } else if (!ok) {
      konsole("[leaderboard] Meldung fehlgeschlagen.");
    }
    if (ok && !m.nachtrag) c._woerter_nachholen();
  } catch (...) {
    const std::string name = fehlername(std::current_exception());
    konsole("[leaderboard] " + name);
    if (m.buch_id) buch.fehlgeschlagen(*m.buch_id, name);
  }
}

}  // namespace

void Controller::woerter_nachholen() { _woerter_nachholen(); }

std::optional<Json> Controller::_konto_frisch() {
  if (!account_.load()) return std::nullopt;
  try {
    account_.store(std::make_shared<const Json>(bausteine_.konto_laden()));
  } catch (const std::exception&) {
    // An unreadable account file keeps the state held so far.
  }
  return *account_.load();
}

void Controller::_ingest_words(long long woerter, std::optional<std::string> expected_account,
                               std::optional<std::string> bound_token) {
  _ingest_words(woerter, Buchungswunsch{.nachtrag = false,
                                        .expected_account = std::move(expected_account),
                                        .bound_token = std::move(bound_token),
                                        .buch_id = std::nullopt,
                                        .diktat_unbekannt = false});
}

void Controller::_ingest_words(long long woerter, const Buchungswunsch& w) {
  Meldeauftrag m;
  m.woerter = woerter;
  m.nachtrag = w.nachtrag;
  m.expected_account = w.expected_account;
  if (!w.nachtrag && !w.expected_account) m.context = _ausgabe_context_holen();
  if (woerter <= 0) return;
  if (!w.expected_account && w.bound_token) return;

  auto& buch = BUCH();
  try {
    if (w.buch_id) {
      m.buch_id = *w.buch_id;
    } else {
      std::string key;
      if (w.expected_account) {
        key = *w.expected_account;
      } else if (m.context && m.context->besitzer.starts_with(KONTO_PRAEFIX)) {
        key = konto_aus_kontext(m.context);
      } else {
        auto frisch = _konto_frisch();
        key = account::account_key(account::email(frisch ? *frisch : account()));
      }
      const auto zeile = buch.buchen(key, woerter,
                                     {.nachtrag = w.nachtrag,
                                      .kennung = std::nullopt,
                                      .tag = {},
                                      .diktat_at = w.diktat_unbekannt ? std::optional<double>(0.0) : std::nullopt});
      if (zeile) {
        m.buch_id = (*zeile)["id"].get<std::string>();
        if ((*zeile)["z"] == woerter_buch::OFFEN) {
          buch.protokoll(std::to_string(woerter) + " Woerter gebucht, noch nicht gemeldet");
          _zahlen_hinweis_melden();
        }
      }
    }
  } catch (const std::exception&) {
    m.buch_id.reset();
  }

  if (!_ausgabe_konto_gueltig(m.context, true)) return stehen_lassen(m.buch_id, "konto_gewechselt");
  if (w.expected_account) {
    if (w.bound_token) {
      if (w.bound_token->empty()) return stehen_lassen(m.buch_id, "kein_token");
      m.token = *w.bound_token;
    } else {
      Json stand;
      try {
        stand = bausteine_.konto_laden();
      } catch (const std::exception&) {
        return stehen_lassen(m.buch_id, "konto_unlesbar");
      }
      if (!account::is_logged_in(stand) || account::account_key(account::email(stand)) != *w.expected_account) {
        return stehen_lassen(m.buch_id, "anderes_konto");
      }
      m.token = account::access_token(stand);
      if (m.token.empty()) return stehen_lassen(m.buch_id, "kein_token");
    }
  } else {
    if (!account_.load()) return stehen_lassen(m.buch_id, "kein_konto");
    auto frisch = _konto_frisch();
    if (!frisch || !account::is_logged_in(*frisch)) return stehen_lassen(m.buch_id, "nicht_angemeldet");
  }
  if (m.context) m.bound_state = account_.load();
  if (!_ausgabe_konto_gueltig(m.context, true)) return stehen_lassen(m.buch_id, "konto_gewechselt");

  {
    std::lock_guard lock(seq_lock_);
    m.seq = ++lb_seq_;
    config_->set("lb_seq", m.seq);
    config_->save();
  }
  m.report_id = m.buch_id ? *m.buch_id : woerter_buch::neue_uuid();
  if (!w.expected_account) m.ingest_account = account_.load();

  // A speech time the activity report cannot read books without activity
  // rather than losing the booking.
  if (const auto zeiten = speech_activity_times_.get(); !w.nachtrag && zeiten) {
    auto a = diktat::buchungsaktivitaet(*zeiten, local_time::now("%Y-%m-%d"), false);
    m.activity = std::move(a.activity);
    m.activity_dictated = a.activity_dictated;
    m.nachtrag = a.nachtrag;
  }
  auftraege_.starten([this, m = std::move(m), erbe = account::buendel_mitgeben()] {
    account::lesebuendel buendel(erbe);
    melden(*this, m);
  });
}

long long Controller::_zaehlbare_woerter(const injector::TextInjector& injector, const std::string& text) noexcept {
  try {
    // The rest lies one paste away: the whole text is at the user.
    if (injector.rest_liegt_in_ablage()) return static_cast<long long>(wortzahl::zaehle(std::string_view(text)));
    const long long ist = injector.bilanz ? static_cast<long long>(injector.bilanz->ist.load()) : 0;
    if (ist <= 0) return 0;
    // A word cut by the boundary counts whole.
    return static_cast<long long>(wortzahl::zaehle(text::utf8_prefix(text, static_cast<std::size_t>(ist))));
  } catch (...) {
    return 0;
  }
}

void Controller::_woerter_ohne(long long woerter, std::string_view grund) noexcept {
  try {
    std::string key;
    try {
      std::string besitzer;
      try {
        if (auto kontext = _ausgabe_context_holen()) besitzer = kontext->besitzer;
      } catch (const std::exception&) {
      }
      if (besitzer.starts_with(KONTO_PRAEFIX)) {
        key = besitzer.substr(KONTO_PRAEFIX.size());
      } else {
        auto frisch = _konto_frisch();
        key = account::account_key(account::email(frisch ? *frisch : account()));
      }
    } catch (...) {
      key.clear();
    }
    if (BUCH().notieren(key, woerter, std::string(grund))) {
      BUCH().protokoll(std::to_string(woerter) + " Woerter ohne Buchung: " + std::string(grund));
    }
  } catch (...) {
  }
}

int Controller::_woerter_nachholen(double warte) noexcept {
  std::unique_lock lauf(WOERTER_NACHHOLEN, std::try_to_lock);
  if (!lauf.owns_lock()) return 0;
  try {
    auto frisch = _konto_frisch();
    const Json stand = frisch ? *frisch : account();
    if (!account::is_logged_in(stand)) return 0;
    const std::string key = account::account_key(account::email(stand));
    if (key.empty()) return 0;
    const std::string token = account::access_token(stand);
    if (token.empty()) return 0;
    auto& buch = BUCH();
    buch.altlasten_wiederbeleben(key);
    if (account::rechtsstand_sperre::gesperrt()) return 0;
    auto faellig = buch.faellig(key);
    if (faellig.size() > static_cast<std::size_t>(WOERTER_JE_LAUF)) faellig.resize(WOERTER_JE_LAUF);
    std::vector<std::string> ids;
    for (const auto& zeile : faellig) {
      const std::string id = zeile["id"].get<std::string>();
      _ingest_words(json_wert::als_ganzzahl(zeile.value("woerter", Json(0))).value_or(0),
                    Buchungswunsch{.nachtrag = true,
                                   .expected_account = key,
                                   .bound_token = token,
                                   .buch_id = id,
                                   .diktat_unbekannt = false});
      ids.push_back(id);
    }
    if (!ids.empty() && warte > 0) {
      auto& uhr = *bausteine_.uhr;
      const double frist = uhr.seconds() + warte;
      while (uhr.seconds() < frist) {
        const auto offen = buch.offene(key);
        const bool einer_offen = std::any_of(offen.begin(), offen.end(), [&](const woerter_buch::Zeile& z) {
          return std::find(ids.begin(), ids.end(), z["id"].get<std::string>()) != ids.end();
        });
        if (!einer_offen) break;
        uhr.sleep_for(std::chrono::milliseconds(50));
      }
    }
    return static_cast<int>(ids.size());
  } catch (...) {
    verdrahtung::log_internal("woerter_nachholen", std::current_exception());
    return 0;
  }
}

void Controller::_hole_rueckstand_nach(const Json& fehlend) {
  const auto wert = zahl_oder_null(fehlend);
  if (!wert || *wert <= 0) return;
  const long long zahl = *wert;
  const long long portion = std::min(zahl, RUECKSTAND_PORTION);
  konsole("[leaderboard] Rueckstand " + std::to_string(zahl) + " Woerter, melde " + std::to_string(portion) + " nach.");
  _ingest_words(portion, Buchungswunsch{.nachtrag = true,
                                        .expected_account = std::nullopt,
                                        .bound_token = std::nullopt,
                                        .buch_id = std::nullopt,
                                        .diktat_unbekannt = true});
}

void Controller::_ziziru_diktat_zugestellt(long long woerter) {
  if (woerter <= 0) throw std::invalid_argument("ziziru_diktat_ohne_woerter");
  Json stand;
  try {
    stand = bausteine_.konto_laden();
  } catch (const std::exception&) {
    throw std::runtime_error("ziziru_diktat_konto_unlesbar");
  }
  // The words go to the account signed in now, never to the last key
  // dictation's owner.
  _ingest_words(woerter, account::account_key(account::email(stand)));
}

void Controller::_zahlen_hinweis_melden() noexcept {
  try {
    if (auto* fenster = window_.get()) {
      if (auto* bruecke = fenster->backend()) Q_EMIT bruecke->zahlenHinweisChanged();
    }
  } catch (...) {
  }
}

void Controller::sync_lb_seq(const Json& server_seq) {
  const auto zahl = zahl_oder_null(server_seq);
  if (!zahl) return;
  const long long wert = *zahl;
  std::lock_guard lock(seq_lock_);
  if (wert <= lb_seq_) return;
  konsole("[leaderboard] Zaehler nachgezogen: " + std::to_string(lb_seq_) + " -> " + std::to_string(wert));
  lb_seq_ = wert;
  config_->set("lb_seq", wert);
  config_->save();
}

void Controller::woerter_verbinden() {
  connect(this, &Controller::sig_schedule_push, this, &Controller::_arm_push_timer, Qt::QueuedConnection);
  connect(this, &Controller::sig_lauf_woerter, this, &Controller::on_lauf_woerter, Qt::QueuedConnection);
  connect(this, &Controller::sig_lauf_vorschau, this, &Controller::on_lauf_vorschau, Qt::QueuedConnection);
  fenster::Hauptbruecke* b = window_ ? window_->backend() : nullptr;
  if (!b) return;
  // Best-effort account work: a failure is logged and the next signal
  // repeats it; nothing may escape into the event loop.
  connect(b, &fenster::Hauptbruecke::lbSeqSeen, this, [this](int seq) { geschuetzt("sync_lb_seq", [&] { sync_lb_seq(seq); }); });
  connect(b, &fenster::Hauptbruecke::lbRueckstand, this, [this](const QVariant& fehlend) {
    geschuetzt("rueckstand", [&] {
      if (fehlend.typeId() == QMetaType::QString) return _hole_rueckstand_nach(fehlend.toString().toStdString());
      bool zahl = false;
      const long long wert = fehlend.toLongLong(&zahl);
      _hole_rueckstand_nach(zahl ? Json(wert) : Json());
    });
  });
  connect(b, &fenster::Hauptbruecke::lbActivitySync, this,
          [this] { geschuetzt("streak_sync", [this] { _sync_streak_activity(); }); });
}

}  // namespace quorvel::controller
