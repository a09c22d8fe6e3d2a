#include "sessions/sitzung_bibliothek/erzeuger.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "core/atomic_file.h"
#include "core/logging.h"
#include "sessions/sitzung_bibliothek/vorschau.h"

namespace quorvel::sitzung_bibliothek {

namespace fs = std::filesystem;

namespace {

logging::Channel& log() { return logging::get("sitzung_bibliothek"); }

bool gesetzt(const Json& e, const char* name) {
  if (!e.is_object() || !e.contains(name)) return false;
  const Json& w = e.at(name);
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_string()) return !w.get_ref<const std::string&>().empty();
  if (w.is_array() || w.is_object()) return !w.empty();
  if (w.is_number()) return w.get<double>() != 0.0;
  return false;
}

std::string text_von(const Json& e, const char* name) {
  return e.is_object() && e.contains(name) ? als_text(e.at(name)) : std::string();
}

struct Job {
  std::string kennung, art, quelle, ziel;
};

using Paar = std::pair<std::string, std::string>;

// The stored waveform when it still fits the source; none when it must be
// made again. Entries that are no numbers fail the job.
std::optional<std::vector<double>> passende_wellen(const std::string& quelle, const std::string& ziel) {
  const auto j = _lies_json(ziel);
  const auto st = _status(quelle);
  if (!j || j->empty() || !st) return std::nullopt;
  const Json& g = j->contains("groesse") ? j->at("groesse") : Json();
  std::int64_t groesse = -1;
  if (g.is_boolean()) {
    groesse = g.get<bool>() ? 1 : -1;
  } else if (g.is_number_float()) {
    const double d = g.get<double>();
    if (!std::isfinite(d)) throw std::invalid_argument("groesse ist keine Zahl");
    groesse = d == 0.0 ? -1 : static_cast<std::int64_t>(std::trunc(d));
  } else if (g.is_number()) {
    groesse = g.get<std::int64_t>() == 0 ? -1 : g.get<std::int64_t>();
  } else if (g.is_string() && !g.get<std::string>().empty()) {
    std::size_t pos = 0;
    groesse = std::stoll(g.get<std::string>(), &pos);
    if (pos != g.get<std::string>().size()) throw std::invalid_argument("groesse ist keine Zahl");
  }
  if (groesse != static_cast<std::int64_t>(st->groesse)) return std::nullopt;
  const Json& w = j->contains("werte") ? j->at("werte") : Json();
  if (!w.is_array() || static_cast<int>(w.size()) != WELLEN_N) return std::nullopt;
  std::vector<double> aus;
  for (const auto& x : w) {
    if (x.is_boolean()) {
      aus.push_back(x.get<bool>() ? 1.0 : 0.0);
    } else if (x.is_number()) {
      aus.push_back(x.get<double>());
    } else if (x.is_string()) {
      std::size_t pos = 0;
      aus.push_back(std::stod(x.get<std::string>(), &pos));
      if (pos != x.get<std::string>().size()) throw std::invalid_argument("Wert ist keine Zahl");
    } else {
      throw std::invalid_argument("Wert ist keine Zahl");
    }
  }
  return aus;
}

}  // namespace

std::vector<OffenerAuftrag> offene_auftraege(const Json& e) {
  std::vector<OffenerAuftrag> aus;
  if (gesetzt(e, "fehlt")) return aus;
  if (gesetzt(e, "hatVideo") && !gesetzt(e, "vorschauUrl") && !gesetzt(e, "vorschauFehler"))
    aus.push_back({ART_VORSCHAU, text_von(e, "videoPfad"), text_von(e, "vorschauDatei")});
  const bool welle = !gesetzt(e, "hatVideo") || gesetzt(e, "vorschauFehler");
  if (welle && !gesetzt(e, "wellen") && !gesetzt(e, "wellenFehler")) {
    const std::string datei = text_von(e, "dateiPfad");
    std::error_code ec;
    const std::string quelle =
        !datei.empty() && datei.find('\0') == std::string::npos && fs::is_regular_file(datei, ec)
            ? datei
            : text_von(e, "videoPfad");
    if (!quelle.empty()) aus.push_back({ART_WELLEN, quelle, text_von(e, "wellenDatei")});
  }
  return aus;
}

struct Erzeuger::Kern {
  ErzeugerOptionen o;
  mutable std::mutex m;
  std::condition_variable cv;
  std::deque<std::optional<Job>> q;
  bool halt = false;
  std::set<Paar> offen;
  std::optional<std::pair<std::string, std::shared_ptr<std::atomic<bool>>>> aktuell;
  bool leer = true;
  bool beendet = false;
  std::thread faden;
  std::thread::id faden_id;

  bool angehalten() {
    std::lock_guard g(m);
    return halt;
  }

  std::pair<bool, std::optional<std::vector<double>>> erzeuge(const Job& j, const Stop& stopp) {
    if (o.arbeit) return {o.arbeit(j.art, j.quelle, j.ziel, stopp), std::nullopt};
    if (j.art == ART_VORSCHAU && !j.ziel.empty() && fs::is_regular_file(j.ziel)) return {true, std::nullopt};
    if (j.art == ART_WELLEN) {
      if (auto w = passende_wellen(j.quelle, j.ziel)) return {true, std::move(*w)};
      auto werte = schreibe_wellen(j.quelle, j.ziel, stopp);
      const bool ok = !werte.empty();
      return {ok, std::move(werte)};
    }
    if (j.art == ART_VORSCHAU) {
      bool ok = false;
      try {
        ok = o.vorschau ? o.vorschau(j.quelle, j.ziel, stopp) : schreibe_vorschau(j.quelle, j.ziel, stopp);
      } catch (const Unterbrochen&) {
        throw;
      } catch (const std::exception& e) {
        log().debug("Vorschau nicht lesbar: {}", e.what());
      }
      if (ok) return {true, std::nullopt};
      if (stopp()) return {false, std::nullopt};
      const fs::path marke = fs::path(j.ziel).parent_path() / VORSCHAU_FEHLER;
      atomic_file::Options w;
      w.partial = fs::path(marke.string() + ".teil");
      std::error_code ec;
      fs::create_directories(marke.parent_path(), ec);
      (void)atomic_file::replace(marke, _signatur(_status(j.quelle)), w);
      return {false, std::nullopt};
    }
    return {false, std::nullopt};
  }

  void lauf() {
    for (;;) {
      Job job;
      std::shared_ptr<std::atomic<bool>> stopp_flag;
      {
        std::unique_lock g(m);
        cv.wait(g, [&] { return halt || !q.empty(); });
        if (halt || !q.front()) break;
        job = std::move(*q.front());
        q.pop_front();
        if (!offen.count({job.kennung, job.art})) {
          if (offen.empty()) leer = true;
          cv.notify_all();
          continue;
        }
        stopp_flag = std::make_shared<std::atomic<bool>>(false);
        aktuell = std::make_pair(job.kennung, stopp_flag);
      }
      const Stop stopp = [this, stopp_flag] { return stopp_flag->load() || angehalten(); };
      bool ok = false;
      std::optional<std::vector<double>> werte;
      try {
        while (o.bremse && !stopp() && o.bremse()) {
          std::unique_lock g(m);
          cv.wait_for(g, std::chrono::duration<double>(o.bremse_takt_s), [&] { return halt || stopp_flag->load(); });
        }
        if (!stopp()) std::tie(ok, werte) = erzeuge(job, stopp);
      } catch (const Unterbrochen&) {
        ok = false;
        werte.reset();
      } catch (const std::exception& e) {
        log().error("Vorschau nicht erzeugt ({}): {}", job.art, e.what());
        ok = false;
        werte.reset();
      } catch (...) {
        log().error("Vorschau nicht erzeugt ({})", job.art);
        ok = false;
        werte.reset();
      }
      bool abgebrochen;
      {
        std::lock_guard g(m);
        aktuell.reset();
        offen.erase({job.kennung, job.art});
        if (offen.empty()) leer = true;
        abgebrochen = halt || stopp_flag->load();
        cv.notify_all();
      }
      if (o.auf_fertig && !abgebrochen) {
        try {
          o.auf_fertig(job.kennung, job.art, ok, werte);
        } catch (const std::exception& e) {
          log().error("auf_fertig hat geworfen: {}", e.what());
        } catch (...) {
          log().error("auf_fertig hat geworfen");
        }
      }
      if (!o.arbeit) {
        std::unique_lock g(m);
        cv.wait_for(g, std::chrono::duration<double>(o.pause_s), [&] { return halt; });
      }
    }
    std::lock_guard g(m);
    leer = true;
    beendet = true;
    cv.notify_all();
  }
};

Erzeuger::Erzeuger(ErzeugerOptionen o) : k_(std::make_shared<Kern>()) { k_->o = std::move(o); }

Erzeuger::~Erzeuger() {
  stop(3.0);
  std::thread t;
  {
    std::lock_guard g(k_->m);
    t = std::move(k_->faden);
  }
  if (!t.joinable()) return;
  bool ende;
  {
    std::lock_guard g(k_->m);
    ende = k_->beendet;
  }
  // A job still inside a file holds the core alive and ends on its own.
  if (ende && t.get_id() != std::this_thread::get_id()) {
    t.join();
  } else {
    t.detach();
  }
}

bool Erzeuger::auftrag(const std::string& kennung, const std::string& art, const std::string& quelle,
                       const std::string& ziel) {
  std::lock_guard g(k_->m);
  if (k_->halt || k_->offen.count({kennung, art})) return false;
  k_->offen.insert({kennung, art});
  k_->leer = false;
  k_->q.push_back(Job{kennung, art, quelle, ziel});
  k_->cv.notify_all();
  if (!k_->faden.joinable()) {
    k_->faden = std::thread([k = k_] {
      ::pthread_setname_np(::pthread_self(), std::string("sitzung-bibliothek").substr(0, 15).c_str());
      k->lauf();
    });
    k_->faden_id = k_->faden.get_id();
  }
  return true;
}

bool Erzeuger::verwerfe(const std::string& kennung, double frist) {
  std::unique_lock g(k_->m);
  for (auto it = k_->offen.begin(); it != k_->offen.end();) {
    if (it->first == kennung) {
      it = k_->offen.erase(it);
    } else {
      ++it;
    }
  }
  if (k_->aktuell && k_->aktuell->first == kennung) k_->aktuell->second->store(true);
  k_->cv.notify_all();
  if (!(frist > 0.0)) return false;
  return k_->cv.wait_for(g, std::chrono::duration<double>(frist),
                         [&] { return !k_->aktuell || k_->aktuell->first != kennung; });
}

bool Erzeuger::warte(double frist) {
  std::unique_lock g(k_->m);
  return k_->cv.wait_for(g, std::chrono::duration<double>(std::max(0.0, frist)), [&] { return k_->leer; });
}

bool Erzeuger::beschaeftigt() const {
  std::lock_guard g(k_->m);
  return !k_->leer;
}

bool Erzeuger::stop(double frist) {
  std::unique_lock g(k_->m);
  k_->halt = true;
  if (k_->aktuell) k_->aktuell->second->store(true);
  k_->q.push_back(std::nullopt);
  k_->cv.notify_all();
  if (!k_->faden.joinable() || k_->faden_id == std::this_thread::get_id()) return true;
  return k_->cv.wait_for(g, std::chrono::duration<double>(std::max(0.0, frist)), [&] { return k_->beendet; });
}

}  // namespace quorvel::sitzung_bibliothek
