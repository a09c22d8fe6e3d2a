#include <QSignalSpy>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "bruecke_fixture.h"
#include "files/konverter/fehler.h"
#include "files/konverter/ziele_verstehen.h"
#include "konverter_korpus.h"

namespace quorvel::konverter_bruecke {
namespace {

namespace korpus = testing::korpus;
using konverter::ziele::Schaetzung;

// A measurement the test holds at a gate: it counts its calls, answers a
// measured size unless told to fail, and ends with the cancel when one comes.
struct Messwerk {
  std::mutex m;
  std::condition_variable cv;
  bool offen = true;
  std::atomic<int> aufrufe{0};
  std::atomic<bool> scheitern{false};

  void oeffnen() {
    std::lock_guard l(m);
    offen = true;
    cv.notify_all();
  }
  auto fn() {
    return [this](const konverter::erkennung::Erkannt&, const konverter::ziele::Ziel&, const konverter::ziele::Optionen& o,
                  const konverter::fehler::Abbruch& ab) {
      ++aufrufe;
      {
        std::unique_lock l(m);
        while (!offen && !ab.gesetzt()) cv.wait_for(l, std::chrono::milliseconds(5));
      }
      ab.pruefen();
      if (scheitern) throw std::runtime_error("Probe kaputt");
      Schaetzung s;
      s.bytes = 40000 + static_cast<std::int64_t>(o.zielgroesse_mb.value_or(0) * 1000);
      s.text = "etwa 40 KB";
      s.genau = true;
      s.gemessen = true;
      return s;
    };
  }
};

class MessungTest : public BrueckeTest {
 protected:
  void SetUp() override {
    BrueckeTest::SetUp();
    Zugaenge zugaenge;
    zugaenge.messen = werk.fn();
    b = std::make_unique<KonverterBruecke>(nullptr, &cfg, std::move(zugaenge));
    id = b->ablegen({QString::fromStdString((korpus::ordner() / "clip.ogv").string())})[0].toMap()["auftragId"].toString();
  }
  void TearDown() override {
    werk.oeffnen();
    b.reset();
    BrueckeTest::TearDown();
  }
  // The answer to `kennung`, waited for.
  QVariantMap antwort(QSignalSpy& spy, const QString& kennung) {
    while (true) {
      for (const auto& args : spy) {
        if (args[0].toString() == kennung) return args[1].toMap();
      }
      if (!spy.wait(20000)) return {};
    }
  }
  Messwerk werk;
  std::unique_ptr<KonverterBruecke> b;
  QString id;
};

TEST_F(MessungTest, NurDieNeuesteAnfrageWirdBeantwortet) {
  werk.offen = false;
  QSignalSpy spy(b.get(), &KonverterBruecke::schaetzungGemessen);
  const QString erste = b->schaetzenGemessen(id, "mp4", "ausgewogen", 0);
  const QString zweite = b->schaetzenGemessen(id, "mp4", "beste", 0);
  EXPECT_NE(erste, zweite);
  EXPECT_EQ(spy.count(), 0);
  werk.oeffnen();
  const QVariantMap m = antwort(spy, zweite);
  EXPECT_TRUE(m["gemessen"].toBool());
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toString(), zweite);
}

TEST_F(MessungTest, GemesseneAntwortKommtBeimZweitenMalAusDemSpeicher) {
  QSignalSpy spy(b.get(), &KonverterBruecke::schaetzungGemessen);
  QVariantMap m = antwort(spy, b->schaetzenGemessen(id, "mp4", "ausgewogen", 0));
  ASSERT_TRUE(m["gemessen"].toBool());
  m["groesseText"] = "verändert";
  // The same level under another name, and a size that rounds to none.
  for (const auto& [stufe, mb] : {std::pair{"mittel", 0.0}, std::pair{"ausgewogen", 0.0004}}) {
    const QVariantMap wieder = antwort(spy, b->schaetzenGemessen(id, "mp4", stufe, mb));
    EXPECT_EQ(wieder["groesseText"].toString(), "etwa 40 KB");
  }
  EXPECT_EQ(werk.aufrufe, 1);
  antwort(spy, b->schaetzenGemessen(id, "mp4", "ausgewogen", 12.3441));
  antwort(spy, b->schaetzenGemessen(id, "mp4", "ausgewogen", 12.3449));
  EXPECT_EQ(werk.aufrufe, 3);
}

TEST_F(MessungTest, FehlgeschlageneMessungGibtDieFaustregelOhneSpeicher) {
  werk.scheitern = true;
  QSignalSpy spy(b.get(), &KonverterBruecke::schaetzungGemessen);
  EXPECT_FALSE(antwort(spy, b->schaetzenGemessen(id, "mp4", "ausgewogen", 0))["gemessen"].toBool());
  werk.scheitern = false;
  EXPECT_TRUE(antwort(spy, b->schaetzenGemessen(id, "mp4", "ausgewogen", 0))["gemessen"].toBool());
  EXPECT_EQ(werk.aufrufe, 2);
  const auto zeilen = fang->zeilen();
  EXPECT_EQ(std::count(zeilen.begin(), zeilen.end(), "Konverter: Messung fehlgeschlagen"), 1);
}

TEST_F(MessungTest, SofortigeAntwortenKommenNachDerKennungUndBrechenDieAlteMessungAb) {
  werk.offen = false;
  QSignalSpy spy(b.get(), &KonverterBruecke::schaetzungGemessen);
  b->schaetzenGemessen(id, "mp4", "ausgewogen", 0);
  const QString ohne = b->schaetzenGemessen("gibtsnicht", "mp4", "ausgewogen", 0);
  EXPECT_EQ(spy.count(), 0);  // through the event loop, after the id
  const QVariantMap m = antwort(spy, ohne);
  EXPECT_EQ(m["warnungen"].toList()[0].toMap()["k"].toString(), "konv.m.nichtBereit");
  werk.oeffnen();
  EXPECT_EQ(antwort(spy, ohne), m);
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(MessungTest, VerstehenZielOhneMessung) {
  konverter::ziele_verstehen::registriere({.id = "v_probe",
                                           .name = konverter::texte::T("Probe"),
                                           .endung = ".txt",
                                           .typen = {konverter::erkennung::Typ::VIDEO},
                                           .ausfuehren = {},
                                           .pruefe = {},
                                           .ordnung = 10,
                                           .hinweis = {}});
  QSignalSpy spy(b.get(), &KonverterBruecke::schaetzungGemessen);
  const QVariantMap m = antwort(spy, b->schaetzenGemessen(id, "v_probe", "", 0));
  konverter::ziele_verstehen::entferne("v_probe");
  EXPECT_TRUE(m.contains("modellPruefung"));
  EXPECT_EQ(werk.aufrufe, 0);
}

TEST_F(MessungTest, NachDemSchliessenKommtKeineAntwortMehr) {
  werk.offen = false;
  QSignalSpy spy(b.get(), &KonverterBruecke::schaetzungGemessen);
  b->schaetzenGemessen(id, "mp4", "ausgewogen", 0);
  while (werk.aufrufe == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  b->schliessen();  // cancels the running sample and ends the thread
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 0);
  // A request after the close is answered again.
  const QString neu = b->schaetzenGemessen("gibtsnicht", "mp4", "", 0);
  EXPECT_FALSE(antwort(spy, neu).isEmpty());
}

}  // namespace
}  // namespace quorvel::konverter_bruecke
