#include "core/file_ops.h"
#include "dienst_fixture.h"
#include "erkenner_attrappe.h"
#include "notes/sprachnotizen/hoeren/lauscher.h"
#include "notes/sprachnotizen/hoeren/pruefer.h"
#include "notes/sprachnotizen/titelgeber.h"
#include "notes/sprachnotizen/toene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace quorvel::sprachnotizen::dienst {
namespace {

// A player that tells the two chimes apart by their samples.
class TonAttrappe final : public toene::Wiedergabe {
 public:
  struct Ton {
    std::string art;
    std::optional<std::string> geraet;
    double lautstaerke;
    bool operator==(const Ton&) const = default;
  };
  void abspielen(std::span<const float> werte, int rate, const std::optional<std::string>& geraet,
                 double lautstaerke) override {
    const std::vector<float> v(werte.begin(), werte.end());
    std::lock_guard l(m);
    EXPECT_EQ(rate, toene::TON_ABTASTRATE);
    const std::string art = v == toene::ton_an() ? "an" : v == toene::ton_aus() ? "aus" : "?";
    gespielt.push_back({art, geraet, lautstaerke});
    if (scheitern) throw std::runtime_error("Ausgabe belegt");
  }
  // Sorted: two chimes may sound at the same time.
  std::vector<std::string> arten() {
    std::lock_guard l(m);
    std::vector<std::string> a;
    for (const auto& t : gespielt) a.push_back(t.art);
    std::sort(a.begin(), a.end());
    return a;
  }
  std::mutex m;
  std::vector<Ton> gespielt;
  bool scheitern = false;
};

std::vector<std::string> dateien(const fs::path& ordner) {
  std::vector<std::string> namen;
  if (!fs::is_directory(ordner)) return namen;
  for (const auto& e : fs::directory_iterator(ordner)) {
    if (e.is_regular_file()) namen.push_back(e.path().filename().string());
  }
  std::sort(namen.begin(), namen.end());
  return namen;
}

// The service driven by a listener of the test's own, on a virtual clock,
// as the listening run would drive it.
class Phasen : public Dienst {
 protected:
  std::shared_ptr<SprachnotizDienst> starten(std::function<void(Einstellungen&)> e = {}) {
    auto o = optionen();
    o.umgebung->wiedergabe = ton;
    o.umgebung->haupt = [this] { return haupt; };
    o.umgebung->titelgeber = std::make_shared<titelgeber::OhneKi>();
    o.bei_meldung = [this](const std::string& art, const std::string& text) {
      std::lock_guard l(m);
      gehoert.emplace_back(art, text);
      cv.notify_all();
    };
    o.bei_zustand = [](const std::string&) {};
    o.bei_aenderung = [] {};
    if (e) o.einstellungen = mit(e);
    auto d = bauen(std::move(o));
    hoeren::LauschKonfig k;
    k.weckwort_an = false;
    hoeren::Rueckrufe r;
    r.bei_phase = [this, d = d.get()](const std::string& p) { d->bei_phase(p, l.get()); };
    r.bei_spuren = [d = d.get()](const std::vector<std::pair<std::string, hoeren::Audio>>& s) { d->bei_spuren(s); };
    l = std::make_unique<hoeren::Lauscher>(k, pruefer, [this] { return uhr; }, r);
    return d;
  }
  void sprechen(double sekunden) {
    for (int b = 0; b < static_cast<int>(sekunden * 50); ++b) {
      l->block(hoeren::Audio(320, b % 2 ? 0.03f : -0.03f));
      uhr += 0.02;
      l->takt();
    }
  }
  bool warten_auf(const std::string& art) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, std::chrono::minutes(1), [&] {
      return std::any_of(gehoert.begin(), gehoert.end(), [&](const auto& g) { return g.first == art; });
    });
  }
  std::vector<std::string> laufende(const SprachnotizDienst& d) {
    std::vector<std::string> aus;
    for (const auto& n : dateien(d.unverarbeitet())) {
      if (n.ends_with(".laufend")) aus.push_back(n);
    }
    return aus;
  }

  std::shared_ptr<TonAttrappe> ton = std::make_shared<TonAttrappe>();
  std::shared_ptr<testdienst::ErkennerAttrappe> haupt =
      std::make_shared<testdienst::ErkennerAttrappe>("Neue Notiz: Milch kaufen");
  hoeren::SofortPruefer pruefer{[](const hoeren::Audio&) { return std::string(); }};
  std::unique_ptr<hoeren::Lauscher> l;
  double uhr = 100.0;
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<std::string, std::string>> gehoert;
};

TEST_F(Phasen, ChimesUsageAndTheContinuousSaveFollowTheRecording) {
  struct Fall {
    const char* name;
    bool sprechen;
    bool beenden;  // else discarded by hand
    std::vector<std::string> erledigt;
  };
  const Fall faelle[] = {
      {"discarded by hand", true, false, {}},
      {"ended without audio", false, true, {}},
      {"a note", true, true, {"*"}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    ton->gespielt.clear();
    verbrauch->diktat_spur.clear();
    gehoert.clear();
    fs::remove_all(work() / "daten");
    auto d = starten();
    l->manuell_starten();
    const auto laufend = laufende(*d);
    ASSERT_EQ(laufend.size(), 1u);
    if (f.sprechen) sprechen(0.5);
    if (!f.beenden) {
      l->aufnahme_verwerfen();
    } else {
      l->aufnahme_beenden();
      if (!f.erledigt.empty()) {
        ASSERT_TRUE(warten_auf("ok"));
        l->auswertung_fertig();
      }
    }
    ASSERT_EQ(l->phase(), hoeren::LAUSCHT);
    d->schliessen(30.0);  // waits for the chimes still sounding
    EXPECT_EQ(ton->arten(), (std::vector<std::string>{"an", "aus"}));
    EXPECT_EQ(verbrauch->diktat_spur, (std::vector<bool>{true, false}));
    EXPECT_TRUE(dateien(d->unverarbeitet()).empty());
    const auto fertig = dateien(d->unverarbeitet() / "erledigt");
    if (f.erledigt.empty()) {
      EXPECT_TRUE(fertig.empty());
    } else {
      // The continuous save became the saved recording, under its own name.
      ASSERT_EQ(fertig.size(), 1u);
      EXPECT_EQ(fertig[0] + ".laufend", laufend[0]);
    }
  }
}

TEST_F(Phasen, AStartReportedTwiceChimesOnceAndLeavesTheFirstSaveForTheRescue) {
  auto d = starten();
  l->manuell_starten();
  sprechen(0.2);
  d->sichern_jetzt();
  const auto erste = laufende(*d);
  ASSERT_EQ(erste.size(), 1u);
  d->bei_phase(std::string(hoeren::HOERT_ZU), l.get());
  EXPECT_EQ(laufende(*d).size(), 2u);
  // Without a listener there is nothing to save as it runs.
  d->bei_phase(std::string(hoeren::HOERT_ZU), nullptr);
  EXPECT_EQ(laufende(*d).size(), 2u);
  d->schliessen(30.0);
  EXPECT_EQ(ton->arten(), (std::vector<std::string>{"an"}));
  EXPECT_EQ(verbrauch->diktat_spur, (std::vector<bool>{true}));
  // Both saves wait for the next start; the first holds what was spoken.
  EXPECT_EQ(laufende(*d).size(), 2u);
  EXPECT_EQ(fs::file_size(d->unverarbeitet() / erste[0]), 44u + 2u * 10u * 320u);
}

TEST_F(Phasen, AnUnwritableBacklogHintsOnceAndTheRecordingGoesOn) {
  auto d = starten();
  file_ops::set_fault_injector([u = d->unverarbeitet()](file_ops::Op op, const fs::path& p) {
    return op == file_ops::Op::CreateDirectories && p == u ? std::make_error_code(std::errc::no_space_on_device)
                                                           : std::error_code{};
  });
  struct Zurueck {
    ~Zurueck() { file_ops::set_fault_injector({}); }
  } zurueck;
  for (int i = 0; i < 2; ++i) {
    l->manuell_starten();
    EXPECT_EQ(l->phase(), hoeren::HOERT_ZU);
    sprechen(0.2);
    l->aufnahme_verwerfen();
  }
  d->schliessen(30.0);
  std::lock_guard lk(m);
  ASSERT_EQ(gehoert.size(), 1u);
  EXPECT_EQ(gehoert[0].first, "hinweis");
  EXPECT_TRUE(gehoert[0].second.starts_with("Die Aufnahme lässt sich nicht mitschreiben ("));
  EXPECT_TRUE(gehoert[0].second.ends_with("); gesichert wird sie am Ende"));
  EXPECT_EQ(ton->arten(), (std::vector<std::string>{"an", "an", "aus", "aus"}));
  // The log gets the sentence without the system's text, which names the path.
  EXPECT_NE(log().find("Die Aufnahme lässt sich nicht mitschreiben; gesichert wird sie am Ende"), std::string::npos);
  EXPECT_EQ(log().find(d->unverarbeitet().string()), std::string::npos);
}

TEST_F(Phasen, SavingNowWritesWhatIsNewAndDoesNothingWhenIdle) {
  auto d = starten();
  d->sichern_jetzt();
  EXPECT_TRUE(dateien(d->unverarbeitet()).empty());
  l->manuell_starten();
  const auto laufend = d->unverarbeitet() / laufende(*d).at(0);
  EXPECT_EQ(fs::file_size(laufend), 44u);
  sprechen(0.5);
  // Nothing writes on its own while the upkeep tick does not run.
  EXPECT_EQ(fs::file_size(laufend), 44u);
  d->sichern_jetzt();
  EXPECT_EQ(fs::file_size(laufend), 44u + 2u * 25u * 320u);
  d->sichern_jetzt();
  EXPECT_EQ(fs::file_size(laufend), 44u + 2u * 25u * 320u);
  // The recording carries on as before.
  EXPECT_EQ(l->phase(), hoeren::HOERT_ZU);
  l->aufnahme_verwerfen();
  d->sichern_jetzt();
  EXPECT_TRUE(dateien(d->unverarbeitet()).empty());
}

TEST_F(Phasen, TheChimeTestPlaysTheStartChimeOnTheChosenOutput) {
  auto d = starten([](Einstellungen& e) {
    e.ton_ausgabe = "Kopfhörer";
    e.ton_lautstaerke = 1.5;
  });
  ton->scheitern = true;
  d->ton_testen();
  d->schliessen(30.0);
  ASSERT_EQ(ton->gespielt.size(), 1u);
  EXPECT_EQ(ton->gespielt[0], (TonAttrappe::Ton{"an", "Kopfhörer", 1.0}));
  // A failed chime reaches the log only.
  EXPECT_NE(log().find("Ton: Ausgabe belegt"), std::string::npos);
  EXPECT_TRUE(gehoert.empty());
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst
