#include "phone/abschrift/abschrift.h"

#include <cxxabi.h>
#include <pthread.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <typeinfo>

#include "core/ausnahme_text.h"
#include "core/logging.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "phone/abschrift/zustand.h"
#include "phone/annahme/bremse.h"
#include "phone/dekoder/dekoder.h"

namespace quorvel::handy::abschrift {
using ablage::text_von;
namespace {

logging::Channel& log() { return logging::get("quorvel.handy"); }

constexpr double KEINE = std::numeric_limits<double>::quiet_NaN();

std::string getrimmt(const std::string& s) { return text::to_utf8(text::strip(text::from_utf8(s))); }

std::int64_t wand_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string kurzname(const std::exception_ptr& fehler) {
  if (!fehler) return "unbekannt";
  try {
    std::rethrow_exception(fehler);
  } catch (const std::exception& e) {
    int status = 0;
    char* roh = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && roh ? roh : typeid(e).name();
    std::free(roh);
    const auto doppel = name.rfind("::");
    return doppel == std::string::npos ? name : name.substr(doppel + 2);
  } catch (...) {
  }
  return "unbekannt";
}

Abschrift::Zustand::Zustand(std::shared_ptr<ablage::Ablage> a, Erkenne e, Optionen opt)
    : ablage(std::move(a)), erkenne(std::move(e)), o(std::move(opt)), arbeit_seit(KEINE) {
  if (!o.diktat_aktiv) o.diktat_aktiv = [] { return false; };
  if (!o.uhr) o.uhr = annahme::monoton;
  if (!o.dekodiere) o.dekodiere = [](const std::filesystem::path& p, double m) { return dekoder::dekodiere(p, m); };
}

void Abschrift::Zustand::setze_stop(bool an) {
  {
    std::lock_guard l(stop_m);
    gestoppt.store(an);
  }
  stop_cv.notify_all();
  q_cv.notify_all();
}

bool Abschrift::Zustand::warte_stop(double sekunden) {
  std::unique_lock l(stop_m);
  return stop_cv.wait_for(l, std::chrono::duration<double>(std::max(0.0, sekunden)), [this] { return gestoppt.load(); });
}

std::optional<std::string> Abschrift::Zustand::aktuell() const {
  std::lock_guard l(aktuell_m);
  return aktuell_id;
}

void Abschrift::Zustand::setze_aktuell(std::optional<std::string> id) {
  std::lock_guard l(aktuell_m);
  aktuell_id = std::move(id);
}

void Abschrift::Zustand::loese_aktuell(const std::string& id) {
  std::lock_guard l(aktuell_m);
  if (aktuell_id == id) aktuell_id.reset();
}

bool Abschrift::Zustand::einreihen(const std::string& id) {
  {
    std::lock_guard l(lock);
    if (!vorgemerkt.insert(id).second) return false;
  }
  {
    std::lock_guard l(q_m);
    q.emplace_back(id);
  }
  q_cv.notify_all();
  return true;
}

void Abschrift::Zustand::melde() {
  if (!o.bei_aenderung) return;
  try {
    o.bei_aenderung();
  } catch (...) {
    log().log(logging::Level::Error, "Handy-Abschrift: bei_aenderung", core::ausnahme_text(std::current_exception()));
  }
}

bool Abschrift::Zustand::lebt(std::uint64_t nummer) const {
  std::lock_guard l(faeden_m);
  for (const auto& f : arbeiter) {
    if (f.nummer == nummer) return !f.fertig->load();
  }
  return false;
}

void Abschrift::Zustand::ernten() {
  for (auto it = arbeiter.begin(); it != arbeiter.end();) {
    if (it->fertig->load() && it->t.joinable()) {
      it->t.join();
      it = arbeiter.erase(it);
    } else {
      ++it;
    }
  }
}

void Abschrift::Zustand::starte_arbeiter() {
  std::lock_guard l(faeden_m);
  ernten();
  Faden f;
  f.nummer = ++naechste;
  auto fertig = f.fertig;
  faden.store(f.nummer);
  f.t = std::thread([self = shared_from_this(), nummer = f.nummer, fertig] {
    ::pthread_setname_np(::pthread_self(), "handy-abschrift");
    self->lauf(nummer);
    {
      std::lock_guard l(self->faeden_m);
      fertig->store(true);
    }
    self->faeden_cv.notify_all();
  });
  arbeiter.push_back(std::move(f));
}

void Abschrift::Zustand::lauf(std::uint64_t nummer) {
  while (!gestoppt.load() && faden.load() == nummer) {
    std::optional<std::string> id;
    {
      std::unique_lock l(q_m);
      q_cv.wait_for(l, std::chrono::milliseconds(500),
                    [&] { return !q.empty() || gestoppt.load() || faden.load() != nummer; });
      if (q.empty() || gestoppt.load() || faden.load() != nummer) continue;
      id = std::move(q.front());
      q.pop_front();
    }
    if (!id) break;
    setze_aktuell(*id);
    bool abbruch = false;
    try {
      bearbeite(*id);
    } catch (const Abbruch&) {
      abbruch = true;
    } catch (...) {
      log().log(logging::Level::Error, "Handy-Abschrift: unerwarteter Fehler bei " + *id,
                core::ausnahme_text(std::current_exception()));
    }
    loese_aktuell(*id);
    {
      std::lock_guard l(lock);
      vorgemerkt.erase(*id);
    }
    if (abbruch) break;
  }
}

void Abschrift::Zustand::bearbeite(const std::string& id) {
  const auto eintrag = ablage->finde(id);
  if (!eintrag || text_von(*eintrag, "status") != ablage::WARTET) return;
  warte_auf_ruhe();
  std::vector<std::string> texte;
  try {
    const auto pfad = ablage->ordner() / std::filesystem::path(text_von(*eintrag, "datei"));
    const std::vector<float> audio = o.dekodiere(pfad, o.max_sekunden);
    for (const auto stueck : teile(audio, o.stueck_sekunden)) {
      if (!ablage->finde(id)) return;
      const auto ergebnis = unter_sperre([this, stueck] { return erkenne(stueck); });
      const std::string t = getrimmt(ergebnis.value_or(""));
      if (!t.empty()) texte.push_back(t);
    }
  } catch (const Abbruch&) {
    throw;
  } catch (const dekoder::DekoderFehler& e) {
    log().warning("Handy-Abschrift: {}: {}", id, e.what());
    schliesse(id, {{"status", ablage::FEHLER}, {"fehler_grund", e.what()}});
    return;
  } catch (...) {
    const auto f = std::current_exception();
    log().log(logging::Level::Error, "Handy-Abschrift: Erkennung bei " + id, core::ausnahme_text(f));
    schliesse(id, {{"status", ablage::FEHLER}, {"fehler_grund", "Erkennung fehlgeschlagen (" + kurzname(f) + ")"}});
    return;
  }
  std::string roh;
  for (const auto& t : texte) roh += (roh.empty() ? "" : " ") + t;
  if (getrimmt(roh).empty()) {
    schliesse(id, {{"status", ablage::FEHLER}, {"fehler_grund", KEINE_SPRACHE}});
    return;
  }
  std::string text = roh;
  if (o.aufbereite) {
    try {
      const std::string fertig = getrimmt(o.aufbereite(roh));
      if (!fertig.empty()) text = fertig;
    } catch (...) {
      log().warning("Handy-Abschrift: Aufbereitung bei {} ({})", id, kurzname(std::current_exception()));
    }
  }
  schliesse(id, {{"status", ablage::FERTIG},
                 {"text", text},
                 {"text_roh", roh},
                 {"fehler_grund", ""},
                 {"abgeschrieben", wand_ms()}});
}

std::optional<std::string> Abschrift::erkenne_nachrangig(std::span<const float> stueck) {
  try {
    return z_->unter_sperre([this, stueck] { return z_->erkenne(stueck); });
  } catch (const Abbruch&) {
    throw Angehalten();
  }
}

Abschrift::Abschrift(std::shared_ptr<ablage::Ablage> ablage, Erkenne erkenne, Optionen optionen)
    : z_(std::make_shared<Zustand>(std::move(ablage), std::move(erkenne), std::move(optionen))) {}

Abschrift::~Abschrift() {
  stop(0);
  std::unique_lock l(z_->faeden_m);
  // Each thread gets the bound to finish what it is in; one still inside a
  // recognition after that keeps the shared state alive by itself and is let
  // go, since a recogniser cannot be interrupted.
  z_->faeden_cv.wait_for(l, std::chrono::duration<double>(ende_warte), [this] {
    for (const auto& f : z_->arbeiter) {
      if (!f.fertig->load()) return false;
    }
    return !z_->wache_aktiv || z_->wache.fertig->load();
  });
  for (auto& f : z_->arbeiter) {
    if (f.fertig->load()) {
      f.t.join();
    } else {
      f.t.detach();
    }
  }
  z_->arbeiter.clear();
  if (z_->wache.t.joinable()) {
    if (z_->wache.fertig->load()) {
      z_->wache.t.join();
    } else {
      z_->wache.t.detach();
    }
  }
}

bool Abschrift::laeuft() const {
  const auto n = z_->faden.load();
  return n != 0 && z_->lebt(n);
}

int Abschrift::start() {
  if (laeuft()) return 0;
  z_->setze_stop(false);
  std::uint64_t alt;
  {
    std::lock_guard l(z_->faeden_m);
    alt = z_->alter_faden;
  }
  if (alt && z_->lebt(alt)) {
    if (auto id = z_->aktuell()) {
      std::lock_guard l(z_->lock);
      z_->vorgemerkt.insert(*id);
    }
  }
  int anzahl = 0;
  for (const auto& e : z_->ablage->liste()) {
    if (text_von(e, "status") == ablage::WARTET && z_->einreihen(text_von(e, "notiz_id"))) ++anzahl;
  }
  z_->starte_arbeiter();
  {
    std::lock_guard l(z_->faeden_m);
    z_->starte_wache();
  }
  return anzahl;
}

void Abschrift::stop(double warte) {
  const std::uint64_t n = z_->faden.exchange(0);
  if (n) {
    std::lock_guard l(z_->faeden_m);
    z_->alter_faden = n;
  }
  z_->setze_stop(true);
  {
    std::lock_guard l(z_->q_m);
    z_->q.emplace_back(std::nullopt);
  }
  z_->q_cv.notify_all();
  if (n) {
    std::unique_lock l(z_->faeden_m);
    z_->faeden_cv.wait_for(l, std::chrono::duration<double>(std::max(0.0, warte)), [&] {
      for (const auto& f : z_->arbeiter) {
        if (f.nummer == n) return f.fertig->load();
      }
      return true;
    });
  }
  {
    std::lock_guard l(z_->lock);
    z_->vorgemerkt.clear();
  }
  std::lock_guard l(z_->q_m);
  z_->q.clear();
}

bool Abschrift::einreihen(const std::string& notiz_id) { return z_->einreihen(notiz_id); }

bool Abschrift::erneut(const std::string& notiz_id) {
  const auto e = z_->ablage->finde(notiz_id);
  if (!e || text_von(*e, "status") != ablage::FEHLER) return false;
  z_->ablage->aktualisiere(notiz_id, {{"status", ablage::WARTET}, {"fehler_grund", ""}});
  z_->melde();
  return z_->einreihen(notiz_id);
}

int Abschrift::pruefe() { return z_->pruefe(); }

std::optional<std::string> Abschrift::aktuell() const { return z_->aktuell(); }

std::size_t Abschrift::faeden() const {
  std::lock_guard l(z_->faeden_m);
  std::size_t n = 0;
  for (const auto& f : z_->arbeiter) n += f.nummer == 0 || f.fertig->load() ? 0 : 1;
  return n;
}

}  // namespace quorvel::handy::abschrift
