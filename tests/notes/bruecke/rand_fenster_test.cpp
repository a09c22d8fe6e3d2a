// The own window, the close question, the waits, the orderly close and the
// save at sign-out.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QSignalSpy>

#include <future>

#include "notes/bruecke/arbeiter.h"
#include "platform/session.h"
#include "rand_hilfe.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using testhilfe::app;
using testhilfe::Rand;
using testhilfe::Spur;

struct Fenster : ::testing::Test {
  void SetUp() override { app(); }
  std::shared_ptr<Spur> spur = std::make_shared<Spur>();
  std::shared_ptr<Rand> dienst = std::make_shared<Rand>(spur, "/notizen");
};

TEST_F(Fenster, OpeningTwiceChangesOnceButAsksTheShellEachTime) {
  SprachnotizenBruecke b(nullptr, testhilfe::synchron());
  QSignalSpy changed(&b, &SprachnotizenBruecke::fensterChanged);
  QSignalSpy wunsch(&b, &SprachnotizenBruecke::fensterWunsch);
  b.fenster_oeffnen();
  b.fenster_oeffnen();
  EXPECT_TRUE(b.fensterOffen());
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(wunsch.count(), 2);
  EXPECT_TRUE(wunsch[1][0].toBool());
  b.fenster_zu();
  EXPECT_FALSE(b.fensterOffen());
  EXPECT_EQ(changed.count(), 2);
  ASSERT_EQ(wunsch.count(), 3);
  EXPECT_FALSE(wunsch[2][0].toBool());
  // Closing a window that is not open tells nobody.
  b.fenster_zu();
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(wunsch.count(), 3);
}

TEST_F(Fenster, TheCloseAsksOnlyWhileListeningAndBeforeTheHintWasSeen) {
  SprachnotizenBruecke b(nullptr, testhilfe::synchron());
  EXPECT_FALSE(b.schliessen_fragen());
  RandZugang::zuhoeren_setzen(b, true);
  EXPECT_TRUE(b.schliessen_fragen());
  RandZugang::einst_setzen(b, "hintergrund_hinweis_gesehen", true);
  EXPECT_FALSE(b.schliessen_fragen());
  RandZugang::einst_setzen(b, "hintergrund_hinweis_gesehen", false);
  RandZugang::einst_setzen(b, "hintergrund", false);
  EXPECT_FALSE(b.schliessen_fragen());
}

TEST_F(Fenster, ClosingTheWindowEndsListeningOnlyWhenTheBackgroundIsOff) {
  for (bool hintergrund : {true, false}) {
    SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst));
    b.aktivieren();
    RandZugang::einst_setzen(b, "hintergrund", hintergrund);
    RandZugang::einst_setzen(b, "weckwort_an", true);
    RandZugang::zuhoeren_setzen(b, true);
    b._zustand_da("lauscht");
    b.fenster_zu();
    EXPECT_EQ(RandZugang::zuhoeren(b), hintergrund);
    const auto alle = spur->alle();
    EXPECT_EQ(std::count(alle.begin(), alle.end(), "zuhoeren aus"), hintergrund ? 0 : 1);
    spur->aufrufe.clear();
  }
}

TEST_F(Fenster, ThePlacementIsKeptRaisedToOnePixelAndWrittenOnlyWhenItChanged) {
  SprachnotizenBruecke b(nullptr, testhilfe::synchron());
  QSignalSpy einst(&b, &SprachnotizenBruecke::einstellungenChanged);
  b.fenster_lage_merken(10, 20, 0, -5, true);
  EXPECT_EQ(RandZugang::einst(b, "lage_popout"),
            (nlohmann::ordered_json{{"x", 10}, {"y", 20}, {"breite", 1}, {"hoehe", 1}, {"maximiert", true}}));
  EXPECT_EQ(einst.count(), 1);
  b.fenster_lage_merken(10, 20, 0, -5, true);
  EXPECT_EQ(einst.count(), 1);
  b.fenster_lage_merken(10, 20, 800, 600, false);
  EXPECT_EQ(einst.count(), 2);
}

struct Melder final : testhilfe::Kern {
  using Kern::Kern;
  void schliessen() override {
    // The real service still reports while it closes.
    spur_->merken("dienst schliessen");
    if (r.bei_zustand) r.bei_zustand("fehler");
    if (r.bei_aenderung) r.bei_aenderung();
  }
  Rueckrufe r;
};

struct Messer final : VerbrauchsMesser {
  explicit Messer(std::shared_ptr<Spur> s) : spur(std::move(s)) {}
  void sichtbar(bool) override {}
  void schliessen() override { spur->merken("messer schliessen"); }
  std::shared_ptr<Spur> spur;
};

TEST_F(Fenster, ClosingCutsTheServiceReportsBeforeItClosesAndThenTheMeter) {
  auto melder = std::make_shared<Melder>(spur);
  auto o = testhilfe::synchron();
  o.fabrik = [melder](const auto&, Rueckrufe r) {
    melder->r = std::move(r);
    return melder;
  };
  o.verbrauch = std::make_shared<Messer>(spur);
  SprachnotizenBruecke b(nullptr, o);
  b.aktivieren();
  QSignalSpy zustand(&b, &SprachnotizenBruecke::zustandChanged);
  QSignalSpy aenderung(&b, &SprachnotizenBruecke::_sig_aenderung);
  b.schliessen();
  QCoreApplication::processEvents();
  EXPECT_EQ(b.zustand(), "aus");
  EXPECT_EQ(zustand.count(), 0);
  EXPECT_EQ(aenderung.count(), 0);
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"dienst schliessen", "messer schliessen"}));
  EXPECT_EQ(b._dienst_jetzt(), nullptr);
  b.schliessen();
  EXPECT_EQ(spur->alle().size(), 2u);
}

TEST_F(Fenster, AfterClosingNoJobRunsEvenWithoutWorkers) {
  for (bool synchron : {true, false}) {
    auto o = testhilfe::synchron();
    o.synchron = synchron;
    SprachnotizenBruecke b(nullptr, o);
    QSignalSpy fertig(&b, &SprachnotizenBruecke::_sig_fertig);
    b.schliessen();
    std::atomic<bool> lief{false};
    b._ausfuehren("liste", [&] {
      lief = true;
      return QVariant();
    });
    b._warten(30.0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(lief.load()) << synchron;
    EXPECT_EQ(fertig.count(), 0);
  }
}

TEST_F(Fenster, WaitingReturnsOnceTheJobsQueuedBeforeHaveRun) {
  SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst, false));
  std::promise<void> los;
  auto start = los.get_future().share();
  std::atomic<int> fertig{0};
  for (int i = 0; i < 3; ++i) {
    b._ausfuehren("liste", [start, &fertig] {
      start.wait();
      ++fertig;
      return QVariant();
    });
  }
  b._hoeren_auftrag("zuhoeren", [&fertig] {
    ++fertig;
    return QVariant();
  });
  std::thread freigabe([&los] { los.set_value(); });
  b._warten(60.0);
  freigabe.join();
  EXPECT_EQ(fertig.load(), 4);
  b.schliessen();
  // Every worker now refuses the marker: no wait at all.
  b._warten(600.0);
}

TEST_F(Fenster, SignOutWritesThePendingTextsAtOnceThenTheBackup) {
  SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst, false));
  b.aktivieren();
  b._warten(30.0);
  const auto vorher = spur->alle().size();
  RandZugang::text_offen(b, {{"n1.md", "eins"}, {"n2.md", "zwei"}});
  RandZugang::sitzungsende(b);
  // Written here and now, on this thread, not queued behind the worker.
  const auto alle = spur->alle();
  ASSERT_EQ(alle.size(), vorher + 3);
  EXPECT_EQ(std::vector<std::string>(alle.begin() + static_cast<long>(vorher), alle.end()),
            (std::vector<std::string>{"text n1.md=eins", "text n2.md=zwei", "sichern_jetzt"}));
  EXPECT_EQ(RandZugang::text_offen_zahl(b), 0u);
}

TEST_F(Fenster, AFailedTextSaveStillWritesTheBackupAndKeepsTheText) {
  dienst->text_wirft = true;
  SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst));
  b.aktivieren();
  RandZugang::text_offen(b, {{"n1.md", "eins"}});
  RandZugang::sitzungsende(b);
  EXPECT_EQ(spur->alle().back(), "sichern_jetzt");
  EXPECT_EQ(RandZugang::text_offen_zahl(b), 1u);
  // Without a service, and with one lacking the backup, nothing raises.
  SprachnotizenBruecke ohne(nullptr, testhilfe::synchron());
  RandZugang::sitzungsende(ohne);
}

// QObject's own check, reached through a member pointer so it applies to
// the application object itself (which is no Offen).
struct Offen : QObject {
  using QObject::isSignalConnected;
};
bool verbunden(const QObject* o, const QMetaMethod& signal) {
  constexpr bool (QObject::*pruefen)(const QMetaMethod&) const = &Offen::isSignalConnected;
  return (o->*pruefen)(signal);
}

TEST_F(Fenster, TheDesktopsSessionEndAndTheSaveRequestReachTheBridge) {
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  ASSERT_NE(gui, nullptr);
  const QMetaMethod commit = QMetaMethod::fromSignal(&QGuiApplication::commitDataRequest);
  {
    SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst));
    b.aktivieren();
    EXPECT_TRUE(verbunden(gui, commit));
    platform::MSG m{};
    m.message = platform::WM_QUERYENDSESSION;
    m.lParam = platform::ENDSESSION_LOGOFF;
    qintptr antwort = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &m, &antwort);
    EXPECT_EQ(spur->alle().back(), "sichern_jetzt");
    const auto n = spur->alle().size();
    // A withdrawn end and other messages are no sign-out.
    m.message = platform::WM_ENDSESSION;
    m.wParam = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &m, &antwort);
    EXPECT_EQ(spur->alle().size(), n);
    b.schliessen();
    m.message = platform::WM_QUERYENDSESSION;
    QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &m, &antwort);
    EXPECT_EQ(spur->alle().size(), n + 1);  // only the service's close
  }
  EXPECT_FALSE(verbunden(gui, commit));
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
