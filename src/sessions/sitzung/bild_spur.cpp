#include "sessions/sitzung/bild_spur.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/atomic_file.h"
#include "core/logging.h"
#include "platform/clock.h"
#include "sessions/sitzung/raeumen.h"

namespace quorvel::sitzung {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
namespace {

logging::Channel& log() { return logging::get("sitzung"); }

std::string grund_von(const std::exception& e) {
  const char* art = dynamic_cast<const KindStartFehler*>(&e)    ? "KindStartFehler"
                    : dynamic_cast<const std::system_error*>(&e) ? "Systemfehler"
                    : dynamic_cast<const std::runtime_error*>(&e) ? "Laufzeitfehler"
                                                                  : "Fehler";
  return std::string(art) + ": " + e.what();
}

std::string text(const ordered_json& z, const char* k) {
  const auto it = z.find(k);
  if (it == z.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::int64_t ganz(const ordered_json& z, const char* k) {
  const auto it = z.find(k);
  return it != z.end() && it->is_number() ? static_cast<std::int64_t>(it->get<double>()) : 0;
}

}  // namespace

struct BildBefehl {
  explicit BildBefehl(std::string art_ = {}, std::int64_t a_ = 0, std::int64_t b_ = 0,
                      std::shared_ptr<BildAufnahmeLauf> aufnahme_ = nullptr)
      : art(std::move(art_)), a(a_), b(b_), aufnahme(std::move(aufnahme_)) {}
  std::string art;
  std::int64_t a, b;
  std::shared_ptr<BildAufnahmeLauf> aufnahme;
};

fs::path stueck_pfad(const fs::path& pfad, long nr) {
  if (nr <= 1) return pfad;
  return pfad.parent_path() / (pfad.stem().string() + "-" + std::to_string(nr) + pfad.extension().string());
}

std::vector<fs::path> stuecke(const fs::path& pfad) {
  std::vector<fs::path> aus;
  for (const auto& p : bild_dateien(pfad))
    if (p.extension() == pfad.extension() && ist_datei(p)) aus.push_back(p);
  return aus;
}

struct BildSpur::Kern : std::enable_shared_from_this<Kern> {
  BildFabrik fabrik;
  fs::path pfad;
  ordered_json wahl;
  BildSpurOptionen o;
  std::vector<double> nochmal;
  std::shared_ptr<platform::Clock> uhr;

  mutable std::mutex m;  // queue, recordings in use, results; never held across a call out
  std::condition_variable cv;
  std::deque<BildBefehl> q;
  std::shared_ptr<BildAufnahmeLauf> bild, oeffnet;
  std::string fehler;
  bool brauchbar = false;
  ordered_json zahlen = ordered_json::object();
  int fehlversuche = 0;
  bool fertig = false;
  std::atomic<bool> halt{false};

  std::mutex rueck;  // callbacks; taken to cut them off
  bool abgehaengt = false;

  // the runner thread's own
  long nr = 0;
  std::int64_t ab = 0;
  std::int64_t bilder = 0;
  bool je_gestartet = false;

  std::thread t;

  double jetzt_s() { return uhr->seconds(); }

  void stelle(BildBefehl b) {
    std::lock_guard l(m);
    q.push_back(std::move(b));
    cv.notify_all();
  }
  void setze_fehler_wenn_leer(const std::string& g) {
    std::lock_guard l(m);
    if (fehler.empty()) fehler = g;
  }
  void rufe(const Meldung& f, const char* was, const std::string& name, const Daten& d) {
    std::lock_guard r(rueck);
    if (abgehaengt || !f) return;
    try {
      f(name, d);
    } catch (...) {
      log().error("{} hat geworfen", was);
    }
  }
  void melde(const std::string& grund) { rufe(o.auf_ereignis, "auf_ereignis", "bild", {{"grund", grund}}); }
  void zustand(const std::string& name, const Daten& d = {}) { rufe(o.auf_zustand, "auf_zustand", name, d); }

  void ereignis(const std::string& name, const Daten& d) {
    if (name == "ende") {
      const auto it = d.find("grund");
      const std::string grund = it == d.end() ? std::string() : it->second;
      melde(grund);
      if (!grund.empty() && grund != "gestoppt") {
        zustand("unterbrochen", {{"grund", grund}});
        if (!halt) {
          std::shared_ptr<BildAufnahmeLauf> jetzt;
          {
            // An end reported while its start is still returning belongs to
            // the recording being started, which becomes the current one.
            std::lock_guard l(m);
            jetzt = bild ? bild : oeffnet;
          }
          stelle(BildBefehl("neu", 0, 0, std::move(jetzt)));
        }
      }
    } else if (name == "unterbrochen" || name == "zurueck") {
      zustand(name, d);
    }
  }

  std::shared_ptr<BildAufnahmeLauf> oeffne(std::int64_t anfang, const fs::path& stueck) {
    std::weak_ptr<Kern> selbst = weak_from_this();
    auto eigen = fabrik(stueck, wahl, anfang, [selbst](const std::string& n, const Daten& d) {
      if (auto k = selbst.lock()) k->ereignis(n, d);
    });
    if (!eigen) throw std::runtime_error("keine Aufnahme");
    auto nutz = o.isoliere ? o.isoliere(eigen) : eigen;
    const auto setze = [&](std::shared_ptr<BildAufnahmeLauf> x) {
      std::lock_guard l(m);
      oeffnet = std::move(x);
    };
    setze(nutz);
    try {
      try {
        nutz->start();
      } catch (const KindStartFehler& e) {
        if (nutz == eigen) throw;
        log().warning("Kindprozess fuers Bild fehlt ({}), nehme den eigenen Prozess", e.what());
        setze(eigen);
        eigen->start();
        nutz = eigen;
      }
    } catch (...) {
      setze(nullptr);
      throw;
    }
    setze(nullptr);
    return nutz;
  }

  std::pair<long, fs::path> naechstes() {
    long n = std::max(nr, 1L) + 1;
    try {
      for (const auto& p : stuecke(pfad)) {
        if (p == pfad) continue;
        const std::string s = p.stem().string();
        n = std::max(n, std::stol(s.substr(s.rfind('-') + 1)) + 1);
      }
    } catch (...) {
      n = std::max(nr, 1L) + 1;
    }
    return {n, stueck_pfad(pfad, n)};
  }

  std::optional<BildLage> lies_lage() {
    if (!o.lage) return std::nullopt;
    try {
      return o.lage();
    } catch (...) {
      log().warning("Lage der Sitzung nicht lesbar");
      return std::nullopt;
    }
  }

  std::optional<double> versuche(std::int64_t anfang, bool spaet) {
    const auto lage = spaet ? lies_lage() : std::nullopt;
    long n = 1;
    fs::path stueck = pfad;
    std::int64_t versatz = 0;
    if (je_gestartet) {
      std::tie(n, stueck) = naechstes();
      if (lage) {
        versatz = lage->zeit;
        anfang = lage->jetzt;
      }
    } else if (lage) {
      anfang = lage->jetzt - lage->zeit;
    }
    const fs::path ab_datei = fs::path(stueck).replace_extension(".ab");
    std::shared_ptr<BildAufnahmeLauf> rec;
    try {
      if (n > 1) atomic_file::replace_or_throw(ab_datei, std::to_string(versatz));
      rec = oeffne(anfang, stueck);
    } catch (const std::exception& e) {
      const std::string grund = grund_von(e);
      int f;
      {
        std::lock_guard l(m);
        f = ++fehlversuche;
        fehler = grund;
      }
      if (f == 1 || f % 20 == 0) log().warning("Bildaufnahme startet nicht (Versuch {}): {}", f, grund);
      if (f == 1) {
        melde(grund);
        zustand("unterbrochen", {{"grund", "startet nicht: " + grund}});
      }
      if (n > 1) {
        std::error_code ec;
        if (!ist_datei(stueck)) fs::remove(stueck, ec);
        fs::remove(ab_datei, ec);
      }
      const auto i = static_cast<std::size_t>(std::min<std::size_t>(static_cast<std::size_t>(f), nochmal.size()) - 1);
      return jetzt_s() + nochmal[i];
    }
    {
      std::lock_guard l(m);
      bild = rec;
    }
    nr = n;
    ab = versatz;
    if (halt) return std::nullopt;
    je_gestartet = true;
    if (spaet) {
      int f;
      {
        std::lock_guard l(m);
        fehler.clear();
        f = fehlversuche;
      }
      log().warning("Bildaufnahme laeuft (Stueck {}) nach {} Fehlversuchen", n, f);
      if (o.lage) {
        try {
          const BildLage jetzt = o.lage();
          const std::int64_t zeit = std::max<std::int64_t>(0, jetzt.zeit - versatz);
          rec->pause(jetzt.jetzt);
          rec->weiter(jetzt.jetzt, zeit);
          if (jetzt.pausiert) rec->pause(jetzt.jetzt);
        } catch (...) {
          log().warning("Bildzeit nicht an den Ton gestellt");
        }
      }
    }
    nach_start(*rec, spaet);
    return std::nullopt;
  }

  void nach_start(BildAufnahmeLauf& rec, bool spaet) {
    ordered_json z = ordered_json::object();
    try {
      z = rec.zahlen();
    } catch (...) {
    }
    if (z.is_object() && z.value("ersetzt", false) == true) {
      zustand("unterbrochen", {{"grund", "ersatz: " + text(z, "bildschirm")}});
    } else if (spaet) {
      zustand("zurueck");
    }
  }

  // Ends the running piece and books its frames; its figures.
  ordered_json schliesse() {
    std::shared_ptr<BildAufnahmeLauf> rec;
    {
      std::lock_guard l(m);
      rec = std::exchange(bild, nullptr);
    }
    if (!rec) return ordered_json::object();
    ordered_json z = ordered_json::object();
    try {
      z = rec->stop();
      if (!z.is_object()) z = ordered_json::object();
    } catch (...) {
      z = ordered_json::object();
    }
    bilder += ganz(z, "bilder");
    ordered_json kopie = z;
    kopie["bilder"] = bilder;
    std::lock_guard l(m);
    zahlen = std::move(kopie);
    return z;
  }

  void beende() {
    bool lief;
    {
      std::lock_guard l(m);
      lief = bild != nullptr;
    }
    const ordered_json z = schliesse();
    if (lief) {
      if (text(z, "zustand") != "beendet") {
        const std::string g = text(z, "grund");
        setze_fehler_wenn_leer(g.empty() ? "fehler" : g);
      } else if (bilder == 0) {
        setze_fehler_wenn_leer("leer");
      }
    } else if (!je_gestartet) {
      setze_fehler_wenn_leer("nie gestartet");
    }
    bool da;
    try {
      da = !stuecke(pfad).empty();
    } catch (...) {
      da = ist_datei(pfad);
    }
    {
      std::lock_guard l(m);
      brauchbar = bilder > 0 && da;
    }
    if (bilder == 0) {
      std::error_code ec;
      fs::remove(pfad, ec);
    }
  }

  void aus(const std::exception& e, std::optional<double>& frist) {
    const std::string g = grund_von(e);
    log().warning("Bildaufnahme aus: {}", g);
    std::string f;
    {
      std::lock_guard l(m);
      if (fehler.empty()) fehler = g;
      f = fehler;
    }
    melde(f);
    zustand("unterbrochen", {{"grund", f}});
    schliesse();
    frist = jetzt_s() + nochmal.front();
  }

  void lauf() {
    std::optional<double> frist;
    std::int64_t anfang = 0;
    while (true) {
      BildBefehl c;
      {
        std::unique_lock l(m);
        bool da = true;
        if (frist) {
          const double warte = std::max(0.0, *frist - jetzt_s());
          da = uhr->wait_for(cv, l, std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(warte)),
                             [this] { return !q.empty(); });
        } else {
          cv.wait(l, [this] { return !q.empty(); });
        }
        if (da) {
          c = std::move(q.front());
          q.pop_front();
        } else {
          c.art = "nochmal";
        }
      }
      if (c.art == "stop") break;
      if (halt) continue;
      std::shared_ptr<BildAufnahmeLauf> laeuft;
      {
        std::lock_guard l(m);
        laeuft = bild;
      }
      if (c.art == "start") {
        anfang = c.a;
        frist = versuche(anfang, false);
      } else if (c.art == "nochmal") {
        if (!laeuft && frist) frist = versuche(anfang, true);
      } else if (c.art == "neu") {
        if (laeuft && laeuft == c.aufnahme) {
          schliesse();
          frist = jetzt_s() + nochmal.front();
        }
      } else if (laeuft) {
        try {
          if (c.art == "pause") laeuft->pause(std::nullopt);
          if (c.art == "weiter") laeuft->weiter(c.a, std::max<std::int64_t>(0, c.b - ab));
        } catch (const std::exception& e) {
          aus(e, frist);
        }
      }
    }
    try {
      beende();
    } catch (const std::exception& e) {
      log().warning("Bildaufnahme nicht sauber beendet: {}", grund_von(e));
      setze_fehler_wenn_leer(grund_von(e));
    }
    std::lock_guard l(m);
    fertig = true;
    cv.notify_all();
  }
};

BildSpur::BildSpur(BildFabrik fabrik, fs::path pfad, ordered_json wahl, BildSpurOptionen optionen)
    : k_(std::make_shared<Kern>()) {
  k_->fabrik = std::move(fabrik);
  k_->pfad = std::move(pfad);
  k_->wahl = std::move(wahl);
  k_->o = std::move(optionen);
  k_->nochmal = k_->o.nochmal_s.empty() ? std::vector<double>(std::begin(BILD_NOCHMAL_S), std::end(BILD_NOCHMAL_S))
                                        : k_->o.nochmal_s;
  k_->uhr = k_->o.uhr ? k_->o.uhr : platform::system_clock();
  k_->t = std::thread([k = k_] {
    pthread_setname_np(pthread_self(), "sitzung-bild");
    k->lauf();
  });
}

BildSpur::~BildSpur() {
  k_->halt = true;
  k_->stelle(BildBefehl("stop"));
  bool fertig;
  {
    std::lock_guard l(k_->m);
    fertig = k_->fertig;
  }
  if (fertig) {
    k_->t.join();
    return;
  }
  // It may hang in a recording for a long time: it finishes alone and
  // tells nobody.
  {
    std::lock_guard r(k_->rueck);
    k_->abgehaengt = true;
  }
  k_->t.detach();
}

void BildSpur::start(std::int64_t anfang) { k_->stelle(BildBefehl("start", anfang)); }
void BildSpur::pause() { k_->stelle(BildBefehl("pause")); }
void BildSpur::weiter(std::int64_t jetzt, std::int64_t bildzeit) { k_->stelle(BildBefehl("weiter", jetzt, bildzeit)); }

bool BildSpur::stop(double frist_s) {
  k_->halt = true;
  std::shared_ptr<BildAufnahmeLauf> oeffnet;
  {
    std::lock_guard l(k_->m);
    oeffnet = k_->oeffnet;
  }
  if (oeffnet) {
    try {
      oeffnet->abbrechen();
    } catch (...) {
    }
  }
  k_->stelle(BildBefehl("stop"));
  std::unique_lock l(k_->m);
  // Real time, not the session clock: the bound is for work on this machine
  // (a hanging driver), which no clock of the session speeds up.
  if (!k_->cv.wait_for(l, std::chrono::duration<double>(frist_s), [this] { return k_->fertig; })) {
    if (k_->fehler.empty()) k_->fehler = "zeit";
    return false;
  }
  return k_->brauchbar;
}

std::string BildSpur::fehler() const {
  std::lock_guard l(k_->m);
  return k_->fehler;
}
bool BildSpur::brauchbar() const {
  std::lock_guard l(k_->m);
  return k_->brauchbar;
}
ordered_json BildSpur::zahlen() const {
  std::lock_guard l(k_->m);
  return k_->zahlen;
}
int BildSpur::fehlversuche() const {
  std::lock_guard l(k_->m);
  return k_->fehlversuche;
}

}  // namespace quorvel::sitzung
