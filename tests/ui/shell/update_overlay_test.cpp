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

}  // namespace
}  // namespace quorvel::ui_qml::update_uebergabe
