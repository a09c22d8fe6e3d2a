#include "discord/bot/qt/auftraege.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <future>
#include <memory>

#include "discord/bot/qt/dienst_halter.h"
#include "discord/bot/qt/fehlerkarte.h"
#include "discord/bot_kern/fehler.h"
#include "qt_app.h"

namespace quorvel::discord_bot::bruecke {
namespace {

constexpr int WARTEN_MS = 30000;

// A door the test opens once; workers wait at it.
struct Tuer {
  std::promise<void> auf;
  std::shared_future<void> zu = auf.get_future().share();
  void oeffnen() { auf.set_value(); }
};

QVariant eigener_fadenname() {
  char name[16] = {};
  ::pthread_getname_np(::pthread_self(), name, sizeof name);
  return QString::fromUtf8(name);
}

class AuftraegeTest : public ::testing::Test {
 protected:
  void SetUp() override { quorvel::testing::qt_app<QCoreApplication>(); }
};

TEST_F(AuftraegeTest, EinNameLaeuftNurEinmalZugleich) {
  Auftraege jobs;
  QSignalSpy gestartet(&jobs, &Auftraege::gestartet);
  QSignalSpy fertig(&jobs, &Auftraege::fertig);
  auto tuer = std::make_shared<Tuer>();
  auto warten = [z = tuer->zu] {
    z.wait();
    return QVariant(1);
  };
  ASSERT_TRUE(jobs.starten("server", warten));
  EXPECT_FALSE(jobs.starten("server", [] { return QVariant(2); }));
  ASSERT_TRUE(jobs.starten("einstellungen:1", warten));
  ASSERT_TRUE(jobs.starten("einstellungen:2", warten));
  EXPECT_EQ(gestartet.count(), 3);
  EXPECT_EQ(jobs.laufend(), (QStringList{"einstellungen:1", "einstellungen:2", "server"}));

  tuer->oeffnen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fertig.count() == 3; }, WARTEN_MS));
  EXPECT_TRUE(jobs.laufend().isEmpty());
  for (const auto& ende : fertig) EXPECT_EQ(ende.at(1).toInt(), 1);
  EXPECT_TRUE(jobs.starten("server", [] { return QVariant(); }));
  ASSERT_TRUE(fertig.wait(WARTEN_MS));
}

TEST_F(AuftraegeTest, ErgebnisOderFehlerkarteKommenAufDenOberflaechenfaden) {
  Auftraege jobs;
  QSignalSpy fertig(&jobs, &Auftraege::fertig);
  std::atomic<bool> im_oberflaechenfaden{false};
  QObject::connect(&jobs, &Auftraege::fertig, &jobs, [&] {
    im_oberflaechenfaden = QThread::currentThread() == QCoreApplication::instance()->thread();
  });
  ASSERT_TRUE(jobs.starten("ueberblick", [] { return eigener_fadenname(); }));
  ASSERT_TRUE(fertig.wait(WARTEN_MS));
  EXPECT_TRUE(im_oberflaechenfaden);
  EXPECT_EQ(fertig.at(0).at(0).toString(), "ueberblick");
  EXPECT_EQ(fertig.at(0).at(1).toString(), "dbot-ueberblick");
  EXPECT_FALSE(fertig.at(0).at(2).isValid());

  ASSERT_TRUE(jobs.starten("schluessel", []() -> QVariant {
    throw fehler::DiscordBotFehler("netz", "Discord ist nicht erreichbar.");
  }));
  ASSERT_TRUE(fertig.wait(WARTEN_MS));
  EXPECT_FALSE(fertig.at(1).at(1).isValid());
  EXPECT_EQ(fertig.at(1).at(2).toMap(), fehlerkarte("netz", "Discord ist nicht erreichbar."));
  EXPECT_EQ(Auftraege::kurzname("einstellungen:1767200000"), "dbot-einstellun");
}

TEST_F(AuftraegeTest, NachDemSchliessenStartetNichtsUndErgebnisseVerfallen) {
  Auftraege jobs;
  QSignalSpy fertig(&jobs, &Auftraege::fertig);
  Tuer tuer;
  ASSERT_TRUE(jobs.starten("stoppen", [z = tuer.zu] {
    z.wait();
    return QVariant(true);
  }));
  jobs.schliessen();
  EXPECT_FALSE(jobs.starten("status", [] { return QVariant(); }));
  EXPECT_EQ(jobs.laufend(), QStringList{"stoppen"});
  tuer.oeffnen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return jobs.laufend().isEmpty(); }, WARTEN_MS));
  QCoreApplication::processEvents();
  EXPECT_EQ(fertig.count(), 0);
}

TEST_F(AuftraegeTest, EinErgebnisNachDemEndeDerAuftraegeBeruehrtSieNicht) {
  auto jobs = std::make_unique<Auftraege>();
  Tuer tuer;
  auto marke = std::make_shared<int>(0);
  std::weak_ptr<int> lebt = marke;
  ASSERT_TRUE(jobs->starten("kanaele", [z = tuer.zu, marke = std::move(marke)] {
    z.wait();
    return QVariant(*marke);
  }));
  jobs.reset();
  tuer.oeffnen();
  // The work is let go only after its result was handed on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return lebt.expired(); }, WARTEN_MS));
  QCoreApplication::processEvents();
}

struct Dienst {
  int nummer;
};

TEST_F(AuftraegeTest, DerDienstEntstehtEinmalFuerZweiGleichzeitigeAuftraege) {
  std::atomic<int> gemacht{0};
  std::atomic<bool> scheitern{true};
  auto tuer = std::make_shared<Tuer>();
  auto halter = std::make_shared<DienstHalter<Dienst>>([&, z = tuer->zu] {
    z.wait();
    ++gemacht;
    if (scheitern) throw fehler::DiscordBotFehler("start", "Der Dienst fehlt.");
    return std::make_shared<Dienst>(Dienst{gemacht.load()});
  });
  auto nummer = [halter] { return QVariant(halter->holen()->nummer); };
  Auftraege jobs;
  QSignalSpy fertig(&jobs, &Auftraege::fertig);

  ASSERT_TRUE(jobs.starten("a", nummer));
  ASSERT_TRUE(jobs.starten("b", nummer));
  tuer->oeffnen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fertig.count() == 2; }, WARTEN_MS));
  for (const auto& ende : fertig) EXPECT_EQ(ende.at(2).toMap(), fehlerkarte("start", "Der Dienst fehlt."));
  EXPECT_EQ(gemacht.load(), 2);

  scheitern = false;
  fertig.clear();
  ASSERT_TRUE(jobs.starten("a", nummer));
  ASSERT_TRUE(jobs.starten("b", nummer));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fertig.count() == 2; }, WARTEN_MS));
  EXPECT_EQ(gemacht.load(), 3);
  for (const auto& ende : fertig) EXPECT_EQ(ende.at(1).toInt(), 3);
  EXPECT_EQ(halter->schliessen()->nummer, 3);
  EXPECT_EQ(halter->holen()->nummer, 3);
}

TEST_F(AuftraegeTest, EinGeschlossenerHalterOhneDienstMachtKeinen) {
  bool gemacht = false;
  DienstHalter<Dienst> halter([&] {
    gemacht = true;
    return std::make_shared<Dienst>();
  });
  EXPECT_EQ(halter.schliessen(), nullptr);
  EXPECT_THROW(halter.holen(), Geschlossen);
  EXPECT_FALSE(gemacht);
}

TEST_F(AuftraegeTest, MitFristWartetHoechstensSoLangeWieErlaubt) {
  struct Fall {
    double warte_s;
    bool haengt;
    bool rechtzeitig;
  };
  for (const Fall f : {Fall{30.0, false, true}, Fall{0.05, true, false}, Fall{-1.0, true, false}}) {
    auto tuer = std::make_shared<Tuer>();
    auto name = std::make_shared<std::promise<QVariant>>();
    auto gelesen = name->get_future();
    const bool ende = mit_frist(
        "schliessen",
        [tuer, name, haengt = f.haengt] {
          name->set_value(eigener_fadenname());
          if (haengt) tuer->zu.wait();
        },
        f.warte_s);
    EXPECT_EQ(ende, f.rechtzeitig) << f.warte_s;
    tuer->oeffnen();
    EXPECT_EQ(gelesen.get().toString(), "dbot-schliessen");
  }
}

}  // namespace
}  // namespace quorvel::discord_bot::bruecke
