#include "files/abschrift_weiter/ablaeufe/lauf.h"
#include "files/abschrift_weiter/dienst/job.h"
#include "files/abschrift_weiter/speicher.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

#include <typeinfo>

namespace quorvel::abschrift_weiter::dienst {

using sitzung_ki::KiAbgebrochen;
using sitzung_ki::KiFehler;

bool Dienst::starte(const fs::path& ordner, const std::string& art, const Json& optionen, KiWahl ki) {
  if (!speicher::art_ok(art)) return false;
  const std::string n = norm(ordner);
  const auto key = std::make_pair(n, art);
  auto job = std::make_shared<Job>();
  job->ordner = ordner.string();
  job->art = art;
  job->ki = std::move(ki);
  {
    std::lock_guard l(schloss_);
    if (jobs_.count(key) || jobs_.count({n, ABLAUF})) return false;
    fehler_.erase(key);
    jobs_[key] = job;
  }
  melde("geaendert", job->ordner, art);
  const Json kopie = optionen.is_object() ? optionen : Json::object();
  if (starte_faden("weiter-" + art, [this, job, kopie] { arbeit(job, kopie); })) return true;
  kanal().warning("weiter: Faden nicht gestartet");
  {
    std::lock_guard l(schloss_);
    auto it = jobs_.find(key);
    if (it != jobs_.end() && it->second == job) jobs_.erase(it);
    fehler_[key] = "internal";
  }
  melde("geaendert", job->ordner, art);
  return false;
}

void Dienst::arbeit(const std::shared_ptr<Job>& job, const Json& optionen) {
  const auto key = std::make_pair(norm(job->ordner), job->art);
  ErzeugeOptionen o;
  o.fortschritt = [this, job](int erledigt, int gesamt) {
    {
      std::lock_guard l(schloss_);
      job->schritt = erledigt;
      job->schritte = gesamt;
    }
    melde("geaendert", job->ordner, job->art);
  };
  o.abbruch = [job] { return job->abbruch->is_set(); };
  o.event = job->abbruch;
  {
    std::lock_guard l(schloss_);
    o.ki = job->ki;
  }
  std::string variante, code;
  try {
    variante = erzeuge(fs::path(job->ordner), job->art, optionen, o).variante;
  } catch (const KiAbgebrochen&) {
    code = "cancelled";
  } catch (const KiFehler& e) {
    code = ablaeufe::code_gueltig(e.code) ? e.code : "internal";
  } catch (const std::exception& e) {
    kanal().warning("weiter {}: unerwarteter Fehler ({})", job->art, typeid(e).name());
    code = "internal";
  } catch (...) {
    kanal().warning("weiter {}: unerwarteter Fehler ({})", job->art, "unbekannt");
    code = "internal";
  }
  {
    std::lock_guard l(schloss_);
    auto it = jobs_.find(key);
    // A cancelled job that ends late leaves a newer job of its key alone.
    if (it == jobs_.end() || it->second != job) return;
    jobs_.erase(it);
    if (!code.empty() && code != "cancelled") fehler_[key] = code;
  }
  if (!code.empty() && code != "cancelled") {
    melde("fehler", job->ordner, job->art, "", code);
  } else if (code.empty()) {
    melde("fertig", job->ordner, job->art, variante);
  }
  melde("geaendert", job->ordner, job->art);
}

void Dienst::abbrechen_von(const fs::path& ordner, const std::string& art) {
  if (!speicher::art_ok(art)) return;
  std::shared_ptr<Job> job;
  {
    std::lock_guard l(schloss_);
    auto it = jobs_.find({norm(ordner), art});
    if (it == jobs_.end()) return;
    job = it->second;
    jobs_.erase(it);
  }
  job->abbruch->set();
  melde("geaendert", ordner.string(), art);
}

void Dienst::abbrechen() {
  std::vector<std::shared_ptr<Job>> alle;
  {
    std::lock_guard l(schloss_);
    for (auto& [k, j] : jobs_) alle.push_back(j);
  }
  for (const auto& j : alle) {
    if (j->art == ABLAUF) {
      ablauf_abbrechen(j->ordner);
    } else {
      abbrechen_von(j->ordner, j->art);
    }
  }
}

void Dienst::verwerfen(const fs::path& ordner, const std::string& art) {
  {
    std::lock_guard l(schloss_);
    if (!fehler_.erase({norm(ordner), art})) return;
  }
  melde("geaendert", ordner.string(), art);
}

std::string Dienst::zustand_von(const fs::path& ordner, const std::string& art, const std::string& variante) const {
  if (!speicher::art_ok(art)) return "leer";
  const auto key = std::make_pair(norm(ordner), art);
  {
    std::lock_guard l(schloss_);
    if (jobs_.count(key)) return "rechnet";
    if (fehler_.count(key)) return "fehler";
  }
  return speicher::lies(ordner, art, variante) ? "fertig" : "leer";
}

std::string Dienst::fehler_von(const fs::path& ordner, const std::string& art) const {
  std::lock_guard l(schloss_);
  auto it = fehler_.find({norm(ordner), art});
  return it == fehler_.end() ? "" : it->second;
}

Json Dienst::fortschritt_von(const fs::path& ordner, const std::string& art) const {
  std::lock_guard l(schloss_);
  auto it = jobs_.find({norm(ordner), art});
  if (it == jobs_.end()) return {{"schritt", 0}, {"schritte", 0}};
  return {{"schritt", it->second->schritt}, {"schritte", it->second->schritte}};
}

bool Dienst::laeuft() const {
  std::lock_guard l(schloss_);
  return !jobs_.empty();
}

}  // namespace quorvel::abschrift_weiter::dienst
