#pragma once

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "files/abschrift_weiter/dienst/dienst.h"
#include "files/abschrift_weiter/speicher.h"
#include "sessions/sitzung_ki/sitzung_ki.h"
#include "test_files.h"

#include <condition_variable>
#include <mutex>

namespace quorvel::abschrift_weiter::dienst::test {

using sitzung_ki::KiAbgebrochen;
using sitzung_ki::KiFehler;

inline ErzeugeOptionen mit_ki(KiWahl ki) {
  ErzeugeOptionen o;
  o.ki = std::move(ki);
  return o;
}
inline ErzeugeOptionen mit_saetzen(std::vector<Json> saetze, KiWahl ki = {}) {
  ErzeugeOptionen o = mit_ki(std::move(ki));
  o.saetze = std::move(saetze);
  return o;
}
inline ErzeugeOptionen mit_abbruch(std::function<bool()> abbruch, std::shared_ptr<core::CancelEvent> event = nullptr) {
  ErzeugeOptionen o;
  o.abbruch = std::move(abbruch);
  o.event = std::move(event);
  return o;
}

struct Ereignis {
  std::string was, ordner, art, variante;
  Json wert;
};

// The service's events as they arrive, with a wait for a condition on them.
class Ereignisse {
 public:
  void rein(Ereignis e) {
    {
      std::lock_guard l(m_);
      liste_.push_back(std::move(e));
    }
    cv_.notify_all();
  }
  std::vector<Ereignis> alle() const {
    std::lock_guard l(m_);
    return liste_;
  }
  // Waits until `pred` holds for the events; a generous bound only keeps a
  // broken build from hanging.
  bool warte(const std::function<bool(const std::vector<Ereignis>&)>& pred) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::seconds(60), [&] { return pred(liste_); });
  }
  bool warte_auf(const std::string& was, const std::string& art, std::size_t mal = 1) {
    return warte([&](const std::vector<Ereignis>& l) {
      std::size_t n = 0;
      for (const auto& e : l) n += e.was == was && e.art == art;
      return n >= mal;
    });
  }
  std::vector<std::string> namen(const std::string& art) const {
    std::vector<std::string> aus;
    for (const auto& e : alle()) {
      if (e.art == art) aus.push_back(e.was);
    }
    return aus;
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<Ereignis> liste_;
};

// A gate a fake kind waits at until the test opens it or the job is cancelled.
class Tor {
 public:
  void oeffnen() {
    {
      std::lock_guard l(m_);
      offen_ = true;
    }
    cv_.notify_all();
  }
  // Counts who arrived; waits for opening or cancel.
  void warte(const std::function<bool()>& weg) {
    std::unique_lock l(m_);
    ++angekommen_;
    cv_.notify_all();
    while (!offen_ && !(weg && weg())) cv_.wait_for(l, std::chrono::milliseconds(5));
  }
  bool warte_auf_ankunft(int n) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::seconds(60), [&] { return angekommen_ >= n; });
  }
  int angekommen() {
    std::lock_guard l(m_);
    return angekommen_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool offen_ = false;
  int angekommen_ = 0;
};

class DienstTest : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    if (dienst) dienst->beenden();
    dienst.reset();
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }

  fs::path aufnahme(const std::string& name = "a", const Json& saetze = Json::parse(
                                                      R"([{"start_s": 0, "ende_s": 1, "text": "Hallo Welt"}])")) {
    const fs::path o = work() / name;
    testing::write_file(o / "erkennung" / "ergebnis.json", Json{{"saetze", saetze}}.dump());
    return o;
  }

  static std::shared_ptr<const KiZugang> ki(std::vector<std::string>* auftraege = nullptr,
                                            std::optional<long long> kontext = std::nullopt) {
    auto z = std::make_shared<KiZugang>();
    z->art = "lokal";
    z->name = "Testhirn";
    z->kontext = kontext;
    z->baue_frage = [auftraege](std::shared_ptr<core::CancelEvent>) {
      return [auftraege](const std::string& a) {
        if (auftraege) auftraege->push_back(a);
        return std::string("{}");
      };
    };
    return z;
  }

  // Every kind answers a small map; `tor` makes each one wait first.
  Kern kern(Tor* tor = nullptr) {
    Kern k = standard_kern();
    const auto antwort = [this, tor](const std::string& art) {
      return [this, tor, art](const KernAufruf& a) -> Json {
        {
          std::lock_guard l(aufrufe_m);
          aufrufe.push_back(a);
        }
        if (tor) tor->warte(a.abbruch);
        if (a.fortschritt) a.fortschritt(1, 2);
        if (a.abbruch && a.abbruch()) throw KiAbgebrochen();
        if (art == "uebersetzt") return {{"nach", a.nach}, {"von", a.von}, {"saetze", a.saetze}};
        if (art == "sauber") return {{"stufe", "schnell"}, {"saetze", a.saetze}};
        if (art == "aufgaben") return {{"aufgaben", Json::array({{{"text", "Tun"}}})}};
        if (art == "antwort") return {{"text", "Hallo"}, {"sprache", "de"}};
        if (art == "kapitel") return {{"youtube", "00:00 Start"}};
        return {{"titel", "T"}, {"worum", "W"}};
      };
    };
    k.kurzfassung = antwort("kurzfassung");
    k.aufgaben = antwort("aufgaben");
    k.uebersetze = antwort("uebersetzt");
    k.saeubere = antwort("sauber");
    k.antworte = antwort("antwort");
    k.kapitel = antwort("kapitel");
    return k;
  }

  DienstOptionen optionen(Tor* tor = nullptr) {
    DienstOptionen o;
    o.kern = kern(tor);
    o.ereignis = [this](const std::string& was, const std::string& ordner, const std::string& art,
                        const std::string& variante, const Json& wert) {
      ereignisse.rein({was, ordner, art, variante, wert});
    };
    return o;
  }

  std::shared_ptr<Dienst> dienst;
  Ereignisse ereignisse;
  // The gate of the fake kinds outlives the test body: a cancelled job's
  // worker may still stand at it until TearDown ends the service.
  Tor tor;
  std::mutex aufrufe_m;
  std::vector<KernAufruf> aufrufe;
};

}  // namespace quorvel::abschrift_weiter::dienst::test
