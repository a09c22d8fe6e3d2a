#include <gtest/gtest.h>

#include <thread>

#include "files/eingaenge/wachordner/verarbeiter.h"
#include "files/konverter/fehler.h"
#include "hilfe.h"
#include "platform/sim/ordner_meldung.h"

using namespace wachordner_test;
namespace kv = quorvel::konverter;
using quorvel::konverter::fehler::KonverterAbbruch;

namespace {

kv::ziele::Ziel ziel(std::string id, std::string name, bool verfuegbar = true, std::string gruppe = "umwandeln") {
  kv::ziele::Ziel z;
  z.id = std::move(id);
  z.name = quorvel::nutzersatz::T("x", std::move(name));
  z.verfuegbar = verfuegbar;
  z.gruppe = std::move(gruppe);
  return z;
}

// A converter of the test's own: its targets, and a conversion that does
// what the test says.
struct Umwandler {
  std::vector<kv::ziele::Ziel> ziele;
  std::function<kv::ausfuehrung::Ergebnis(const kv::ausfuehrung::Auftrag&, const kv::fehler::Abbruch&)> umwandeln =
      [](const kv::ausfuehrung::Auftrag& a, const kv::fehler::Abbruch&) {
        kv::ausfuehrung::Ergebnis e;
        e.ausgabe = a.quelle.string() + "." + a.ziel_id;
        return e;
      };
  std::atomic<int> laeufe{0};

  wo::Umwandler bauen() {
    wo::Umwandler u;
    u.erkenne = [](const fs::path& p) { return kv::erkennung::Erkannt(p, kv::erkennung::Typ::AUDIO, "mp3", "MP3"); };
    u.ziele_fuer = [this](const kv::erkennung::Erkannt&) { return ziele; };
    u.umwandeln = [this](const kv::ausfuehrung::Auftrag& a, const kv::fehler::Abbruch& t) {
      ++laeufe;
      return umwandeln(a, t);
    };
    return u;
  }
};

}  // namespace

TEST(WachordnerVerarbeiter, TheTextTargetIsChosenByIdThenByAnUnderstandingTargetNamedText) {
  struct Fall {
    std::vector<kv::ziele::Ziel> ziele;
    std::vector<std::string> ids;
    std::optional<std::string> gewaehlt;
  };
  const std::vector<Fall> faelle = {
      {{ziel("mp3", "MP3"), ziel("abschrift", "Abschrift"), ziel("text", "Text")}, {}, "text"},
      {{ziel("text", "Text", false), ziel("transkript", "Transkript")}, {}, "transkript"},
      {{ziel("v_text", "Text verstehen", true, "verstehen")}, {}, "v_text"},
      {{ziel("v_sum", "Zusammenfassung", true, "verstehen"), ziel("v_roh", "Roh-TEXT", true, "verstehen")},
       {},
       "v_roh"},
      {{ziel("v_roh", "Roh-Text", false, "verstehen"), ziel("klang", "Text", true, "umwandeln")}, {}, std::nullopt},
      {{ziel("abschrift", "A"), ziel("text", "T")}, {"abschrift"}, "abschrift"},
      {{}, {}, std::nullopt},
  };
  for (std::size_t i = 0; i < faelle.size(); ++i) {
    Umwandler u;
    u.ziele = faelle[i].ziele;
    wo::KonverterVerarbeiter v(u.bauen(), faelle[i].ids);
    const auto z = v.ziel_fuer("/x/a.mp3");
    EXPECT_EQ(z ? std::optional<std::string>(z->id) : std::nullopt, faelle[i].gewaehlt) << i;
  }
}

TEST(WachordnerVerarbeiter, WithoutATargetNothingRunsAndAnEmptyOutputIsAnEmptyResult) {
  Umwandler u;
  u.ziele = {ziel("text", "Text", false)};
  wo::KonverterVerarbeiter v(u.bauen());
  EXPECT_THROW(v.verarbeite("/x/a.mp3", [] { return false; }), wo::KeinZiel);
  EXPECT_EQ(u.laeufe.load(), 0);

  u.ziele = {ziel("text", "Text")};
  EXPECT_EQ(v.verarbeite("/x/a.mp3", {}), "/x/a.mp3.text");
  u.umwandeln = [](const kv::ausfuehrung::Auftrag&, const kv::fehler::Abbruch&) { return kv::ausfuehrung::Ergebnis{}; };
  EXPECT_EQ(v.verarbeite("/x/a.mp3", [] { return false; }), "");
}

TEST(WachordnerVerarbeiter, ACancelDuringTheConversionReachesItsTokenAndEndsItWithTheCancel) {
  Umwandler u;
  u.ziele = {ziel("text", "Text")};
  std::atomic<bool> abbrechen{false};
  u.umwandeln = [&](const kv::ausfuehrung::Auftrag&, const kv::fehler::Abbruch& t) -> kv::ausfuehrung::Ergebnis {
    abbrechen = true;
    // The converter looks at its token between steps.
    while (!t.ereignis().wait_for(std::chrono::seconds(60))) {
    }
    t.pruefen();
    return {};
  };
  wo::KonverterVerarbeiter v(u.bauen());
  EXPECT_THROW(v.verarbeite("/x/a.mp3", [&] { return abbrechen.load(); }), KonverterAbbruch);

  // A cancel query that fails leaves the conversion running to its end.
  u.umwandeln = [](const kv::ausfuehrung::Auftrag&, const kv::fehler::Abbruch& t) {
    kv::ausfuehrung::Ergebnis e;
    e.ausgabe = t.ereignis().wait_for(std::chrono::milliseconds(600)) ? "abgebrochen" : "fertig";
    return e;
  };
  EXPECT_EQ(v.verarbeite("/x/a.mp3", []() -> bool { throw std::runtime_error("x"); }), "fertig");
}

namespace {

class Medienwache : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ordner = work() / "Eingang";
    fs::create_directories(ordner);
  }
  std::function<void()> zaehler() {
    return [this] {
      std::lock_guard l(m);
      ++rufe;
      cv.notify_all();
    };
  }
  bool warte_auf_rufe(int n) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(60), [&] { return rufe >= n; });
  }
  int gerufen() {
    std::lock_guard l(m);
    return rufe;
  }
  fs::path ordner;
  std::mutex m;
  std::condition_variable cv;
  int rufe = 0;
};

}  // namespace

TEST_F(Medienwache, OnlyANewOrChangedMediaFileWakesTheFolder) {
  schreibe(ordner / "da.mp3", 3, 1000);
  auto sim = std::make_shared<quorvel::platform::sim::OrdnerMeldungen>();
  auto w = wo::medienwache_fabrik(sim)(ordner, zaehler());
  w->starten();
  ASSERT_TRUE(sim->warte_auf_warten(1));
  // What was there when the watch was built is known; text beside it is not media.
  schreibe(ordner / "da.mp3.txt", 3);
  sim->aendern();
  ASSERT_TRUE(sim->warte_auf_neu_scharf(1));
  ASSERT_TRUE(sim->warte_auf_warten(2));
  EXPECT_EQ(gerufen(), 0);
  schreibe(ordner / "neu.wav", 3);
  sim->aendern();
  ASSERT_TRUE(warte_auf_rufe(1));
  w->stoppen();
  EXPECT_EQ(gerufen(), 1);
}

TEST_F(Medienwache, TheSystemNotificationWakesAWatchedFolderThatWaitsForAnHour) {
  auto v = std::make_shared<Verarbeiter>();
  Uhren uhren;
  auto o = optionen(uhren, 0.0);
  o.wache_fabrik = wo::baue_medienwache;
  o.takt_s = 3600;
  wo::Wachordner w(ordner, work() / "wachordner.json", v, o);
  w.starten();
  // Only the change watch ends the hour's wait: each write of another
  // media file wakes a pass, and the second pass finds a.mp3 unchanged.
  const auto a = ordner / "a.mp3";
  schreibe(a, 3, 1000);
  std::size_t n = 0;
  ASSERT_TRUE(v->warte_auf_aufrufe(1, [&] { schreibe(ordner / "wecker.mp3", ++n); }));
  w.stoppen();
  EXPECT_EQ(v->aufrufe().front(), a.string());
}
