#include <pthread.h>

#include <chrono>

#include "core/call_stack.h"
#include "core/logging.h"
#include "core/sha256.h"
#include "files/eingaenge/wachordner/zustand.h"
#include "files/konverter/fehler.h"

// The worker side of the watched folder: start and stop, the run loop, one
// pass over the folder and the processing of one file with its outcome.
namespace quorvel::eingaenge::wachordner {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

logging::Channel& log() { return logging::get("quorvel.eingaenge"); }

// Log lines name a file by a short hash, never by its name.
std::string kennung(const std::string& pfad) { return sha256::hex(pfad).substr(0, 12); }

double monoton() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
std::int64_t wand_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
double wand_s() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

const char* status_text(Status s) {
  switch (s) {
    case Status::LAEUFT:
      return "laeuft";
    case Status::ORDNER_FEHLT:
      return "ordnerFehlt";
    case Status::KEIN_ZIEL:
      return "keinZiel";
    case Status::AUS:
      break;
  }
  return "aus";
}

}  // namespace

Wachordner::Wachordner(fs::path ordner, fs::path zustand_pfad, std::shared_ptr<Verarbeiter> verarbeiter, Optionen opt)
    : z_(std::make_shared<Zustand>()) {
  z_->ordner = std::move(ordner);
  z_->zpfad = std::move(zustand_pfad);
  z_->v = std::move(verarbeiter);
  z_->opt = std::move(opt);
  if (!z_->opt.frei) z_->opt.frei = [](const std::string& p) { return ist_frei(p); };
  if (!z_->opt.uhr) z_->opt.uhr = monoton;
  if (!z_->opt.jetzt_ns) z_->opt.jetzt_ns = wand_ns;
  if (!z_->opt.zeit) z_->opt.zeit = wand_s;
  z_->lade();
}

Wachordner::~Wachordner() {
  z_->abgemeldet = true;
  stoppen();
  std::lock_guard l(z_->steuer_m);
  // A worker still finishing its file holds the state alive by itself and
  // reports to nobody any more.
  if (z_->faden.joinable()) z_->faden.detach();
}

const fs::path& Wachordner::ordner() const { return z_->ordner; }
std::string Wachordner::status() const { return status_text(z_->status.load()); }

bool Wachordner::laeuft() const {
  std::lock_guard l(z_->steuer_m);
  return z_->faden_lebt && z_->faden_lebt->lebt();
}

void Wachordner::starten() {
  std::unique_lock l(z_->steuer_m);
  if (z_->faden_lebt && z_->faden_lebt->lebt()) return;
  // One that an earlier stop gave up waiting for ends first: never two
  // workers on one folder.
  if (z_->faden.joinable()) {
    // From the worker's own callback there is nobody to wait for it.
    if (z_->faden_id == std::this_thread::get_id()) return;
    auto alt = std::move(z_->faden);
    l.unlock();
    alt.join();
    l.lock();
    if (z_->faden.joinable()) return;
  }
  z_->faden_ende.reset();
  z_->halt = std::make_shared<core::CancelEvent>();
  if (z_->ab_ns.load() == 0) {
    z_->ab_ns = z_->opt.jetzt_ns();
    z_->speichere();
  }
  z_->status = Status::LAEUFT;
  if (z_->opt.wache_fabrik) {
    try {
      std::weak_ptr<Zustand> schwach = z_;
      z_->wache = z_->opt.wache_fabrik(z_->ordner, [schwach] {
        if (auto z = schwach.lock()) z->weck.setzen();
      });
      if (z_->wache) z_->wache->starten();
    } catch (const std::exception& e) {
      log().warning("Wachordner: Ordnerwache nicht startbar ({})", call_stack::type_name(e));
      z_->wache.reset();
    }
  }
  auto lebt = std::make_shared<Lebenszeichen>();
  z_->faden_lebt = lebt;
  z_->faden = std::jthread([z = z_, halt = z_->halt, lebt] {
    z->lauf(halt);
    lebt->ende();
  });
  z_->faden_id = z_->faden.get_id();
  ::pthread_setname_np(z_->faden.native_handle(), "wachordner");
}

void Wachordner::stoppen(double frist_s) {
  std::unique_ptr<Wache> wache;
  std::jthread faden;
  std::shared_ptr<Lebenszeichen> lebt;
  {
    std::lock_guard l(z_->steuer_m);
    z_->halt->set();
    z_->weck.setzen();
    wache = std::move(z_->wache);
    const bool selbst = z_->faden_id == std::this_thread::get_id();
    if (z_->faden.joinable() && !selbst) faden = std::move(z_->faden);
    lebt = std::move(z_->faden_lebt);
    if (selbst && lebt) {
      z_->faden_ende = lebt;
    } else if (faden.joinable() && !lebt) {
      lebt = std::move(z_->faden_ende);
    }
  }
  if (wache) {
    try {
      wache->stoppen();
    } catch (...) {
      // a watch that fails to stop wakes nobody any more
    }
  }
  if (faden.joinable()) {
    if (lebt && lebt->warte_auf_ende(frist_s)) {
      faden.join();
    } else {
      // Still finishing a file, or let go before: the next starten joins it.
      std::lock_guard l(z_->steuer_m);
      if (!z_->faden.joinable()) z_->faden = std::move(faden);
    }
  }
  z_->status = Status::AUS;
}

void Wachordner::jetzt_pruefen() {
  z_->ordner_neu_ab = 0.0;
  z_->ziel_neu_ab = 0.0;
  z_->weck.setzen();
}

int Wachordner::tick() {
  std::shared_ptr<core::CancelEvent> halt;
  {
    std::lock_guard l(z_->steuer_m);
    halt = z_->halt;
  }
  return z_->tick(halt);
}

void Wachordner::Zustand::lauf(const std::shared_ptr<core::CancelEvent>& halt) {
  while (!halt->is_set()) {
    try {
      tick(halt);
    } catch (const std::exception& e) {
      log().error("Wachordner: Fehler im Durchlauf ({})", call_stack::type_name(e));
    } catch (...) {
      log().error("Wachordner: Fehler im Durchlauf");
    }
    if (halt->is_set()) break;
    weck.warten_und_loeschen(opt.takt_s);
  }
}

int Wachordner::Zustand::tick(const std::shared_ptr<core::CancelEvent>& halt) {
  const double jetzt = uhr();
  if (ordner_neu_ab.load() > jetzt) return 0;
  std::vector<Kandidat> kandidaten;
  try {
    kandidaten = scanne(ordner);
  } catch (const fs::filesystem_error&) {
    status = Status::ORDNER_FEHLT;
    ordner_neu_ab = jetzt + ORDNER_NEU_S;
    return 0;
  }
  status = Status::LAEUFT;

  std::set<std::string> diesmal;
  std::vector<Kandidat> fertig;
  for (const auto& k : kandidaten) {
    const std::string key = k.schluessel();
    diesmal.insert(key);
    const std::string fp = k.fingerabdruck();
    auto it = gesehen.find(key);
    if (it == gesehen.end() || it->second.first != fp) {
      // A file that shows up after the first listing arrived now, whatever
      // its dates say: a move within the disk keeps them old.
      if (it == gesehen.end() && erste_liste_da) spaet_gesehen.insert(key);
      gesehen[key] = {fp, jetzt};
      continue;
    }
    if (jetzt - it->second.second < opt.stabil_s) continue;
    if (k.groesse <= 0) continue;
    if (!soll_verarbeiten(k)) continue;
    if (!opt.frei(k.pfad)) continue;
    fertig.push_back(k);
  }
  for (auto it = gesehen.begin(); it != gesehen.end();) {
    if (diesmal.count(it->first)) {
      ++it;
    } else {
      spaet_gesehen.erase(it->first);
      it = gesehen.erase(it);
    }
  }
  erste_liste_da = true;

  int zahl = 0;
  for (const auto& k : fertig) {
    if (halt->is_set()) break;
    if (ziel_neu_ab.load() > uhr()) break;
    if (!opt.frei(k.pfad)) continue;
    verarbeite(k, halt);
    ++zahl;
  }
  return zahl;
}

bool Wachordner::Zustand::soll_verarbeiten(const Kandidat& k) const {
  const std::string key = k.schluessel();
  Json e;
  {
    std::lock_guard l(sperre);
    const auto it = dateien.find(key);
    if (it != dateien.end()) e = *it;
  }
  const bool angekommen = k.angekommen_ns >= ab_ns.load() || spaet_gesehen.count(key) > 0;
  if (e.is_null() || text(e, "fingerabdruck") != k.fingerabdruck()) return angekommen;
  const std::string s = text(e, "status");
  if (s == WARTET) return zahl(e, "naechster_versuch") <= zeit();
  if (s == FEHLER) return ganzzahl(e, "versuche") < MAX_VERSUCHE && zahl(e, "naechster_versuch") <= zeit();
  return false;
}

void Wachordner::Zustand::verarbeite(const Kandidat& k, const std::shared_ptr<core::CancelEvent>& halt) {
  const std::string key = k.schluessel();
  const std::string fp = k.fingerabdruck();
  {
    std::lock_guard l(sperre);
    Json& e = dateien[key];
    if (!e.is_object()) e = Json::object();
    const bool gleich = text(e, "fingerabdruck") == fp;
    e["pfad"] = k.pfad;
    e["fingerabdruck"] = fp;
    e["status"] = LAEUFT;
    e["versuche"] = gleich ? ganzzahl(e, "versuche") : 0;
    e["zeit"] = zeit();
  }
  speichere();
  melde(k.pfad, LAEUFT, "");

  std::string ergebnis;
  try {
    ergebnis = v->verarbeite(k.pfad, [halt] { return halt->is_set(); });
  } catch (const KeinZiel&) {
    {
      std::lock_guard l(sperre);
      Json& e = dateien[key];
      e["status"] = WARTET;
      e["naechster_versuch"] = zeit() + WARTE_OHNE_ZIEL_S;
    }
    status = Status::KEIN_ZIEL;
    ziel_neu_ab = uhr() + WARTE_OHNE_ZIEL_S;
    speichere();
    return;
  } catch (const konverter::fehler::KonverterAbbruch&) {
    {
      std::lock_guard l(sperre);
      Json& e = dateien[key];
      e["status"] = WARTET;
      e["naechster_versuch"] = 0;
    }
    speichere();
    return;
  } catch (const std::exception& x) {
    fehlgeschlagen(k, call_stack::type_name(x));
    return;
  } catch (...) {
    fehlgeschlagen(k, "unbekannt");
    return;
  }
  {
    std::lock_guard l(sperre);
    Json& e = dateien[key];
    e["status"] = FERTIG;
    e["ergebnis"] = ergebnis;
    e["zeit"] = zeit();
    ++erledigt;
  }
  speichere();
  melde(k.pfad, FERTIG, ergebnis);
}

void Wachordner::Zustand::fehlgeschlagen(const Kandidat& k, const std::string& art) {
  int n = 0;
  {
    std::lock_guard l(sperre);
    Json& e = dateien[k.schluessel()];
    n = static_cast<int>(ganzzahl(e, "versuche")) + 1;
    const double warte = WARTE_NACH_FEHLER_S[std::min<std::size_t>(n - 1, WARTE_NACH_FEHLER_S.size() - 1)];
    const double jetzt = zeit();
    e["status"] = FEHLER;
    e["versuche"] = n;
    e["naechster_versuch"] = jetzt + warte;
    e["zeit"] = jetzt;
    e["grund"] = art;
  }
  // The error's own text may carry the path: the class says enough.
  log().warning("Wachordner: {} fehlgeschlagen ({}, Versuch {})", kennung(k.pfad), art, n);
  speichere();
  melde(k.pfad, FEHLER, "");
}

void Wachordner::Zustand::melde(const std::string& pfad, std::string_view s, const std::string& ergebnis) {
  if (!opt.bei_ereignis || abgemeldet.load()) return;
  try {
    opt.bei_ereignis(pfad, std::string(s), ergebnis);
  } catch (const std::exception& e) {
    log().error("Wachordner: Rückruf ({})", call_stack::type_name(e));
  } catch (...) {
    log().error("Wachordner: Rückruf");
  }
}

}  // namespace quorvel::eingaenge::wachordner
