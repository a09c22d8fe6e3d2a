// The service's remote roads besides the home network: the relay with its
// one pairing link, and the cloud mailbox with its browser sign-in. Both
// feed the same acceptance chain through a fetcher of their own.
#include <chrono>

#include "core/ausnahme_text.h"
#include "core/logging.h"
#include "phone/annahme/annahme.h"
#include "phone/dienst/dienst.h"
#include "phone/handy/geraete.h"
#include "phone/handy/qr.h"
#include "phone/handy/relay.h"
#include "phone/handy/relay_kopplung.h"
#include "phone/handy/schluessel.h"
#include "phone/handy/token.h"
#include "phone/mailbox/abholer.h"
#include "phone/mailbox/anbieter.h"
#include "phone/mailbox/zugang.h"

namespace quorvel::handy::dienst {
using nlohmann::ordered_json;
namespace bk = briefkasten;

namespace {
logging::Channel& log() { return logging::get("quorvel.handy"); }

void mit_stapel(const char* was) {
  log().log(logging::Level::Error, std::string("Handy-Dienst: ") + was, core::ausnahme_text(std::current_exception()));
}

std::string text_von(const ordered_json& j, const char* name) {
  const auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

ordered_json fehler(const char* schluessel) { return {{"fehler", schluessel}}; }

constexpr double ANMELDE_ZEIT = 120.0;
constexpr double ABBRUCH_WARTE = 2.0;

}  // namespace

ordered_json HandyDienst::relay_geheim() {
  if (auto g = relay_zugang_->geheim(); g && !text_von(*g, "lese").empty()) return *g;
  // A stored secret is never replaced: the relay knows only its hash.
  if (relay_zugang_->ist_verbunden()) throw schluessel::SchluesselFehler("Relay-Schluessel nicht lesbar");
  ordered_json neu = relay::neues_geheimnis();
  relay_zugang_->speichere(relay::ANBIETER, neu);
  return neu;
}

std::unique_ptr<bk::Briefkasten> HandyDienst::relay_kasten_bauen() {
  const auto g = relay_zugang_->geheim();
  if (!g) return nullptr;
  const auto pc = pc_holen();
  if (o_.relay_anfrage) return std::make_unique<relay::RelayBriefkasten>(relay_url_, pc.pc_id, *g, o_.relay_anfrage);
  return std::make_unique<relay::RelayBriefkasten>(relay_url_, pc.pc_id, *g);
}

std::unique_ptr<bk::Briefkasten> HandyDienst::kasten_bauen() {
  const std::string anbieter = zugang_->anbieter();
  const auto g = zugang_->geheim();
  if (anbieter.empty() || !g) return nullptr;
  const auto pc = pc_holen();
  const auto it = o_.bk_endpunkte.find(anbieter);
  return bk::anbieter::baue(
      anbieter, *g, pc.pc_id,
      [this](const std::string& refresh) { zugang_->aktualisiere_geheim({{"refresh_token", refresh}}); },
      it == o_.bk_endpunkte.end() ? bk::anbieter::Endpunkte{} : it->second);
}

bool HandyDienst::abholer_starten(bk::Zugang& zugang, std::unique_ptr<bk::Abholer>& abholer,
                                  std::function<std::unique_ptr<bk::Briefkasten>()> fabrik, const char* was) noexcept {
  try {
    std::lock_guard l(lock_);
    if (!zugang.ist_verbunden()) return false;
    if (abschrift_) abschrift_->start();
    if (!abholer) {
      bk::Abholer::Optionen ao;
      ao.intervall = o_.bk_intervall;
      ao.bei_aenderung = melder_fn();
      abholer = std::make_unique<bk::Abholer>(zugang, *annahme_, std::move(fabrik), std::move(ao));
    }
    abholer->start();
    return true;
  } catch (...) {
    mit_stapel(was);
    return false;
  }
}

bool HandyDienst::relay_starten() noexcept {
  return abholer_starten(*relay_zugang_, relay_abholer_, [this] { return relay_kasten_bauen(); }, "Relay startet nicht");
}

bool HandyDienst::briefkasten_starten() noexcept {
  return abholer_starten(*zugang_, abholer_, [this] { return kasten_bauen(); }, "Briefkasten startet nicht");
}

relay::RelayKopplung& HandyDienst::relay_kopplung(const ordered_json& geheim) {
  std::lock_guard l(lock_);
  if (!relay_kopplung_) {
    relay::KopplungOptionen ko;
    ko.bei_gekoppelt = [m = melder_fn()](const geraete::Geraet&) { m(); };
    if (o_.relay_anfrage) ko.anfrage = o_.relay_anfrage;
    relay_kopplung_ = std::make_unique<relay::RelayKopplung>(relay_url_, pc_holen(), pc_name_, *tokens_, *geraete_,
                                                             geheim, std::move(ko));
  }
  // Kept for the life of the service, so the reference outlives the lock.
  return *relay_kopplung_;
}

std::string HandyDienst::relay_link_neu() {
  std::unique_ptr<Wecker> alt;
  int port = 0;
  std::string token;
  std::int64_t bis = 0;
  ordered_json geheim;
  {
    std::lock_guard l(lock_);
    port = start();
    std::tie(token, bis) = tokens_->neu();
    alt = std::move(timer_);
    if (alt) alt->abbrechen();
    timer_ = o_.wecker(std::max(1.0, static_cast<double>(bis) - o_.code_uhr() + 1.0), [this] { pruefe_lauschen(); });
    // Stored before the relay is ever contacted.
    geheim = relay_geheim();
  }
  // The relay call runs outside the service lock: the interface's status
  // reads never wait for the network.
  relay_kopplung(geheim).token_anmelden(token, static_cast<double>(bis));
  relay_starten();
  const std::string code = qr::qr_text(pc_holen(), pc_name_, token, static_cast<double>(bis), port, o_.adressen,
                                       relay_url_);
  return relay_url_ + "/koppeln#" + code.substr(qr::QR_VORSATZ.size());
}

void HandyDienst::relay_sperren(const std::string& k) {
  try {
    if (!relay_zugang_->ist_verbunden()) return;
    relay_kopplung(relay_geheim()).sperre(k);
  } catch (...) {
    log().warning("Relay: Sperre nicht moeglich ({})", core::ausnahme_text(std::current_exception()));
  }
}

void HandyDienst::steuer(const std::string& geraet_id, const std::string& anbieter, const std::string& konto,
                         std::int64_t erstellt, const std::string& server) {
  if (zugang_->setze_wunsch(geraet_id, anbieter, konto, erstellt, server)) melde();
}

ordered_json HandyDienst::briefkasten_zustand() const {
  const ordered_json wunsch = zugang_->wunsch();
  const std::string gewuenscht = wunsch.is_object() ? text_von(wunsch, "anbieter") : std::string();
  const bool verbunden = zugang_->ist_verbunden();
  const auto verfuegbar = bk::anbieter::verfuegbare();
  const bool nutzbar = std::find(verfuegbar.begin(), verfuegbar.end(), gewuenscht) != verfuegbar.end();
  bool netz = false;
  {
    std::lock_guard l(lock_);
    netz = abholer_ && abholer_->netz_fehler();
  }
  return {{"verfuegbar", verfuegbar},
          {"verbunden", verbunden ? zugang_->anbieter() : std::string()},
          {"wunsch", nutzbar ? gewuenscht : std::string()},
          {"konto", wunsch.is_object() ? text_von(wunsch, "konto") : std::string()},
          {"abgelaufen", verbunden && zugang_->abgelaufen()},
          {"konto_pruefen", zugang_->konto_pruefen()},
          {"arbeitet", bk_arbeit_.load()},
          {"netz", netz}};
}

ordered_json HandyDienst::briefkasten_verbinden(const std::string& kennung, std::optional<double> zeit) {
  const ordered_json wunsch = zugang_->wunsch();
  const std::string anbieter = kennung.empty() && wunsch.is_object() ? text_von(wunsch, "anbieter") : kennung;
  const auto verfuegbar = bk::anbieter::verfuegbare();
  if (std::find(verfuegbar.begin(), verfuegbar.end(), anbieter) == verfuegbar.end()) {
    return fehler("handy.briefkasten.err.anbieter");
  }
  std::shared_ptr<core::CancelEvent> abbruch, ende;
  std::uint64_t nr = 0;
  {
    std::lock_guard l(lock_);
    if (bk_arbeit_) return fehler("handy.briefkasten.err.laeuft");
    bk_arbeit_ = true;
    abbruch = bk_abbruch_ = std::make_shared<core::CancelEvent>();
    nr = ++bk_nr_;
    ende = bk_ende_ = std::make_shared<core::CancelEvent>();
  }
  melde();
  ordered_json antwort;
  bool gespeichert = false;
  try {
    bk::anbieter::AnmeldeOptionen ao;
    ao.server = wunsch.is_object() ? text_von(wunsch, "server") : std::string();
    ao.open_browser = o_.oeffne_browser;
    if (const auto it = o_.bk_endpunkte.find(anbieter); it != o_.bk_endpunkte.end()) ao.endpunkte = it->second;
    ao.timeout = zeit.value_or(ANMELDE_ZEIT);
    ao.abbruch = abbruch.get();
    const ordered_json geheim = o_.anmelden ? o_.anmelden(anbieter, ao) : bk::anbieter::anmelden(anbieter, ao);
    if (abbruch->is_set()) {
      antwort = fehler("handy.briefkasten.err.abgebrochen");
    } else {
      pc_holen();
      zugang_->speichere(anbieter, geheim);
      gespeichert = true;
    }
  } catch (const bk::AnmeldungAbbruch&) {
    antwort = fehler("handy.briefkasten.err.abgebrochen");
  } catch (const bk::AnmeldungZeit&) {
    log().info("Briefkasten: Anmeldung ohne Bestaetigung, Zeitgrenze erreicht");
    antwort = fehler("handy.briefkasten.err.zeit");
  } catch (const bk::NetzFehler& e) {
    log().info("Briefkasten: Anmeldung ohne Netz: {}", e.what());
    antwort = fehler("handy.briefkasten.err.netz");
  } catch (const bk::BriefkastenFehler& e) {
    log().info("Briefkasten: Anmeldung gescheitert: {}", e.what());
    antwort = fehler("handy.briefkasten.err.anmeldung");
  } catch (...) {
    mit_stapel("Briefkasten-Anmeldung");
    antwort = fehler("handy.briefkasten.err.dienst");
  }
  {
    std::lock_guard l(lock_);
    if (bk_nr_ == nr) {
      bk_arbeit_ = false;
      bk_abbruch_.reset();
    }
  }
  ende->set();
  melde();
  if (!gespeichert) return antwort;
  briefkasten_starten();
  briefkasten_pruefen();
  return {{"ok", true}};
}

void HandyDienst::briefkasten_abbrechen() {
  std::shared_ptr<core::CancelEvent> abbruch, ende;
  {
    std::lock_guard l(lock_);
    abbruch = bk_abbruch_;
    ende = bk_ende_;
  }
  if (!abbruch) return;
  abbruch->set();
  if (ende) ende->wait_for(std::chrono::duration<double>(ABBRUCH_WARTE));
  std::lock_guard l(lock_);
  // A run that did not end in time is let go: its late end finds another
  // run number and leaves the flags alone, and stores nothing.
  if (bk_abbruch_ == abbruch) {
    bk_arbeit_ = false;
    bk_abbruch_.reset();
    ++bk_nr_;
  }
}

void HandyDienst::briefkasten_pruefen() {
  std::lock_guard l(lock_);
  if (abholer_) abholer_->anstossen();
}

void HandyDienst::briefkasten_trennen() {
  std::unique_ptr<bk::Abholer> alt;
  {
    std::lock_guard l(lock_);
    alt = std::move(abholer_);
    if (alt) alt->stop(0);
    zugang_->trenne();
  }
  // Its pass may still run and take the service lock: it is joined later,
  // with the service's stop, never here on the caller's thread.
  if (alt) {
    std::lock_guard l(alte_lock_);
    alte_abholer_.push_back(std::move(alt));
  }
  melde();
}

}  // namespace quorvel::handy::dienst
