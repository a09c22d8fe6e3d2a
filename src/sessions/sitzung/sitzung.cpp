#include "sessions/sitzung/sitzung.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>

#include "core/gerundet.h"
#include "core/logging.h"
#include "platform/clock.h"
#include "platform/execution_state.h"
#include "sessions/audio/desktop_audio_daza/format.h"
#include "sessions/audio/sitzung_ton/pegel.h"
#include "sessions/roh_lager.h"
#include "sessions/sitzung/angaben.h"
#include "sessions/sitzung/anschluss.h"
#include "sessions/sitzung/echte_quellen.h"
#include "sessions/sitzung/erkennung_mitlauf.h"
#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung/ordner_sperre.h"
#include "sessions/sitzung/schreiber.h"
#include "sessions/sitzung/spur.h"

namespace quorvel::sitzung {
namespace fs = std::filesystem;
namespace {

logging::Channel& log() { return logging::get("sitzung"); }

std::vector<std::string> spuren_je_quelle(const std::string& quelle) {
  if (quelle == "mikro") return {SPUR_MIKRO};
  if (quelle == "pc") return {SPUR_DESKTOP};
  return {SPUR_MIKRO, SPUR_DESKTOP};
}

int kanaele(const std::string& spur) { return spur == SPUR_DESKTOP ? 2 : 1; }

std::string fehler_von(const std::exception_ptr& e) {
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unbekannter Fehler";
  }
}

bool aktiv(Zustand z) { return z == Zustand::laeuft || z == Zustand::pause; }

}  // namespace

const char* text(Zustand z) {
  switch (z) {
    case Zustand::bereit: return "bereit";
    case Zustand::laeuft: return "laeuft";
    case Zustand::pause: return "pause";
    case Zustand::aufgenommen: return "aufgenommen";
    case Zustand::fehler: return "fehler";
  }
  return "fehler";
}

Sitzung::Sitzung(fs::path ordner, std::string owner_key, SitzungOptionen optionen)
    : ordner_(std::move(ordner)),
      kennung_(ordner_.filename().string()),
      owner_(std::move(owner_key)),
      quelle_(optionen.quelle),
      o_(std::move(optionen)) {
  if (quelle_ != "mikro" && quelle_ != "pc" && quelle_ != "beides")
    throw std::invalid_argument("unbekannte Quelle '" + quelle_ + "'");
  grenze_ = static_cast<std::int64_t>(o_.grenze_s * RATE);
  if (o_.ziel_ordner) ziel_ordner_ = o_.ziel_ordner->string();
  qualitaet_ = o_.qualitaet == "beste" || o_.qualitaet == "kompakt" ? o_.qualitaet : std::string();
  if (o_.bildschirm.is_string() && o_.bildschirm.get_ref<const std::string&>().empty()) o_.bildschirm = nullptr;
  uhr_ = o_.uhr ? o_.uhr : platform::system_clock();
  if (!o_.jetzt) o_.jetzt = [uhr = uhr_] { return desktop_audio_daza::jetzt_100ns(*uhr); };
  if (!o_.mikro_fabrik) o_.mikro_fabrik = mikro_echt(o_.mikro_device, o_.mikro_name);
  if (!o_.desktop_fabrik) o_.desktop_fabrik = desktop_echt();
  if (!o_.bild_fabrik) o_.bild_fabrik = anschluesse().bild;
  if (!o_.bild_fabrik)
    o_.bild_fabrik = [](const fs::path&, const nlohmann::ordered_json&, std::int64_t, Meldung) -> std::shared_ptr<BildAufnahmeLauf> {
      throw std::runtime_error("Bildaufnahme ist in diesem Build nicht vorhanden");
    };
  if (!o_.bild_isoliere) o_.bild_isoliere = anschluesse().isoliere;
  if (!o_.wach) o_.wach = [](bool an) { return platform::set_thread_execution_state(an ? platform::ES_CONTINUOUS | platform::ES_SYSTEM_REQUIRED : platform::ES_CONTINUOUS) != 0; };
}

Sitzung::~Sitzung() {
  bild_.reset();
  halt_ = true;
  if (schreiber_) schreiber_->halt();
  schreiber_.reset();
  if (quellen_) quellen_->stoppen(false);
  quellen_.reset();
  lager_schliessen();
}

double Sitzung::monoton_s() const { return uhr_->seconds(); }
std::int64_t Sitzung::jetzt() const { return o_.jetzt(); }

void Sitzung::start() {
  std::lock_guard l(lock_);
  if (zustand_ != Zustand::bereit) throw std::runtime_error("Sitzung laeuft schon oder ist beendet");
  if (ordner_.has_parent_path()) fs::create_directories(ordner_.parent_path());
  if (::mkdir(ordner_.c_str(), 0700) != 0) throw std::system_error(errno, std::generic_category(), "Sitzungsordner");
  try {
    // Held for the whole recording: no save, clean-up or forgetting can
    // reach the folder while its tracks grow.
    sperre_ = std::make_unique<OrdnerSperre>(ordner_, 0.0);
    const auto namen = spuren_je_quelle(quelle_);
    try {
      mitlauf_ = std::make_shared<ErkennungMitlauf>(ordner_ / ERKENNUNG_DATEI, namen);
    } catch (const std::exception&) {
      log().warning("Spuren der Erkennung laufen nicht mit");
      mitlauf_.reset();
    }
    for (const auto& name : namen) {
      const int k = kanaele(name);
      auto lager = std::make_unique<roh_lager::RohLager>(ordner_ / name, owner_, roh_lager::Art{RATE * k, true});
      auto* roh = lager.get();
      lager_.push_back(std::move(lager));
      auto zaehler = name == SPUR_MIKRO ? std::make_shared<sitzung_ton::PegelZaehler>() : nullptr;
      spuren_.push_back(std::make_unique<Spur>(
          name, [roh](std::span<const float> b) { roh->append(b); }, k, std::move(zaehler), mitlauf_));
    }
    spuren_da_.store(true, std::memory_order_release);
    {
      std::lock_guard a(anzeige_);
      begonnen_ = lokal_iso(static_cast<std::time_t>(uhr_->wall_seconds()));
      spur_namen_ = namen;
    }
    QuellenUmgebung u;
    u.fabriken[SPUR_MIKRO] = o_.mikro_fabrik;
    u.fabriken[SPUR_DESKTOP] = o_.desktop_fabrik;
    u.jetzt = o_.jetzt;
    u.monoton_s = [this] { return monoton_s(); };
    u.melde = [this](const std::string& name, const std::string& grund) { melde(name, {{"grund", grund}}); };
    std::vector<Spur*> zeiger;
    for (auto& s : spuren_) zeiger.push_back(s.get());
    quellen_ = std::make_unique<Quellen>(zeiger, std::move(u));
    quellen_->starten();
    anzeige_nachziehen();
  } catch (...) {
    lager_schliessen();
    if (mitlauf_) mitlauf_->verwirf();
    mitlauf_.reset();
    quellen_.reset();
    sperre_.reset();
    std::error_code ec;
    fs::remove_all(ordner_, ec);
    zustand_ = Zustand::fehler;
    throw;
  }
  anzeige_nachziehen(Zustand::laeuft);
  try {
    if (!o_.bildschirm.is_null()) {
      BildSpurOptionen bo;
      bo.auf_ereignis = [this](const std::string& n, const Daten& d) { melde(n, d); };
      bo.auf_zustand = [this](const std::string& n, const Daten& d) { bild_zustand(n, d); };
      bo.lage = [this] { return bild_lage(); };
      bo.uhr = uhr_;
      bo.isoliere = o_.bild_isoliere;
      bild_ = std::make_unique<BildSpur>(o_.bild_fabrik, ordner_ / BILD_DATEI, o_.bildschirm, std::move(bo));
      bild_->start(anfang_);
      std::lock_guard a(anzeige_);
      bild_datei_ = BILD_DATEI;
    }
    meta_zeit_ = monoton_s();
    meta_schreiben();
    std::vector<Spur*> zeiger;
    for (auto& s : spuren_) zeiger.push_back(s.get());
    TaktHaken h;
    h.quellen_wachen = [this] { quellen_wachen(); };
    h.meta_auffrischen = [this] { meta_auffrischen(); };
    h.grenze = [this] { grenze(); };
    h.abbruch = [this](const audio::SpeicherFehler& e) { abbruch(e); };
    WachHaken w{[this] { return zustand_ == Zustand::laeuft && !halt_; }, o_.wach};
    schreiber_ = std::make_unique<Schreiber>(zeiger, grenze_, std::move(h), std::move(w), uhr_);
    schreiber_->start();
  } catch (...) {
    // The sources run and nothing would move their audio to disk: end the
    // session visibly rather than leave it half started.
    setze_fehler(std::current_exception());
    quellen_->stoppen();
    anzeige_nachziehen();
    abschliessen(Zustand::fehler);
    throw;
  }
}

void Sitzung::pause() {
  std::lock_guard l(lock_);
  if (zustand_ != Zustand::laeuft) return;
  quellen_->stoppen();
  anzeige_nachziehen(Zustand::pause);
  {
    std::lock_guard a(anzeige_);
    pausen_.push_back(vorher_);
  }
  if (bild_) bild_->pause();
  meta_schreiben();
}

void Sitzung::weiter() {
  std::lock_guard l(lock_);
  if (zustand_ != Zustand::pause) return;
  try {
    quellen_->starten();
  } catch (...) {
    anzeige_nachziehen();
    throw;
  }
  anzeige_nachziehen(Zustand::laeuft);
  if (bild_) {
    const std::int64_t v = vorher_;
    bild_->weiter(anfang_, (v / RATE) * 10'000'000 + (v % RATE) * 10'000'000 / RATE);
  }
  meta_schreiben();
}

nlohmann::ordered_json Sitzung::stop() {
  bool war_aktiv;
  {
    std::lock_guard l(lock_);
    war_aktiv = aktiv(zustand_);
    if (war_aktiv) {
      quellen_->stoppen();
      anzeige_nachziehen();
      halt_ = true;
      if (schreiber_) schreiber_->halt();
    }
  }
  if (war_aktiv) {
    if (schreiber_ && !schreiber_->auf_dem_faden()) {
      const auto frist = std::chrono::milliseconds(static_cast<long>(SCHREIBER_FRIST_S * 1000));
      if (!schreiber_->warte(frist)) log().warning("Sicherungsfaden endet nicht, schliesse trotzdem ab");
    }
    std::lock_guard l(lock_);
    if (aktiv(zustand_)) abschliessen(Zustand::aufgenommen);
  }
  return angaben();
}

void Sitzung::abschliessen(Zustand ende) {
  std::lock_guard l(lock_);
  halt_ = true;
  if (schreiber_) schreiber_->halt();
  for (auto& s : spuren_) {
    try {
      s->sichere(true);
    } catch (const audio::SpeicherFehler&) {
      // A store that failed in the backup pass refuses this write too; the
      // reason worth showing is the first one.
      if (!fehler()) setze_fehler(std::current_exception());
      ende = Zustand::fehler;
      break;
    }
  }
  lager_schliessen();
  if (auto m = std::exchange(mitlauf_, nullptr)) {
    if (ende == Zustand::aufgenommen) {
      const std::int64_t n = m->fertig();
      std::lock_guard a(anzeige_);
      erkennung_rahmen_ = n;
    } else {
      m->verwirf();
    }
  }
  bild_beenden();
  {
    std::lock_guard a(anzeige_);
    zustand_ = ende;
  }
  try {
    meta_schreiben();
  } catch (const std::exception&) {
    log().warning("Angaben zur Sitzung nicht schreibbar");
  }
  // The folder is free for saving once its recording has ended.
  sperre_.reset();
}

void Sitzung::meta_schreiben() {
  std::lock_guard l(lock_);
  if (!sperre_) throw std::system_error(EBADF, std::generic_category(), "Sitzungsordner nicht gehalten");
  schreibe_angaben(*sperre_, angaben());
}

void Sitzung::meta_auffrischen() {
  const double jetzt_s = monoton_s();
  if (jetzt_s - meta_zeit_.load() < META_TAKT_S) return;
  meta_zeit_ = jetzt_s;
  std::lock_guard l(lock_);
  if (halt_ || !aktiv(zustand_)) return;
  try {
    meta_schreiben();
  } catch (const std::system_error&) {
    log().warning("Angaben zur Sitzung nicht schreibbar");
  }
}

void Sitzung::quellen_wachen() {
  std::lock_guard l(lock_);
  if (!quellen_) return;
  quellen_->wachen(zustand_ == Zustand::laeuft && !halt_);
  anzeige_nachziehen();
}

void Sitzung::grenze() {
  bool beendet = false;
  {
    std::lock_guard l(lock_);
    if (!halt_ && aktiv(zustand_)) {
      quellen_->stoppen();
      anzeige_nachziehen();
      abschliessen(Zustand::aufgenommen);
      beendet = true;
    }
  }
  if (beendet) melde("grenze");
}

void Sitzung::abbruch(const std::exception& grund) {
  const std::string text_grund = grund.what();
  log().error("Sitzung abgebrochen: {}", text_grund);
  {
    std::lock_guard l(lock_);
    setze_fehler(std::make_exception_ptr(audio::SpeicherFehler(text_grund)));
    if (aktiv(zustand_)) {
      quellen_->stoppen();
      anzeige_nachziehen();
      abschliessen(Zustand::fehler);
    }
  }
  melde("fehler", {{"grund", text_grund}});
}

void Sitzung::lager_schliessen() noexcept {
  for (auto& l : lager_) {
    try {
      l->close();
    } catch (...) {
    }
  }
}

void Sitzung::melde(const std::string& name, const std::map<std::string, std::string>& daten) noexcept {
  if (!o_.auf_ereignis) return;
  try {
    o_.auf_ereignis(name, daten);
  } catch (...) {
    log().error("auf_ereignis hat geworfen");
  }
}

void Sitzung::anzeige_nachziehen(std::optional<Zustand> neu) {
  if (!quellen_) return;
  std::lock_guard a(anzeige_);
  // One step for the three values the video's position is computed from.
  vorher_ = quellen_->vorher();
  anfang_ = quellen_->anfang();
  if (neu) zustand_ = *neu;
  quellen_neu_.clear();
  for (const auto& [n, z] : quellen_->quellen_neu()) quellen_neu_[n] = static_cast<int>(z);
  geraete_ = quellen_->geraete();
}

void Sitzung::setze_fehler(std::exception_ptr e) {
  std::lock_guard a(anzeige_);
  fehler_ = std::move(e);
}

void Sitzung::bild_zustand(const std::string& name, const Daten& daten) {
  std::string stoerung;
  {
    std::lock_guard a(anzeige_);
    if (name == "unterbrochen") {
      const auto it = daten.find("grund");
      bild_fehler_ = it != daten.end() && !it->second.empty() ? it->second : "unterbrochen";
      bild_stoerung_ = bild_fehler_;
    } else if (name == "zurueck") {
      if (!bild_fehler_.empty()) bild_hinweis_ = "neu gestartet nach: " + bild_fehler_;
      bild_fehler_.clear();
      bild_stoerung_.clear();
      ++bild_neustarts_;
    }
    stoerung = bild_stoerung_;
  }
  // The runner's thread never writes: the backup thread's next beat does.
  meta_zeit_ = 0.0;
  melde("bild_lage", {{"grund", stoerung}});
}

BildLage Sitzung::bild_lage() const {
  std::lock_guard a(anzeige_);
  const std::int64_t jetzt_t = jetzt();
  const std::int64_t v = vorher_;
  const std::int64_t vor = (v / RATE) * 10'000'000 + (v % RATE) * 10'000'000 / RATE;
  if (zustand_ == Zustand::laeuft) return {false, jetzt_t, vor + std::max<std::int64_t>(0, jetzt_t - anfang_)};
  return {true, jetzt_t, vor};
}

void Sitzung::bild_beenden() {
  if (!bild_ || bild_zu_) return;
  bild_zu_ = true;
  const bool ok = bild_->stop(BILD_FRIST_S);
  const auto zahlen = bild_->zahlen();
  const std::string fehler_bild = bild_->fehler();
  std::lock_guard a(anzeige_);
  if (const auto n = zahlen.find("neustarts"); n != zahlen.end() && n->is_number_integer() && n->get<int>() != 0)
    bild_neustarts_ = n->get<int>();
  if (const auto k = zahlen.find("kind_grund"); k != zahlen.end() && k->is_string() &&
                                                !k->get<std::string>().empty() && bild_hinweis_.empty())
    bild_hinweis_ = k->get<std::string>();
  if (ok) {
    bild_datei_ = BILD_DATEI;
    bild_fehler_ = fehler_bild;
  } else {
    bild_datei_.clear();
    if (!fehler_bild.empty()) {
      bild_fehler_ = fehler_bild;
    } else if (bild_fehler_.empty()) {
      bild_fehler_ = "unbekannt";
    }
  }
}

std::string Sitzung::bild_stoerung() const {
  std::lock_guard a(anzeige_);
  return bild_stoerung_;
}

std::exception_ptr Sitzung::fehler() const {
  std::lock_guard a(anzeige_);
  return fehler_;
}

std::string Sitzung::fehler_text() const { return fehler_von(fehler()); }

double Sitzung::dauer_s() const {
  const double vorher = static_cast<double>(vorher_.load()) / RATE;
  if (zustand_ != Zustand::laeuft) return vorher;
  return vorher + static_cast<double>(std::max<std::int64_t>(0, jetzt() - anfang_.load())) / 10'000'000.0;
}

std::vector<std::pair<std::string, double>> Sitzung::pegel() {
  std::vector<std::pair<std::string, double>> aus;
  if (!spuren_da_.load(std::memory_order_acquire)) return aus;
  for (auto& s : spuren_) aus.emplace_back(s->name(), s->pegel());
  return aus;
}

std::optional<double> Sitzung::markiere() {
  std::lock_guard l(lock_);
  if (!aktiv(zustand_)) return std::nullopt;
  const double stelle = zahl::gerundet(dauer_s(), 1);
  std::lock_guard a(anzeige_);
  if (marken_.size() >= static_cast<std::size_t>(MARKEN_MAX)) return std::nullopt;
  if (!marken_.empty() && stelle - marken_.back() < MARKEN_ABSTAND_S) return std::nullopt;
  marken_.push_back(stelle);
  return stelle;
}

std::vector<double> Sitzung::marken() const {
  std::lock_guard a(anzeige_);
  return marken_;
}

nlohmann::ordered_json Sitzung::angaben() const {
  AngabenStand s;
  const Zustand z = zustand_.load();
  if (spuren_da_.load(std::memory_order_acquire)) {
    for (const auto& spur : spuren_)
      if (spur->name() == SPUR_MIKRO) s.mikro_pegel = spur->pegel_stand();
  }
  s.stand_s = dauer_s();
  s.stand_um = lokal_iso(static_cast<std::time_t>(uhr_->wall_seconds()));
  s.kennung = kennung_;
  s.zustand = text(z);
  s.quelle = quelle_;
  s.abtastpunkte = vorher_.load();
  s.ziel_ordner = ziel_ordner_;
  s.qualitaet_gewaehlt = qualitaet_;
  s.bild_gewaehlt = o_.bildschirm.is_null() ? nlohmann::ordered_json("") : o_.bildschirm;
  s.owner_key = owner_;
  std::lock_guard a(anzeige_);
  s.spuren = spur_namen_;
  s.begonnen = begonnen_;
  s.quellen_neu = quellen_neu_;
  s.erkennung_rahmen = erkennung_rahmen_;
  s.pausen = pausen_;
  s.geraete = geraete_;
  s.marken = marken_;
  s.bild_datei = bild_datei_;
  s.bild_fehler = bild_fehler_;
  s.bild_hinweis = bild_hinweis_;
  s.bild_neustarts = bild_neustarts_;
  return sitzung::angaben(s);
}

}  // namespace quorvel::sitzung
