// Building the service, the job runner and the listening situation.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <fstream>
#include <future>
#include <thread>

#include "bruecke_fixture.h"
#include "data_folders.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using testhilfe::app;
using testhilfe::Kern;
using testhilfe::Spur;
using testhilfe::Voll;

struct Dienst : ::testing::Test {
  void SetUp() override { app(); }
  std::shared_ptr<Spur> spur = std::make_shared<Spur>();
  std::shared_ptr<Voll> voll = std::make_shared<Voll>(spur, "/notizen");
  int gebaut = 0;
  int notdienste = 0;
  SprachnotizenBruecke::Optionen mit(std::shared_ptr<NotizDienst> d, bool synchron = true) {
    SprachnotizenBruecke::Optionen o;
    o.synchron = synchron;
    o.fabrik = [this, d](const auto&, Rueckrufe) {
      ++gebaut;
      return d;
    };
    o.notdienst = [this](const auto&, Rueckrufe) {
      ++notdienste;
      return std::make_shared<Kern>(spur, "/ersatz");
    };
    return o;
  }
};

TEST_F(Dienst, TheFirstActivationBuildsOnceAndTellsThePages) {
  SprachnotizenBruecke b(nullptr, mit(voll));
  QSignalSpy bereit(&b, &SprachnotizenBruecke::bereitChanged);
  QSignalSpy bereitschaft(&b, &SprachnotizenBruecke::bereitschaftChanged);
  b.aktivieren();
  EXPECT_EQ(gebaut, 1);
  EXPECT_FALSE(b._ist_notdienst());
  EXPECT_TRUE(b.hoerenVerfuegbar());
  EXPECT_EQ(b.ordner(), "/notizen");
  EXPECT_GE(bereit.count(), 1);
  EXPECT_GE(bereitschaft.count(), 1);
  b.aktivieren();
  EXPECT_EQ(gebaut, 1);
}

TEST_F(Dienst, AThrowingFactoryGivesTheFallbackAndShowsItsText) {
  auto o = mit(voll);
  o.fabrik = [](const auto&, Rueckrufe) -> std::shared_ptr<NotizDienst> { throw std::runtime_error("Ordner fehlt"); };
  SprachnotizenBruecke b(nullptr, o);
  QSignalSpy meldung(&b, &SprachnotizenBruecke::meldungTextChanged);
  b.aktivieren();
  EXPECT_EQ(notdienste, 1);
  EXPECT_TRUE(b._ist_notdienst());
  EXPECT_EQ(b.meldungText(), "Ordner fehlt");
  EXPECT_EQ(meldung.count(), 1);
  EXPECT_FALSE(b.hoerenVerfuegbar());
  EXPECT_EQ(b.hoerenGrund(), "");
  EXPECT_EQ(b.ordner(), "/ersatz");
}

TEST_F(Dienst, WhenNotEvenTheFallbackCanBeBuiltThereIsNoService) {
  auto o = mit(voll);
  o.fabrik = [](const auto&, Rueckrufe) -> std::shared_ptr<NotizDienst> { throw std::runtime_error("weg"); };
  o.notdienst = [](const auto&, Rueckrufe) -> std::shared_ptr<NotizDienst> { throw std::runtime_error("auch weg"); };
  SprachnotizenBruecke b(nullptr, o);
  b.aktivieren();
  EXPECT_EQ(b._dienst_jetzt(), nullptr);
  EXPECT_FALSE(b.hoerenVerfuegbar());
}

TEST_F(Dienst, SavedRecordingsAreCaughtUpOnlyWhenListeningIsAvailable) {
  for (bool verfuegbar : {true, false}) {
    auto s = std::make_shared<Spur>();
    auto d = std::make_shared<Voll>(s);
    d->verfuegbar = verfuegbar;
    d->grund = "modell";
    SprachnotizenBruecke b(nullptr, mit(d));
    b.aktivieren();
    EXPECT_EQ(s->alle(), verfuegbar ? std::vector<std::string>{"nachholen"} : std::vector<std::string>{});
    EXPECT_EQ(b.hoerenGrund(), verfuegbar ? "" : "modell");
  }
}

TEST_F(Dienst, ASynchronousJobReportsBeforeItReturnsWithItsCompanionValue) {
  SprachnotizenBruecke b(nullptr, mit(voll));
  QSignalSpy fertig(&b, &SprachnotizenBruecke::_sig_fertig);
  b._ausfuehren("prio", [] { return QVariant(7); }, QVariant("n1.md"));
  ASSERT_EQ(fertig.count(), 1);
  EXPECT_EQ(fertig[0][0].toString(), "prio");
  EXPECT_EQ(fertig[0][1].toMap(), (QVariantMap{{"ok", 7}, {"daten", "n1.md"}}));
  b._ausfuehren("text", []() -> QVariant { throw std::runtime_error("Notiz wurde gerade woanders geändert"); },
                QVariant("n2.md"));
  EXPECT_EQ(fertig[1][1].toMap(),
            (QVariantMap{{"fehler", "Notiz wurde gerade woanders geändert"}, {"daten", "n2.md"}}));
}

struct OhneText : std::exception {
  const char* what() const noexcept override { return ""; }
};

TEST_F(Dienst, AFailureWithoutMessageReportsItsTypeName) {
  SprachnotizenBruecke b(nullptr, mit(voll));
  QSignalSpy fertig(&b, &SprachnotizenBruecke::_sig_fertig);
  b._ausfuehren("liste", []() -> QVariant { throw OhneText(); });
  ASSERT_EQ(fertig.count(), 1);
  EXPECT_TRUE(fertig[0][1].toMap().value("fehler").toString().contains("OhneText"));
}

TEST_F(Dienst, WorkerJobsReportOnTheInterfaceThreadAndNothingAfterClosing) {
  SprachnotizenBruecke b(nullptr, mit(voll, false));
  QObject empfaenger;
  std::vector<QString> namen;
  std::vector<QThread*> faeden;
  QObject::connect(&b, &SprachnotizenBruecke::_sig_fertig, &empfaenger, [&](const QString& name, const QVariant&) {
    namen.push_back(name);
    faeden.push_back(QThread::currentThread());
  });
  std::promise<std::thread::id> faden;
  b._ausfuehren("liste", [&] {
    faden.set_value(std::this_thread::get_id());
    return QVariant(1);
  });
  QTRY_VERIFY_WITH_TIMEOUT(!namen.empty(), 60000);
  EXPECT_NE(faden.get_future().get(), std::this_thread::get_id());
  EXPECT_EQ(faeden, std::vector<QThread*>{QThread::currentThread()});
  b.schliessen();
  b._ausfuehren("liste", [] { return QVariant(2); });
  b._hoeren_auftrag("zuhoeren", [] { return QVariant(3); });
  QCoreApplication::processEvents();
  EXPECT_EQ(namen, std::vector<QString>{"liste"});
}

// A result still on its way when the bridge goes is dropped with it.
TEST_F(Dienst, AJobOutlivingTheBridgeReachesNobody) {
  std::promise<void> laeuft, weiter;
  auto weiter_f = weiter.get_future().share();
  std::thread freigabe;
  {
    SprachnotizenBruecke b(nullptr, mit(voll, false));
    b._ausfuehren("liste", [&] {
      laeuft.set_value();
      weiter_f.wait();
      return QVariant(1);
    });
    laeuft.get_future().wait();
    freigabe = std::thread([&] { weiter.set_value(); });
  }
  freigabe.join();
  QCoreApplication::processEvents();
  SUCCEED();
}

TEST_F(Dienst, SwitchingOnHandsFreshSettingsFirstAndOffHandsNone) {
  SprachnotizenBruecke b(nullptr, mit(voll));
  const QVariant an = b._an_dienst_hoeren(voll, true);
  const QVariant aus = b._an_dienst_hoeren(voll, false);
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"einstellungen", "zuhoeren an", "zuhoeren aus"}));
  EXPECT_EQ(an.toMap(), (QVariantMap{{"ok", true}, {"grund", ""}}));
  EXPECT_EQ(aus.toMap(), an.toMap());
}

TEST_F(Dienst, TheListeningSituationIsReadSafely) {
  auto kern = std::make_shared<Kern>(spur);
  EXPECT_EQ(SprachnotizenBruecke::_lage_von(nullptr), (Lage{false, ""}));
  EXPECT_EQ(SprachnotizenBruecke::_lage_von(kern.get()), (Lage{true, ""}));
  voll->verfuegbar = false;
  voll->grund = "engine";
  EXPECT_EQ(SprachnotizenBruecke::_lage_von(voll.get()), (Lage{false, "engine"}));
  voll->auskunft_wirft = true;
  EXPECT_EQ(SprachnotizenBruecke::_lage_von(voll.get()), (Lage{false, ""}));
}

TEST_F(Dienst, TheSameSituationTwiceSignalsOnceAndAFreshBuildSignalsAgain) {
  voll->verfuegbar = false;
  voll->grund = "modell";
  SprachnotizenBruecke b(nullptr, mit(voll));
  b.aktivieren();
  QSignalSpy bereit(&b, &SprachnotizenBruecke::bereitChanged);
  QSignalSpy bereitschaft(&b, &SprachnotizenBruecke::bereitschaftChanged);
  const QVariantMap ok{{"ok", true}, {"grund", ""}};
  b._lage_setzen(ok);
  b._lage_setzen(ok);
  EXPECT_EQ(bereit.count(), 1);
  EXPECT_EQ(bereitschaft.count(), 1);
  EXPECT_TRUE(b.hoerenVerfuegbar());
  EXPECT_EQ(b.hoerenGrund(), "");
  b._lage_setzen(QVariant());  // an empty record: not available, no reason
  EXPECT_FALSE(b.hoerenVerfuegbar());
  EXPECT_EQ(b.hoerenGrund(), "");
  EXPECT_EQ(bereit.count(), 2);
}

TEST_F(Dienst, TheFallbackNeverListensWhateverWasReported) {
  auto o = mit(voll);
  o.fabrik = [](const auto&, Rueckrufe) -> std::shared_ptr<NotizDienst> { throw std::runtime_error("x"); };
  SprachnotizenBruecke b(nullptr, o);
  b.aktivieren();
  b._lage_setzen(QVariantMap{{"ok", true}, {"grund", ""}});
  EXPECT_FALSE(b.hoerenVerfuegbar());
}

// The service's callbacks are emits of private signals, from any thread;
// after the bridge went they reach nobody.
TEST_F(Dienst, ServiceCallbacksEmitThePrivateSignalsAndNeverAfterTheBridge) {
  Rueckrufe r;
  auto o = mit(voll, false);
  o.fabrik = [&](const auto&, Rueckrufe rr) {
    r = rr;
    return voll;
  };
  auto b = std::make_unique<SprachnotizenBruecke>(nullptr, o);
  b->aktivieren();
  QSignalSpy zustand(b.get(), &SprachnotizenBruecke::_sig_zustand);
  QSignalSpy meldung(b.get(), &SprachnotizenBruecke::_sig_meldung);
  std::thread([&] {
    r.bei_zustand("lauscht");
    r.bei_meldung("hinweis", "Mikrofon stumm");
  }).join();
  EXPECT_EQ(zustand.count(), 1);
  EXPECT_EQ(zustand[0][0].toString(), "lauscht");
  EXPECT_EQ(meldung[0][1].toString(), "Mikrofon stumm");
  b.reset();
  r.bei_aenderung();
  r.bei_zustand("aus");
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace fs = std::filesystem;

struct AufDerPlatte : testing::DataFolderTest {
  void SetUp() override {
    DataFolderTest::SetUp();
    app();
  }
};

// Without a service the notes folder still serves: the list loads and a
// typed note lands as a file, titled by rule.
TEST_F(AufDerPlatte, AFailedServiceLeavesTheNotesOnDiskUsable) {
  const fs::path ordner = work() / "Notizen";
  SprachnotizenBruecke::Optionen o;
  o.synchron = true;
  o.ordner = ordner;
  o.fabrik = [](const auto&, Rueckrufe) -> std::shared_ptr<NotizDienst> { throw std::runtime_error("kein Modell"); };
  SprachnotizenBruecke b(nullptr, o);
  b.aktivieren();
  ASSERT_TRUE(b._ist_notdienst());
  EXPECT_EQ(b.ordner(), QString::fromStdString(ordner.string()));
  EXPECT_EQ(b.meldungText(), "kein Modell");
  NotizDienst* d = b._dienst_jetzt();
  EXPECT_TRUE(SprachnotizenBruecke::_liste_lesen(*d).toList().isEmpty());
  const auto id = d->text_aufnehmen("Reifen wechseln bis Freitag", Quelle::GETIPPT);
  ASSERT_TRUE(id.has_value());
  const auto liste = SprachnotizenBruecke::_liste_lesen(*d).toList();
  ASSERT_EQ(liste.size(), 1);
  EXPECT_EQ(liste[0].toMap().value("quelle").toString(), "getippt");
  EXPECT_EQ(liste[0].toMap().value("prio").toInt(), 2);
  EXPECT_EQ(SprachnotizenBruecke::_lage_von(d), (Lage{false, ""}));
  EXPECT_FALSE(b.hoerenVerfuegbar());
}

TEST_F(AufDerPlatte, TakenOverPhoneNotesAreKnownFromThePageState) {
  const fs::path daten = work() / "Sprachnotizen";
  fs::create_directories(daten);
  std::ofstream(daten / "sprachnotizen-seite.json") << R"({"hey_quorvel": true, "uebernommen": ["h1", "ü2"]})";
  SprachnotizenBruecke::Optionen o;
  o.synchron = true;
  o.daten = daten;
  o.fabrik = [](const auto&, Rueckrufe) { return std::make_shared<Kern>(std::make_shared<Spur>()); };
  SprachnotizenBruecke b(nullptr, o);
  EXPECT_TRUE(b.istUebernommen("h1"));
  EXPECT_TRUE(b.istUebernommen(QString::fromUtf8("ü2")));
  EXPECT_FALSE(b.istUebernommen("h3"));
  EXPECT_FALSE(b.uebernehmen("Milch", "h1"));
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
