#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QColor>
#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "audio/tonsteuerung.h"
#include "core/config.h"
#include "overlays/pill/skins/katalog.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class StillerEffekt final : public fenster::Hauptbruecke::TonEffekt {
 public:
  explicit StillerEffekt(std::vector<std::string>& gespielt, std::string datei)
      : gespielt_(gespielt), datei_(std::move(datei)) {}
  void lautstaerke(double) override {}
  void spielen() override { gespielt_.push_back(datei_); }
  void anhalten() override {}

 private:
  std::vector<std::string>& gespielt_;
  std::string datei_;
};

// The look page, the pill page and the sound section over the real bridge;
// any QML warning fails the test.
class AussehenSeiten : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    b.set_config(&cfg);
    fenster::Hauptbruecke::TonDienste d;
    d.lage = [] { return std::pair<std::string, bool>{"Mischpult", true}; };
    d.effekt = [this](const std::filesystem::path& datei) -> std::unique_ptr<fenster::Hauptbruecke::TonEffekt> {
      return std::make_unique<StillerEffekt>(gespielt, datei.filename().string());
    };
    b.set_ton_dienste(d);
    engine = std::make_unique<QQmlEngine>();
    QObject::connect(engine.get(), &QQmlEngine::warnings,
                     [this](const QList<QQmlError>& w) { warnungen.append(w); });
    engine->rootContext()->setContextProperty(QStringLiteral("Backend"), &b);
  }
  void TearDown() override {
    seite.reset();
    engine.reset();
    for (const QQmlError& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
    StartTest::TearDown();
  }
  QObject* laden(const char* name) {
    QQmlComponent c(engine.get(), QUrl::fromLocalFile(QStringLiteral(QUORVEL_QML_BUILD "/pages/einstellungen/") +
                                                 QString::fromLatin1(name)));
    EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
    seite.reset(c.create());
    return seite.get();
  }
  QObject* kind(const char* name) {
    QObject* k = seite ? seite->findChild<QObject*>(name) : nullptr;
    EXPECT_NE(k, nullptr) << name;
    return k;
  }
  // Every visual item below `wurzel`: the repeaters' buttons are no
  // object children.
  static void sammeln(QQuickItem* wurzel, std::vector<QQuickItem*>& aus) {
    for (QQuickItem* k : wurzel->childItems()) {
      aus.push_back(k);
      sammeln(k, aus);
    }
  }
  QObject* knopf_mit_text(const QString& text) {
    std::vector<QQuickItem*> alle;
    sammeln(qobject_cast<QQuickItem*>(seite.get()), alle);
    for (QQuickItem* k : alle) {
      if (k->property("text").toString() == text && k->metaObject()->indexOfSignal("clicked()") >= 0) return k;
    }
    return nullptr;
  }
  void klick(const char* name) {
    if (QObject* k = kind(name)) QMetaObject::invokeMethod(k, "clicked");
  }
  // By the visual tree, so a repeater's rows are found too.
  QQuickItem* element(const QString& name) {
    std::vector<QQuickItem*> alle;
    sammeln(qobject_cast<QQuickItem*>(seite.get()), alle);
    for (QQuickItem* k : alle) {
      if (k->objectName() == name) return k;
    }
    ADD_FAILURE() << name.toStdString();
    return nullptr;
  }

  config::Config cfg;
  fenster::Hauptbruecke b;
  std::vector<std::string> gespielt;
  std::unique_ptr<QQmlEngine> engine;
  QList<QQmlError> warnungen;
  std::unique_ptr<QObject> seite;
};

TEST_F(AussehenSeiten, TheLookPagePreviewsKeepsAndDrops) {
  ASSERT_NE(laden("AussehenSeite.qml"), nullptr);
  klick("aussehenHell");
  EXPECT_EQ(b._preview_theme(), "light");
  EXPECT_EQ(cfg.get("theme"), "dark");
  klick("aussehenSpeichern");
  EXPECT_EQ(cfg.get("theme"), "light");
  EXPECT_FALSE(b._preview_theme());

  kind("aussehenAkzent")->setProperty("text", "#22a06b");
  klick("aussehenAkzentZeigen");
  EXPECT_EQ(b._preview_accent(), "#22a06b");
  klick("aussehenVerwerfen");
  EXPECT_FALSE(b._preview_accent());
  EXPECT_EQ(cfg.get("accent"), "");

  // Leaving the page during a preview drops it.
  klick("aussehenDunkel");
  EXPECT_TRUE(b._preview_theme());
  seite.reset();
  EXPECT_FALSE(b._preview_theme());
  EXPECT_EQ(cfg.get("theme"), "light");
}

// The world tiles store a world's accent; the own-colour tile, shown once a
// free colour was replaced, brings it back.
TEST_F(AussehenSeiten, TheLookPageChoosesAWorldAndTheOwnColour) {
  cfg.set("accent", "#22a06b");
  ASSERT_NE(laden("AussehenSeite.qml"), nullptr);
  std::vector<QQuickItem*> alle;
  sammeln(qobject_cast<QQuickItem*>(seite.get()), alle);
  QObject* glut = nullptr;
  for (QQuickItem* k : alle) {
    if (k->objectName() == QLatin1String("farbwelt_glut")) glut = k;
  }
  ASSERT_NE(glut, nullptr);
  QMetaObject::invokeMethod(glut, "clicked");
  EXPECT_EQ(cfg.get("accent"), "#AA490F");
  EXPECT_EQ(cfg.get("accent_eigen"), "#22A06B");
  QObject* eigen = kind("eigeneFarbe");
  ASSERT_NE(eigen, nullptr);
  EXPECT_TRUE(eigen->property("visible").toBool());
  EXPECT_FALSE(eigen->property("highlighted").toBool());
  klick("eigeneFarbe");
  EXPECT_EQ(cfg.get("accent"), "#22A06B");
  EXPECT_TRUE(eigen->property("highlighted").toBool());
}

// Motion level, display switches, the tool button's form and the card
// switches show what is stored and store what is switched, at once.
TEST_F(AussehenSeiten, TheLookPageShowsAndStoresMotionSwitchesFormAndCards) {
  cfg.set("bewegung", " Ruhig ");
  cfg.set("werkzeug_knopf", "SAEULE");
  cfg.set("zielrahmen_leuchten", false);
  cfg.set("untertitel", true);
  ASSERT_NE(laden("AussehenSeite.qml"), nullptr);
  EXPECT_TRUE(element("bewegung_ruhig")->property("checked").toBool());
  EXPECT_FALSE(element("bewegung_voll")->property("checked").toBool());
  EXPECT_TRUE(element("knopfForm_saeule")->property("checked").toBool());
  EXPECT_FALSE(element("karte_zielrahmen_leuchten")->property("checked").toBool());
  EXPECT_TRUE(element("aussehenUntertitel")->property("checked").toBool());
  EXPECT_FALSE(element("bewegungWindows")->isVisible()) << "Windows animates here";

  QSignalSpy bewegung(&b, &fenster::Hauptbruecke::motionChanged);
  QMetaObject::invokeMethod(element("bewegung_aus"), "clicked");
  EXPECT_EQ(cfg.get("bewegung"), "aus");
  EXPECT_EQ(cfg.get("reduced_motion"), true);
  EXPECT_EQ(bewegung.count(), 1);
  EXPECT_TRUE(element("bewegung_aus")->property("checked").toBool());
  QMetaObject::invokeMethod(element("bewegung_voll"), "clicked");
  EXPECT_EQ(cfg.get("bewegung"), "voll");
  EXPECT_EQ(cfg.get("reduced_motion"), false);

  QSignalSpy form(&b, &fenster::Hauptbruecke::werkzeugKnopfFormChanged);
  QMetaObject::invokeMethod(element("knopfForm_pille"), "clicked");
  EXPECT_EQ(cfg.get("werkzeug_knopf"), "pille");
  EXPECT_EQ(form.count(), 1);
  EXPECT_TRUE(element("knopfForm_pille")->property("checked").toBool());
  EXPECT_FALSE(element("knopfForm_saeule")->property("checked").toBool());

  struct Fall {
    const char* knopf;
    const char* key;
    bool an;
  };
  const Fall faelle[] = {
      {"aussehenLadebalken", "ladebalken_aktiv", true},
      {"aussehenUntertitel", "untertitel", false},
      {"aussehenAuslastung", "auslastung_anzeige", true},
      {"aussehenAvatarStill", "avatar_still", false},
      {"aussehenAvatarAus", "avatar_aus", true},
      {"karte_diktat_in_zwischenablage", "diktat_in_zwischenablage", true},
      {"karte_zielrahmen_leuchten", "zielrahmen_leuchten", true},
      {"karte_auto_enter", "auto_enter", true},
  };
  for (const Fall& f : faelle) {
    QQuickItem* schalter = element(QString::fromLatin1(f.knopf));
    ASSERT_NE(schalter, nullptr) << f.knopf;
    EXPECT_TRUE(schalter->isVisible()) << f.knopf;
    schalter->setProperty("checked", f.an);
    QMetaObject::invokeMethod(schalter, "clicked");
    EXPECT_EQ(cfg.get(f.key), f.an) << f.knopf;
  }
  EXPECT_TRUE(b._get_auslastung_anzeige_an());
  EXPECT_TRUE(b._get_enter_danach());

  // A value written another way shows, also on a control clicked before.
  b.setzeKartenSchalter(QString("auto_enter"), false);
  EXPECT_FALSE(element("karte_auto_enter")->property("checked").toBool());
  b.setLadebalkenAktiv(false);
  EXPECT_FALSE(element("aussehenLadebalken")->property("checked").toBool());
  b.setBewegung(QString("ruhig"));
  EXPECT_TRUE(element("bewegung_ruhig")->property("checked").toBool());
  EXPECT_FALSE(element("bewegung_voll")->property("checked").toBool());
}

// The accent row offers the design's choices; one is tried like a typed
// colour and kept with the save button.
TEST_F(AussehenSeiten, TheLookPageAccentRowPreviewsAChoiceAndKeepsIt) {
  ASSERT_NE(laden("AussehenSeite.qml"), nullptr);
  QQuickItem* reihe = element("akzentReihe");
  ASSERT_NE(reihe, nullptr);
  const QVariantList wahl = b.accentChoices().toList();
  ASSERT_EQ(wahl.size(), 6);
  // One round per choice, beside the repeater, in the table's order.
  ASSERT_EQ(reihe->childItems().size(), wahl.size() + 1);
  EXPECT_EQ(reihe->childItems().front()->objectName(), "akzent_kobalt");
  QQuickItem* smaragd = element("akzent_smaragd");
  ASSERT_NE(smaragd, nullptr);
  EXPECT_EQ(smaragd->property("color").value<QColor>(), QColor("#10B981"));
  QMetaObject::invokeMethod(smaragd, "geklickt");
  EXPECT_EQ(b._preview_accent(), "#10B981");
  EXPECT_EQ(cfg.get("accent"), "") << "only tried";
  klick("aussehenSpeichern");
  EXPECT_EQ(cfg.get("accent"), "#10B981");
  EXPECT_EQ(smaragd->property("border").value<QObject*>()->property("width").toInt(), 3) << "the chosen one is framed";
  EXPECT_EQ(element("akzent_kobalt")->property("border").value<QObject*>()->property("width").toInt(), 0);
}

TEST_F(AussehenSeiten, ThePillPageStoresEachChoice) {
  ASSERT_NE(laden("PillenSeite.qml"), nullptr);
  QObject* galerie = kind("pillenGalerie");
  ASSERT_NE(galerie, nullptr);
  // The gallery's buttons, one per skin, beside the repeater.
  EXPECT_EQ(qobject_cast<QQuickItem*>(galerie)->childItems().size(),
            static_cast<qsizetype>(ui::pill::skins::SKINS().size()) + 1);
  const auto& zweiter = ui::pill::skins::SKINS().at(1);
  QObject* wahl = knopf_mit_text(QString::fromStdString(zweiter.name));
  ASSERT_NE(wahl, nullptr);
  QMetaObject::invokeMethod(wahl, "clicked");
  EXPECT_EQ(cfg.get("skin"), zweiter.id);

  klick("pillenGlas");
  EXPECT_EQ(cfg.get("skin_bg"), "glass");
  EXPECT_TRUE(kind("pillenGlas")->property("checked").toBool());
  klick("pillenAkzent");
  const std::string id = zweiter.id;
  EXPECT_EQ(cfg.get("skin_colors"), (Json{{id, "accent"}}));
  QObject* farbe = kind("pillenFarbe");
  farbe->setProperty("text", "kein");
  QMetaObject::invokeMethod(farbe, "accepted");
  EXPECT_EQ(cfg.get("skin_colors"), (Json{{id, "accent"}})) << "only a colour is taken";
  farbe->setProperty("text", "#AA490F");
  QMetaObject::invokeMethod(farbe, "accepted");
  EXPECT_EQ(cfg.get("skin_colors"), (Json{{id, "#AA490F"}}));

  QObject* untertitel = kind("pillenUntertitel");
  untertitel->setProperty("checked", false);
  QMetaObject::invokeMethod(untertitel, "toggled");
  EXPECT_EQ(cfg.get("untertitel"), false);
}

TEST_F(AussehenSeiten, TheSoundSectionWarnsOfAVirtualDeviceAndPreviews) {
  ASSERT_NE(laden("TonBereich.qml"), nullptr);
  EXPECT_EQ(kind("tonGeraetName")->property("text").toString(),
            b.tr(QStringLiteral("set.ton.geraet")).replace(QStringLiteral("{name}"), QStringLiteral("Mischpult")));
  EXPECT_EQ(kind("tonGeraetWarnung")->property("text").toString(), b.tr(QStringLiteral("set.ton.virtuell")));
  EXPECT_TRUE(kind("tonGeraetWarnung")->property("visible").toBool());
  QObject* knopf = knopf_mit_text("knock");
  ASSERT_NE(knopf, nullptr);
  QMetaObject::invokeMethod(knopf, "clicked");
  EXPECT_EQ(gespielt, std::vector<std::string>{"knock-start.wav"});
}

}  // namespace
}  // namespace quorvel::start
