#include "phone/dienst/dienst.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/ausnahme_text.h"
#include "core/einstellungen.h"
#include "core/logging.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "phone/annahme/annahme.h"
#include "phone/chat/wege.h"
#include "phone/handy/relay.h"
#include "phone/handy/relay_kopplung.h"
#include "phone/mailbox/abholer.h"
#include "phone/mailbox/zugang.h"
#include "phone/empfang/empfang.h"
#include "phone/handy/geraete.h"
#include "phone/handy/qr.h"
#include "phone/handy/schluessel.h"
#include "phone/handy/suche.h"
#include "phone/handy/token.h"

namespace quorvel::handy::dienst {
namespace fs = std::filesystem;
namespace {

logging::Channel& log() { return logging::get("quorvel.handy"); }

void fehler_loggen(const char* was) {
  log().log(logging::Level::Error, std::string("Handy-Dienst: ") + was,
            core::ausnahme_text(std::current_exception()));
}

double unix_jetzt() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

}  // namespace

// The change callback, shared with the workers: a worker that outlives the
// service (one still inside a recognition) finds it emptied.
struct HandyDienst::Melder {
  std::mutex m;
  std::function<void()> f;
  void operator()() {
    std::function<void()> kopie;
    {
      std::lock_guard l(m);
      kopie = f;
    }
    if (!kopie) return;
    try {
      kopie();
    } catch (...) {
      fehler_loggen("bei_aenderung");
    }
  }
};

std::string rechnername() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "Quorvel-PC";
  const std::string t = text::to_utf8(text::strip(text::from_utf8(name)));
  return t.empty() ? "Quorvel-PC" : t;
}

HandyDienst::HandyDienst(const fs::path& basis, DienstOptionen optionen)
    : basis_(basis), o_(std::move(optionen)), host_(o_.host) {
  pc_name_ = o_.pc_name.empty() ? rechnername() : o_.pc_name;
  if (!o_.wecker) o_.wecker = faden_wecker();
  melder_ = std::make_shared<Melder>();
  melder_->f = o_.bei_aenderung;
  auto melder = melder_;
  geraete_ = std::make_unique<geraete::Geraeteliste>(basis_);
  tokens_ = std::make_unique<token::TokenVerwaltung>(token::TOKEN_SEKUNDEN, o_.code_uhr);
  if (!o_.code_uhr) o_.code_uhr = unix_jetzt;
  ablage_ = std::make_shared<ablage::Ablage>(basis_);
  relay_url_ = o_.relay_url.empty() ? relay::relay_url() : o_.relay_url;
  while (!relay_url_.empty() && relay_url_.back() == '/') relay_url_.pop_back();
  relay_zugang_ = std::make_unique<briefkasten::Zugang>(
      basis_, briefkasten::ZugangOptionen{.state_datei = relay::STATE_DATEI, .geheim_datei = relay::GEHEIM_DATEI});
  zugang_ = std::make_unique<briefkasten::Zugang>(basis_);
  bk_ende_ = std::make_shared<core::CancelEvent>();
  bk_ende_->set();
  annahme_ = std::make_shared<annahme::Annahme>(
      *geraete_, *ablage_,
      annahme::Optionen{.callback = [this](const ablage::Eintrag& e) { neue_notiz(e); },
                        .bei_steuer = [this](const std::string& g, const std::string& a, const std::string& k,
                                             std::int64_t e, const std::string& s) { steuer(g, a, k, e, s); }});
  if (o_.erkenne) {
    abschrift::Optionen a;
    a.diktat_aktiv = o_.diktat_aktiv;
    a.sperre = o_.sperre;
    a.bei_aenderung = [melder] { (*melder)(); };
    a.warte_sekunden = o_.warte_sekunden;
    a.aufbereite = o_.aufbereite;
    a.dekodiere = o_.dekodiere;
    abschrift_ = std::make_unique<abschrift::Abschrift>(ablage_, o_.erkenne, std::move(a));
  }
  chat_ = std::make_unique<chat::ChatWege>(
      basis_, ablage_, [this](const ablage::Eintrag& e) { neue_notiz(e); }, [melder] { (*melder)(); },
      o_.chat_endpunkte ? *o_.chat_endpunkte : chat::Endpunkte{});
}

HandyDienst::~HandyDienst() {
  try {
    stop();
  } catch (...) {
    fehler_loggen("Stopp beim Ende");
  }
  {
    std::lock_guard l(melder_->m);
    melder_->f = nullptr;
  }
  // The chat and fetcher threads hand their notes to the transcription and
  // call back into the service: they go first.
  chat_.reset();
  abholer_.reset();
  relay_abholer_.reset();
  relay_kopplung_.reset();
  alte_abholer_.clear();
  abschrift_.reset();
}

std::string HandyDienst::host() const {
  std::lock_guard l(lock_);
  return host_;
}

void HandyDienst::melde() { (*melder_)(); }

std::function<void()> HandyDienst::melder_fn() const {
  return [m = melder_] { (*m)(); };
}

void HandyDienst::neue_notiz(const ablage::Eintrag& eintrag) {
  if (abschrift_) abschrift_->einreihen(eintrag.value("notiz_id", ""));
  melde();
}

int HandyDienst::port_lesen() const {
  if (o_.port) return *o_.port;
  if (!o_.config) return 0;
  const auto wert = o_.config->get(KONFIG_PORT, 0);
  long long p = 0;
  if (wert.is_number_integer()) {
    p = wert.get<long long>();
  } else if (wert.is_number_float()) {
    p = static_cast<long long>(std::trunc(wert.get<double>()));
  } else if (wert.is_string()) {
    const std::string t = text::to_utf8(text::strip(text::from_utf8(wert.get<std::string>())));
    try {
      std::size_t ende = 0;
      p = std::stoll(t, &ende);
      if (ende != t.size()) p = 0;
    } catch (...) {
      p = 0;
    }
  }
  return p > 0 && p < 65536 ? static_cast<int>(p) : 0;
}

void HandyDienst::port_schreiben(int port) {
  if (!o_.config || o_.port) return;
  try {
    if (o_.config->get(KONFIG_PORT, 0) != port) {
      o_.config->set(KONFIG_PORT, port);
      if (const auto ec = o_.config->save()) throw std::system_error(ec, "[handy] Einstellungen");
    }
  } catch (...) {
    fehler_loggen("Port nicht gespeichert");
  }
}

schluessel::PcSchluessel HandyDienst::pc_holen() {
  std::lock_guard l(lock_);
  if (!pc_) pc_ = std::make_unique<schluessel::PcSchluessel>(schluessel::lade_oder_erzeuge(basis_));
  return *pc_;
}

void HandyDienst::suche_anmelden(int port) {
  if (host_ != "0.0.0.0" || !pc_) return;
  try {
    if (!o_.suche) o_.suche = std::make_shared<suche::Suche>();
    o_.suche->melden(pc_->pc_id, port, pc_name_);
  } catch (...) {
    fehler_loggen("Suche melden");
  }
}

void HandyDienst::suche_abmelden() {
  if (!o_.suche) return;
  try {
    o_.suche->abmelden();
  } catch (...) {
    fehler_loggen("Suche abmelden");
  }
}

void HandyDienst::empfang_stoppen() {
  auto e = std::move(empfang_);
  suche_abmelden();
  if (e) e->stop();
}

int HandyDienst::start() {
  std::lock_guard l(lock_);
  if (empfang_ && empfang_->laeuft()) return empfang_->port();
  pc_holen();
  empfang::EmpfangOptionen eo;
  eo.pc_name = pc_name_;
  eo.host = host_;
  eo.port = port_lesen();
  eo.bei_gekoppelt = [this](const geraete::Geraet&) { melde(); };
  eo.ablage = ablage_;
  eo.annahme = annahme_;
  auto e = std::make_unique<empfang::HandyEmpfang>(basis_, *pc_, *geraete_, *tokens_, std::move(eo));
  const int port = e->start();
  empfang_ = std::move(e);
  port_schreiben(port);
  if (abschrift_) abschrift_->start();
  suche_anmelden(port);
  return port;
}

void HandyDienst::stop() {
  chat_abbrechen();
  try {
    briefkasten_abbrechen();
  } catch (...) {
    fehler_loggen("Stopp Anmeldung");
  }
  std::vector<std::unique_ptr<briefkasten::Abholer>> alte;
  {
    std::lock_guard l(alte_lock_);
    alte.swap(alte_abholer_);
  }
  alte.clear();
  std::unique_ptr<Wecker> timer;
  std::lock_guard l(lock_);
  // Each step on its own: one that fails never leaves the others' threads
  // running.
  const auto schritt = [](const char* was, const std::function<void()>& f) {
    try {
      f();
    } catch (...) {
      fehler_loggen(was);
    }
  };
  schritt("Stopp Wecker", [&] {
    timer = std::move(timer_);
    if (timer) timer->abbrechen();
  });
  schritt("Stopp Chat", [&] { chat_->stop(); });
  schritt("Stopp Briefkasten", [&] {
    if (abholer_) abholer_->stop(STOPP_WARTE);
  });
  schritt("Stopp Relay", [&] {
    if (relay_abholer_) relay_abholer_->stop(STOPP_WARTE);
    if (relay_kopplung_) relay_kopplung_->stop(STOPP_WARTE);
  });
  schritt("Stopp Abschrift", [&] {
    if (abschrift_) abschrift_->stop(STOPP_WARTE);
  });
  schritt("Stopp Empfang", [&] { empfang_stoppen(); });
}

void HandyDienst::host_setzen(const std::string& host) {
  std::lock_guard l(lock_);
  if (host == host_) return;
  const bool lief = empfang_ && empfang_->laeuft();
  empfang_stoppen();
  host_ = host;
  if (lief) start();
}

void HandyDienst::pruefe_lauschen() {
  std::lock_guard l(lock_);
  if (empfang_ && !empfang_->sollte_lauschen()) empfang_stoppen();
}

void HandyDienst::code_widerrufen() {
  std::unique_ptr<Wecker> timer;
  std::lock_guard l(lock_);
  tokens_->widerrufe_alle();
  timer = std::move(timer_);
  if (timer) timer->abbrechen();
  pruefe_lauschen();
}

std::string HandyDienst::qr_text_neu() {
  // Declared before the lock: a replaced timer is joined only after the
  // lock is released, since its action takes the lock itself.
  std::unique_ptr<Wecker> alt;
  std::lock_guard l(lock_);
  const int port = start();
  const auto [token, bis] = tokens_->neu();
  alt = std::move(timer_);
  if (alt) alt->abbrechen();
  timer_ = o_.wecker(std::max(1.0, static_cast<double>(bis) - o_.code_uhr() + 1.0), [this] { pruefe_lauschen(); });
  return qr::qr_text(*pc_, pc_name_, token, static_cast<double>(bis), port, o_.adressen);
}

std::vector<nlohmann::ordered_json> HandyDienst::geraete() const {
  std::vector<nlohmann::ordered_json> aus;
  for (const auto& g : geraete_->liste()) {
    aus.push_back({{"geraet_id", g->geraet_id}, {"name", g->name}, {"system", g->system}, {"gekoppelt", g->gekoppelt}});
  }
  return aus;
}

bool HandyDienst::entkoppeln(const std::string& geraet_id) {
  bool ok = false;
  std::string k;
  {
    std::lock_guard l(lock_);
    for (const auto& g : geraete_->liste()) {
      if (g->geraet_id == geraet_id) k = g->k;
    }
    ok = geraete_->entkoppeln(geraet_id);
    if (ok) pruefe_lauschen();
  }
  // The relay would still take the phone's envelopes: it is told to block
  // them, outside the service lock.
  if (ok && !k.empty()) relay_sperren(k);
  if (ok) melde();
  return ok;
}

std::vector<nlohmann::ordered_json> HandyDienst::notizen() const {
  auto liste = ablage_->liste();
  const auto erstellt = [](const nlohmann::ordered_json& e) {
    const auto it = e.find("erstellt");
    return it != e.end() && it->is_number() ? it->get<double>() : 0.0;
  };
  std::stable_sort(liste.begin(), liste.end(),
                   [&](const auto& a, const auto& b) { return erstellt(a) > erstellt(b); });
  return liste;
}

bool HandyDienst::notiz_loeschen(const std::string& notiz_id) {
  const bool ok = ablage_->loesche(notiz_id);
  if (ok) melde();
  return ok;
}

bool HandyDienst::abschrift_erneut(const std::string& notiz_id) {
  return abschrift_ && abschrift_->erneut(notiz_id);
}

bool HandyDienst::hat_geraete() const { return geraete_->groesse() > 0; }

bool HandyDienst::laeuft() const {
  std::lock_guard l(lock_);
  return empfang_ && empfang_->laeuft();
}

int HandyDienst::port() const {
  std::lock_guard l(lock_);
  return empfang_ ? empfang_->port() : port_lesen();
}

bool HandyDienst::chat_eingerichtet() const { return chat_->irgendeiner(); }

bool HandyDienst::chat_starten() noexcept {
  try {
    if (!chat_->irgendeiner()) return false;
    if (abschrift_) abschrift_->start();
    chat_->starten();
    return true;
  } catch (...) {
    fehler_loggen("Chat startet nicht");
    return false;
  }
}

nlohmann::ordered_json HandyDienst::chat_einrichten(const std::string& weg, const std::optional<std::string>& token,
                                                    std::shared_ptr<std::atomic<bool>> abbruch) {
  if (!abbruch) abbruch = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard l(chat_abbruch_lock_);
    chat_abbruch_ = abbruch;
  }
  nlohmann::ordered_json antwort;
  try {
    antwort = chat_->einrichten(weg, token, abbruch);
  } catch (...) {
    fehler_loggen("Chat einrichten");
    antwort = {{"fehler", "handy.chat.err.dienst"}};
  }
  if (antwort.value("ok", false)) chat_starten();
  melde();
  return antwort;
}

void HandyDienst::chat_abbrechen() noexcept {
  std::lock_guard l(chat_abbruch_lock_);
  if (chat_abbruch_) chat_abbruch_->store(true);
}

void HandyDienst::chat_nochmal(const std::string& weg) {
  chat_->nochmal(weg);
  melde();
}

void HandyDienst::chat_trennen(const std::string& weg) {
  chat_->trennen(weg);
  melde();
}

nlohmann::ordered_json HandyDienst::chat_zustand(const std::string& weg) const { return chat_->zustand(weg); }

void HandyDienst::chat_anstossen(const std::string& weg) { chat_->quelle(weg).anstossen(); }

annahme::Annahme& HandyDienst::annahme() { return *annahme_; }
ablage::Ablage& HandyDienst::ablage() { return *ablage_; }

}  // namespace quorvel::handy::dienst
