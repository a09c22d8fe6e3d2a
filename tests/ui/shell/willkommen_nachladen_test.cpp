// The welcome window builds what it does not show only once it shows it: the
// legal mask once the gate asks for it, each later set-up step once the
// set-up reaches it. Once built, each stays for the rest of the window.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantMap>

#include <filesystem>
#include <memory>

#include "widgets_app.h"

namespace quorvel::ui_qml {
namespace {

const std::filesystem::path BUILD = QUORVEL_QML_BUILD;

// The gate as the mask reads it: a state whose `visible` says whether the
// legal step must be shown.
class TorAttrappe : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap state READ state NOTIFY stateChanged)

 public:
  QVariantMap state() const { return zustand_; }
  void zeigen(bool an) {
    zustand_[QStringLiteral("visible")] = an;
    zustand_[QStringLiteral("language")] = QStringLiteral("en");
    Q_EMIT stateChanged();
  }

 public Q_SLOTS:
  void recheck() {}

 Q_SIGNALS:
  void stateChanged();

 private:
  QVariantMap zustand_{{QStringLiteral("visible"), false}, {QStringLiteral("language"), QStringLiteral("en")}};
};

std::unique_ptr<QObject> laden(QQmlEngine& engine, const char* datei) {
  QQmlComponent komponente(&engine, QUrl::fromLocalFile(QString::fromStdString((BUILD / datei).string())));
  EXPECT_TRUE(komponente.isReady()) << komponente.errorString().toStdString();
  return std::unique_ptr<QObject>(komponente.create());
}

QQuickItem* element(QObject* wurzel, const char* name) {
  return wurzel->findChild<QQuickItem*>(name);
}

TEST(WillkommenNachladen, TheLegalMaskIsBuiltOnlyOnceTheGateAsksForIt) {
  testing::widgets_app();
  QQmlEngine engine;
  TorAttrappe tor;
  engine.rootContext()->setContextProperty(QStringLiteral("LegalGate"), &tor);
  const auto willkommen = laden(engine, "Welcome.qml");
  ASSERT_NE(willkommen, nullptr);
  EXPECT_EQ(element(willkommen.get(), "rechtsmaskeBestaetigen"), nullptr) << "not asked for: not built";

  tor.zeigen(true);
  QQuickItem* bestaetigen = element(willkommen.get(), "rechtsmaskeBestaetigen");
  ASSERT_NE(bestaetigen, nullptr) << "asked for: built at once";
  EXPECT_TRUE(bestaetigen->isVisible());

  tor.zeigen(false);
  ASSERT_EQ(element(willkommen.get(), "rechtsmaskeBestaetigen"), bestaetigen) << "kept once built";
  EXPECT_FALSE(bestaetigen->isVisible());
}

TEST(WillkommenNachladen, EachSetUpStepIsBuiltWhenTheSetUpReachesItAndThenKept) {
  testing::widgets_app();
  QQmlEngine engine;
  const auto einrichtung = laden(engine, "Einrichtung.qml");
  ASSERT_NE(einrichtung, nullptr);
  ASSERT_EQ(einrichtung->property("schritt").toString(), "sprache");
  ASSERT_NE(element(einrichtung.get(), "schrittSprache"), nullptr);
  for (const char* spaeter : {"schrittMessung", "schrittProbe", "schrittAbschluss"}) {
    EXPECT_EQ(element(einrichtung.get(), spaeter), nullptr) << spaeter << " before the set-up reaches it";
  }

  // Step by step as the set-up walks them; a step reached is shown alone.
  const std::pair<const char*, const char*> schritte[] = {
      {"messung", "schrittMessung"}, {"probe", "schrittProbe"}, {"abschluss", "schrittAbschluss"}};
  for (const auto& [schritt, name] : schritte) {
    ASSERT_TRUE(einrichtung->setProperty("schritt", QString::fromLatin1(schritt)));
    QQuickItem* sicht = element(einrichtung.get(), name);
    ASSERT_NE(sicht, nullptr) << name;
    EXPECT_TRUE(sicht->isVisible()) << name;
    EXPECT_FALSE(element(einrichtung.get(), "schrittSprache")->isVisible()) << name;
  }

  // Back at the start, every step built stays, hidden.
  QQuickItem* probe = element(einrichtung.get(), "schrittProbe");
  ASSERT_TRUE(einrichtung->setProperty("schritt", QStringLiteral("sprache")));
  EXPECT_EQ(element(einrichtung.get(), "schrittProbe"), probe);
  EXPECT_FALSE(probe->isVisible());
  EXPECT_TRUE(element(einrichtung.get(), "schrittSprache")->isVisible());
}

}  // namespace
}  // namespace quorvel::ui_qml

#include "willkommen_nachladen_test.moc"
