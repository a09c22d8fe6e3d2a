// The shipped update overlay as the picture hand-over reads it: its names,
// its hand-over state and the values it offers, with no QML warning.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "data_folders.h"
#include "gui_app.h"
#include "test_files.h"
#include "uebergabe_grenzen.h"
#include "ui/shell/update_uebergabe.h"

namespace quorvel::ui_qml::update_uebergabe {
namespace {

namespace fs = std::filesystem;

class UpdateOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::gui_app();
    engine_ = std::make_unique<QQmlEngine>();
    QObject::connect(engine_.get(), &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnungen_.append(w); });
    QQmlComponent c(engine_.get(), QUrl::fromLocalFile(QString::fromStdString(
                                  (fs::path(QUORVEL_QML_BUILD) / "UpdateOverlay.qml").string())));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    fenster_ = std::make_unique<QQuickWindow>();
    fenster_->resize(320, 240);
    overlay_.reset(qobject_cast<QQuickItem*>(c.create()));
    ASSERT_NE(overlay_, nullptr);
    overlay_->setParentItem(fenster_->contentItem());
    overlay_->setSize(QSizeF(320, 240));
  }
  void TearDown() override {
    overlay_.reset();
    fenster_.reset();
    engine_.reset();
    for (const QQmlError& w : warnungen_) ADD_FAILURE() << w.toString().toStdString();
  }

  std::unique_ptr<QQmlEngine> engine_;
  QList<QQmlError> warnungen_;
  std::unique_ptr<QQuickWindow> fenster_;
  std::unique_ptr<QQuickItem> overlay_;
};

TEST_F(UpdateOverlay, InItsHandOverStateItStandsAndIsPhotographed) {
  QQuickItem& o = *overlay_;
  EXPECT_EQ(o.objectName(), "updateApplyOverlay");
  EXPECT_EQ(o.property("uebergabe").metaType(), QMetaType::fromType<bool>());
  EXPECT_FALSE(o.property("uebergabe").toBool());
  EXPECT_TRUE(o.property("uebergabeRest").value<QQuickItem*>() != nullptr);
  o.setProperty("sofort", true);
  o.setProperty("phase", "download");
  EXPECT_FALSE(o.property("uebergabe").toBool());
  EXPECT_EQ(o.property("weg").toDouble(), 0.0);
  o.setProperty("phase", "install");
  EXPECT_TRUE(o.property("uebergabe").toBool());
  EXPECT_EQ(o.property("weg").toDouble(), 1.0) << "sofort: no fade";
  o.setProperty("kreisZeit", 700.5);

  QVariant daten;
  ASSERT_TRUE(QMetaObject::invokeMethod(&o, "uebergabeDaten", Qt::DirectConnection, Q_RETURN_ARG(QVariant, daten)));
  const QVariantMap m = daten.value<QJSValue>().toVariant().toMap();
  for (const char* key : {"grund", "ringMitteX", "ringMitteY", "ringRadius", "ringZeit", "ringDaza", "satzX", "satzY",
                          "satzB", "satzH", "satzText", "satzNeustart", "satzPx", "satzFarbe"}) {
    EXPECT_TRUE(m.contains(key)) << key;
  }
  EXPECT_EQ(m.value("ringZeit").toDouble(), 700.5) << "the ring follows kreisZeit at once";

  fenster_->show();
  EXPECT_TRUE(o.property("imBild").toBool());
  const fs::path ordner = testing::fresh_directory("overlay") / "auftrag";
  std::optional<std::optional<fs::path>> antwort;
  QEventLoop schleife;
  Optionen opt;
  opt.fertig = [&](const std::optional<fs::path>& p) {
    antwort = p;
    schleife.quit();
  };
  ASSERT_TRUE(schreiben(&o, ordner, opt));
  if (!antwort) schleife.exec();
  ASSERT_TRUE(antwort && *antwort);
  const std::string text = testing::read_file(**antwort);
  EXPECT_NE(text.find("\ngrund=#07080d\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nringzeit="), std::string::npos) << text;
  // The starter takes what the shipped overlay hands over.
  EXPECT_EQ(testing::starter_lehnt_ab(lesen(**antwort), text.size(), testing::read_file(ordner / BILD_NAME)), "")
      << text;

  o.setProperty("phase", "");
  EXPECT_EQ(o.property("weg").toDouble(), 0.0);
  EXPECT_FALSE(schreiben(&o, ordner, opt)) << "no hand-over state: nothing starts";
}

// A failed update stands with its message and a way back; the escape is
// offered only when the window says so.
TEST_F(UpdateOverlay, AFailureShowsItsMessageAndItsWaysOut) {
  QQuickItem& o = *overlay_;
  const auto finde = [&](const char* name) { return o.findChild<QQuickItem*>(name); };
  ASSERT_NE(finde("updateFehler"), nullptr);
  o.setProperty("phase", "download");
  EXPECT_FALSE(finde("updateFehler")->isVisible());
  o.setProperty("phase", "error");
  o.setProperty("fehler", "Paket passt nicht");
  EXPECT_TRUE(finde("updateFehler")->isVisible());
  EXPECT_EQ(finde("updateFehlerText")->property("text").toString(), "Paket passt nicht");
  EXPECT_FALSE(finde("updateAusweg")->isVisible());
  o.setProperty("ausweg", true);
  EXPECT_TRUE(finde("updateAusweg")->isVisible());

  QSignalSpy zurueck(&o, SIGNAL(zurueck()));
  QSignalSpy ausweg(&o, SIGNAL(ausweichen()));
  ASSERT_TRUE(QMetaObject::invokeMethod(finde("updateZurueck"), "gedrueckt"));
  ASSERT_TRUE(QMetaObject::invokeMethod(finde("updateAusweg"), "gedrueckt"));
  EXPECT_EQ(zurueck.count(), 1);
  EXPECT_EQ(ausweg.count(), 1);
}

// The policy's notice while no installation shows: what each policy offers,
// a blocking one covering the window, a pre-warning reported once, and no
// notice once an installation runs.
TEST_F(UpdateOverlay, ThePolicyNoticeOffersWhatThePolicyAllows) {
  QQuickItem& o = *overlay_;
  const auto finde = [&](const char* name) { return o.findChild<QQuickItem*>(name); };
  const auto zu_sehen = [&](const char* name) { return finde(name) && finde(name)->isVisible(); };
  o.setProperty("laeuft", false);
  EXPECT_FALSE(zu_sehen("updateHinweis")) << "no policy: no notice";
  EXPECT_FALSE(zu_sehen("updateKreis"));

  struct Fall {
    const char* name;
    QVariantMap richtlinie;
    bool zeigen, sperrt, spaeter, installer, schliessen;
  };
  const std::vector<Fall> faelle = {
      {"hidden", {{"art", "optional"}, {"zeigen", false}}, false, false, false, false, false},
      {"recommended, postponable",
       {{"art", "empfohlen"}, {"zeigen", true}, {"spaeter_moeglich", true}, {"titel", "Neu: 2.0"}},
       true, false, true, false, false},
      {"optional, no postponing", {{"art", "optional"}, {"zeigen", true}}, true, false, false, false, true},
      {"blocking", {{"art", "pflicht"}, {"zeigen", true}, {"sperren", true}, {"spaeter_moeglich", true}},
       true, true, false, false, false},
      {"escaped", {{"art", "pflicht"}, {"zeigen", true}, {"ausweg", true}}, true, false, false, true, true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    o.setProperty("richtlinie", f.richtlinie);
    EXPECT_EQ(zu_sehen("updateHinweis"), f.zeigen);
    EXPECT_EQ(o.property("sperrt").toBool(), f.sperrt);
    EXPECT_EQ(zu_sehen("updateHinweisSpaeter"), f.spaeter);
    EXPECT_EQ(zu_sehen("updateHinweisInstaller"), f.installer);
    EXPECT_EQ(zu_sehen("updateHinweisSchliessen"), f.schliessen);
    EXPECT_EQ(zu_sehen("updateHinweisInstallieren"), f.zeigen);
  }
  EXPECT_FALSE(zu_sehen("updateBalken")) << "no installation: no progress";

  QSignalSpy installieren(&o, SIGNAL(installieren()));
  QSignalSpy spaeter(&o, SIGNAL(spaeter()));
  QSignalSpy installer(&o, SIGNAL(installerOeffnen()));
  ASSERT_TRUE(QMetaObject::invokeMethod(finde("updateHinweisInstallieren"), "gedrueckt"));
  ASSERT_TRUE(QMetaObject::invokeMethod(finde("updateHinweisInstaller"), "gedrueckt"));
  EXPECT_EQ(installieren.count(), 1);
  EXPECT_EQ(installer.count(), 1);
  // Put aside, it stays away for this policy only.
  ASSERT_TRUE(QMetaObject::invokeMethod(finde("updateHinweisSchliessen"), "gedrueckt"));
  EXPECT_FALSE(zu_sehen("updateHinweis"));
  o.setProperty("richtlinie", QVariantMap{{"art", "empfohlen"}, {"id", "r2"}, {"ziel", "2.1"}, {"zeigen", true},
                                          {"spaeter_moeglich", true}, {"titel", "Neu: 2.1"}});
  ASSERT_TRUE(zu_sehen("updateHinweis"));
  EXPECT_EQ(finde("updateHinweisTitel")->property("text").toString(), "Neu: 2.1");
  ASSERT_TRUE(QMetaObject::invokeMethod(finde("updateHinweisSpaeter"), "gedrueckt"));
  EXPECT_EQ(spaeter.count(), 1);

  QSignalSpy gesehen(&o, SIGNAL(vorwarnungGesehen(int)));
  const QVariantMap vorwarnung{{"art", "pflicht"}, {"id", "r3"}, {"zeigen", true}, {"vorwarnung", 7}};
  o.setProperty("richtlinie", vorwarnung);
  o.setProperty("richtlinie", vorwarnung);
  ASSERT_EQ(gesehen.count(), 1) << "once per stage";
  EXPECT_EQ(gesehen.at(0).at(0).toInt(), 7);
  o.setProperty("richtlinie", QVariantMap{{"art", "empfohlen"}, {"id", "r4"}, {"zeigen", true}, {"vorwarnung", 3}});
  EXPECT_EQ(gesehen.count(), 1) << "only a mandatory update's pre-warning";

  o.setProperty("laeuft", true);
  EXPECT_FALSE(zu_sehen("updateHinweis")) << "the installation stands alone";
  EXPECT_TRUE(zu_sehen("updateKreis"));
}

// An update that brings the recogniser along names it, shows its bytes and
// its phases' own sentences, and its bar follows the model part while that
// part runs.
TEST_F(UpdateOverlay, TheRecogniserPartShowsItsBytesAndItsPhase) {
  QQuickItem& o = *overlay_;
  const auto finde = [&](const char* name) { return o.findChild<QQuickItem*>(name); };
  o.setProperty("titel", "Update wird geladen");
  o.setProperty("pelkoTitel", "Update mit neuer Spracherkennung");
  o.setProperty("phase", "download");
  o.setProperty("prozent", 40);
  EXPECT_FALSE(finde("updatePelko")->isVisible());
  EXPECT_EQ(o.property("satzSchluessel").toString(), "update.applying.install");
  EXPECT_EQ(o.property("balkenProzent").toInt(), 40);

  o.setProperty("mitPelko", true);
  o.setProperty("modellFertig", 300e6);
  o.setProperty("modellGesamt", 1500e6);
  o.setProperty("modellBekannt", true);
  o.setProperty("phase", "model_download");
  EXPECT_TRUE(finde("updatePelko")->isVisible());
  EXPECT_EQ(finde("updatePelko")->property("text").toString(), "300 / 1500 MB");
  EXPECT_EQ(o.property("satzSchluessel").toString(), "update.pelko.phase.download");
  EXPECT_EQ(o.property("balkenProzent").toInt(), 20);
  o.setProperty("modellBekannt", false);
  EXPECT_EQ(o.property("balkenProzent").toInt(), 40) << "unknown model progress: the job's own";

  for (const auto& [phase, key] : std::vector<std::pair<const char*, const char*>>{
           {"model_check", "update.pelko.phase.check"}, {"model_verify", "update.pelko.phase.verify"},
           {"model_waiting", "update.pelko.phase.waiting"}, {"model_load", "update.pelko.phase.load"},
           {"model_cleanup", "update.pelko.phase.cleanup"}, {"restart", "update.applying.restart"},
           {"install", "update.applying.install"}}) {
    o.setProperty("phase", phase);
    EXPECT_EQ(o.property("satzSchluessel").toString(), key) << phase;
  }
}

}  // namespace
}  // namespace quorvel::ui_qml::update_uebergabe
