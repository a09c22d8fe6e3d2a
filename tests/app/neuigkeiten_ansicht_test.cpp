// The news window over the real bridge, whose feed is a release host on
// 127.0.0.1: it opens by itself over the active window, shows the missed
// versions, and closing it records the version as seen.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>
#include <memory>

#include "fenster_warten.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "config_folder.h"
#include "core/config.h"
#include "fake_release_host.h"
#include "platform/clock.h"
#include "qt_app.h"
#include "update/aktualisierer.h"
#include "app_test_support.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;

class NeuigkeitenAnsicht : public testing::ConfigFolderTest {
 protected:
  void SetUp() override {
    ConfigFolderTest::SetUp();
    testing::widget_app();
    nlohmann::json versionen = nlohmann::json::array();
    for (int v = 67; v <= 70; ++v) {
      versionen.push_back({{"version", "1.0." + std::to_string(v)},
                           {"datum", "2026-10-" + std::to_string(v - 60)},
                           {"aenderungen", nlohmann::json::array({"Punkt " + std::to_string(v)})}});
    }
    feed.versions({{"versionen", versionen}});
    update::setze_feed_url(feed.basis());
    cfg.set("neuigkeiten_gesehen", "1.0.66");
    b.set_config(&cfg);
    b.set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr)));
    b.set_neu_installiert("1.0.70");

    engine_ = std::make_unique<QQmlEngine>();
    QObject::connect(engine_.get(), &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnungen_.append(w); });
    engine_->rootContext()->setContextProperty(QStringLiteral("Backend"), &b);
    QQmlComponent c(engine_.get(), QUrl::fromLocalFile(QString::fromStdString(
                                       (fs::path(QUORVEL_QML_BUILD) / "Neuigkeiten.qml").string())));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    fenster_ = std::make_unique<QQuickWindow>();
    fenster_->resize(640, 720);
    fenster_->show();
    fenster_->requestActivate();
    ASSERT_TRUE(testing::bis_aktiv(fenster_.get()));
    ansicht_.reset(qobject_cast<QQuickItem*>(c.create()));
    ASSERT_NE(ansicht_, nullptr);
    ansicht_->setParentItem(fenster_->contentItem());
    ansicht_->setSize(QSizeF(640, 720));
  }
  void TearDown() override {
    ansicht_.reset();
    fenster_.reset();
    engine_.reset();
    b.arbeit_beenden(std::chrono::seconds(10));
    update::setze_feed_url(std::nullopt);
    for (const QQmlError& w : warnungen_) ADD_FAILURE() << w.toString().toStdString();
    ConfigFolderTest::TearDown();
  }
  static QQuickItem* suchen(QQuickItem* in, const QString& name) {
    if (in->objectName() == name) return in;
    for (QQuickItem* kind : in->childItems()) {
      if (QQuickItem* treffer = suchen(kind, name)) return treffer;
    }
    return nullptr;
  }

  testing::FakeReleaseHost feed;
  config::Config cfg;
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  fenster::Hauptbruecke b;
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> fenster_;
  std::unique_ptr<QQuickItem> ansicht_;
  QList<QQmlError> warnungen_;
};

TEST_F(NeuigkeitenAnsicht, ItOpensOverTheActiveWindowAndClosingRecordsTheVersion) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return ansicht_->isVisible(); }, 60000));
  QQuickItem* titel = suchen(ansicht_.get(), "neuigkeitenTitel");
  ASSERT_NE(titel, nullptr);
  EXPECT_TRUE(titel->property("text").toString().contains("1.0.70"));
  EXPECT_FALSE(b._get_neuigkeiten_ausstehend());
  EXPECT_EQ(cfg.get("neuigkeiten_gesehen"), "1.0.66") << "not seen before it was closed";

  QQuickItem* knopf = suchen(ansicht_.get(), "neuigkeitenSchliessen");
  ASSERT_NE(knopf, nullptr);
  QTest::mouseClick(fenster_.get(), Qt::LeftButton, {},
                    knopf->mapToScene(QPointF(knopf->width() / 2, knopf->height() / 2)).toPoint());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ansicht_->isVisible(); }, 60000));
  EXPECT_EQ(cfg.get("neuigkeiten_gesehen"), "1.0.70");
}

}  // namespace
}  // namespace quorvel::start
