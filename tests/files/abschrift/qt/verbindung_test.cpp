#include "files/abschrift/qt/verbindung.h"

#include <gtest/gtest.h>

#include "qt_app.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <memory>
#include <stdexcept>
#include <thread>

namespace quorvel::abschrift::verbindung {

class Bibliothek : public QObject {
  Q_OBJECT
 public:
  int aufgerufen = 0;
  QThread* faden = nullptr;
 public Q_SLOTS:
  void aktualisieren() {
    ++aufgerufen;
    faden = QThread::currentThread();
  }
};

namespace {

class Verbindung : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qt_app<QCoreApplication>();
    backend = std::make_unique<QObject>();
  }
  Hauptseite seite() {
    Hauptseite s;
    s.abschrift_anbieter = [this]() -> std::optional<AbschriftAnbieter> { return steuerung; };
    s.sitzung_bibliothek = [this] { return bibliothek.get(); };
    return s;
  }
  std::unique_ptr<QObject> backend;
  std::optional<AbschriftAnbieter> steuerung;
  std::unique_ptr<Bibliothek> bibliothek;
  dienst::Dienst d;
};

std::string fehler_von(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "kein Fehler";
}

TEST_F(Verbindung, ProvidersAskTheControlAtEveryCall) {
  d.aendere([](dienst::Anbieter& a) { a.tempo_datei = "/alt/tempo.json"; });
  EXPECT_EQ(&verbinde(backend.get(), seite(), &d), &d);
  EXPECT_FALSE(d.anbieter()->tempo_datei);
  const auto [ok, grund] = d.anbieter()->bereit();
  EXPECT_FALSE(ok);
  EXPECT_EQ(grund.k(), "abschrift.m.nichtBereit");
  EXPECT_EQ(fehler_von([&] { d.anbieter()->weg(); }), "keine Sitzungs-Steuerung");
  EXPECT_EQ(fehler_von([&] { d.anbieter()->basis(); }), "keine Sitzungs-Steuerung");

  AbschriftAnbieter s;
  s.basis = [] { return std::filesystem::path("/sitzungen"); };
  s.besitzer = [] { return std::string(); };
  s.bereit = [] { return std::pair<bool, lauf::T>{true, lauf::T()}; };
  s.faktor = [] { return 0.3; };
  steuerung = s;
  EXPECT_EQ(d.sitzungen_ordner(), "/sitzungen");
  EXPECT_EQ(d.anbieter()->besitzer(), "");
  EXPECT_EQ(d.schaetzung_s(10.0), 3.0);
  EXPECT_EQ(d.anbieter()->bereit().first, true);
}

TEST_F(Verbindung, TheModelCheckGoesToTheModelChoiceWithItsName) {
  Hauptseite s = seite();
  verbinde(backend.get(), s, &d);
  EXPECT_FALSE(d.pruefe_modell(12.5));
  std::string funktion;
  Json gesehen;
  s.modellwahl_pruefe = [&](const std::string& f, const Json& info) {
    funktion = f;
    gesehen = info;
    return Json::object({{"ok", true}});
  };
  verbinde(backend.get(), s, &d);
  EXPECT_EQ(d.pruefe_modell(12.5, std::nullopt, true), Json::object({{"ok", true}}));
  EXPECT_EQ(funktion, "transkription");
  EXPECT_EQ(gesehen, Json::parse(R"({"dauer_s": 12.5, "hat_video": true})"));
}

TEST_F(Verbindung, TheFinishedReportReturnsBeforeTheLibraryRefreshesOnItsThread) {
  verbinde(backend.get(), seite(), &d);
  EXPECT_NO_THROW(d.melde_fertig("k"));  // no library: nothing
  bibliothek = std::make_unique<Bibliothek>();
  std::thread arbeiter([&] { d.melde_fertig("k"); });
  arbeiter.join();
  EXPECT_EQ(bibliothek->aufgerufen, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(bibliothek->aufgerufen, 1);
  EXPECT_EQ(bibliothek->faden, QThread::currentThread());

  d.melde_fertig("k");
  bibliothek.reset();
  QCoreApplication::processEvents();  // the post died with the library
}

TEST_F(Verbindung, ASecondWiringSwitchesBridgesAndAGoneBridgeAnswersAsNone) {
  AbschriftAnbieter erste;
  erste.basis = [] { return std::filesystem::path("/eins"); };
  steuerung = erste;
  verbinde(backend.get(), seite(), &d);
  EXPECT_EQ(d.sitzungen_ordner(), "/eins");

  auto zweites = std::make_unique<QObject>();
  Hauptseite s2;
  s2.abschrift_anbieter = []() -> std::optional<AbschriftAnbieter> {
    AbschriftAnbieter a;
    a.basis = [] { return std::filesystem::path("/zwei"); };
    return a;
  };
  verbinde(zweites.get(), s2, &d);
  EXPECT_EQ(d.sitzungen_ordner(), "/zwei");
  zweites.reset();
  EXPECT_EQ(fehler_von([&] { d.sitzungen_ordner(); }), "keine Sitzungs-Steuerung");
  EXPECT_FALSE(d.anbieter()->bereit().first);
  EXPECT_NO_THROW(d.melde_fertig("k"));
}

TEST_F(Verbindung, WithoutAServiceTheSharedOneIsWired) {
  dienst::dienst().setze({});
  EXPECT_EQ(&verbinde(backend.get(), seite(), nullptr), &dienst::dienst());
  EXPECT_TRUE(dienst::dienst().anbieter()->weg);
  dienst::dienst().setze({});
}

}  // namespace
}  // namespace quorvel::abschrift::verbindung

#include "verbindung_test.moc"
