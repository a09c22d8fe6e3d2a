// The dashboard page as a user sees it: qml/NotizenPage.qml, alone and inside
// the dashboard's own window, in a real window on the tests' X server, bound
// to a bridge over fake services, in German and in mirrored Arabic. Every
// check reads the window: an item's visibility and place, a text in the item
// tree, a colour of the grabbed frame. Any QML warning fails.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "auf_x.h"
#include "bruecke_fixture.h"
#include "data_folders.h"
#include "notes/bruecke/bruecke_rand.h"
#include "notes/bruecke/dienst_seite.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const QString QUELLE = QStringLiteral(QUORVEL_TEST_SOURCE_ROOT);

// The translation side of the main bridge, as the pages call it: the
// shipped catalogue of one language, placeholders filled by name.
class Katalog final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int langRev READ langRev CONSTANT)
  Q_PROPERTY(bool isRtl READ isRtl CONSTANT)

 public:
  explicit Katalog(const QString& sprache) : rtl_(sprache == "ar") {
    QFile f(QUELLE + "/assets/locale/" + sprache + ".json");
    if (f.open(QIODevice::ReadOnly)) saetze_ = QJsonDocument::fromJson(f.readAll()).object();
  }
  int langRev() const { return 1; }
  bool isRtl() const { return rtl_; }
  Q_INVOKABLE QString tr(const QString& key) const { return saetze_.value(key).toString(key); }
  Q_INVOKABLE QString trv(const QString& key, const QVariant& werte) const {
    QString s = tr(key);
    QVariant w = werte;
    if (w.canConvert<QJSValue>()) w = w.value<QJSValue>().toVariant();
    const QVariantMap m = w.toMap();
    for (auto it = m.begin(); it != m.end(); ++it) s.replace("{" + it.key() + "}", it.value().toString());
    return s;
  }

 private:
  QJsonObject saetze_;
  bool rtl_;
};

QString satz(const QString& sprache, const QString& key) { return Katalog(sprache).tr(key); }

sprachnotizen::typen::Notiz notiz(const std::string& id, const std::string& titel, int prio, bool erledigt);

// A service whose level the test sets; it keeps the notes it is given,
// moves them to a trash and back, and records what the page asked of it.
class Laut final : public testhilfe::Kern, public GeraeteAuskunft {
 public:
  using Kern::Kern;
  std::vector<MikrofonEintrag> mikrofone() override {
    MikrofonEintrag a{"Headset-Mikrofon", false, "fuehrend", 0.5, true, "", std::nullopt, std::nullopt};
    MikrofonEintrag b{"Stereomix", true, "ungenutzt", 0.0, false, "", std::nullopt, std::nullopt};
    return {a, b};
  }
  std::vector<std::string> ausgabegeraete() override { return {"Lautsprecher"}; }
  double pegel() const override { return stand; }
  std::optional<sprachnotizen::typen::NotizId> text_aufnehmen(const std::string& text,
                                                               sprachnotizen::typen::Quelle) override {
    spur_->merken("aufnehmen " + text);
    liste.push_back(notiz("n" + std::to_string(liste.size()), text, 2, false));
    liste.back().text = text;
    return liste.back().id;
  }
  void prioritaet_setzen(const sprachnotizen::typen::NotizId& id, long long p) override {
    spur_->merken("prio " + id + " " + std::to_string(p));
  }
  void text_setzen(const sprachnotizen::typen::NotizId& id, const std::string& text) override {
    spur_->merken("text " + id + " " + text);
    for (auto& n : liste) {
      if (n.id == id) n.text = text;
    }
  }
  sprachnotizen::typen::NotizId loeschen(const sprachnotizen::typen::NotizId& id) override {
    spur_->merken("loeschen " + id);
    for (auto it = liste.begin(); it != liste.end(); ++it) {
      if (it->id == id) {
        korb.push_back(*it);
        liste.erase(it);
        break;
      }
    }
    return "korb/" + id;
  }
  sprachnotizen::typen::NotizId wiederherstellen(const sprachnotizen::typen::NotizId& name) override {
    spur_->merken("zurueck " + name);
    if (korb.empty()) return {};
    liste.push_back(korb.back());
    korb.pop_back();
    return liste.back().id;
  }
  double stand = 0.0;
  std::vector<sprachnotizen::typen::Notiz> korb;
};

QQuickItem* finde(QQuickItem* wurzel, const QString& name) {
  if (!wurzel) return nullptr;
  if (wurzel->objectName() == name) return wurzel;
  for (QQuickItem* k : wurzel->childItems()) {
    if (QQuickItem* t = finde(k, name)) return t;
  }
  return nullptr;
}

bool zu_sehen(QQuickItem* i) { return i && i->isVisible() && i->width() > 0 && i->height() > 0 && i->opacity() > 0; }

// Every item named `name` below `wurzel`.
std::vector<QQuickItem*> alle_namens(QQuickItem* wurzel, const QString& name) {
  std::vector<QQuickItem*> aus;
  std::function<void(QQuickItem*)> gehen = [&](QQuickItem* i) {
    if (i->objectName() == name) aus.push_back(i);
    for (QQuickItem* k : i->childItems()) gehen(k);
  };
  gehen(wurzel);
  return aus;
}

// Every text a user can see in the window.
void texte(QQuickItem* i, QStringList& aus) {
  if (!i || !i->isVisible()) return;
  const QVariant t = i->property("text");
  if (t.typeId() == QMetaType::QString && !t.toString().isEmpty()) aus << t.toString();
  for (QQuickItem* k : i->childItems()) texte(k, aus);
}

QRectF lage(QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }

sprachnotizen::typen::Notiz notiz(const std::string& id, const std::string& titel, int prio, bool erledigt) {
  using namespace sprachnotizen::typen;
  return {id,
          titel,
          *aus_zahl(prio),
          erledigt ? Status::ERLEDIGT : Status::OFFEN,
          Quelle::SPRACHE,
          "2026-12-31T10:0" + std::to_string(prio) + ":00+01:00",
          titel + " – mehr dazu",
          true};
}

Json wert(const std::string& name, double zahl, bool speicher) {
  return {{"name", name}, {"zahl", zahl},   {"speicher", speicher}, {"ganz", false},
          {"stufe", -1},  {"tipp", ""},     {"beschreibung", name}};
}

// A usage meter with a fixed reading; the graph draws a known path.
class Messer final : public VerbrauchsMesser, public VerbrauchsLeser {
 public:
  void sichtbar(bool) override {}
  void schliessen() override {}
  Json oben() override { return Json::array({wert("RAM", 512, true), wert("CPU", 12.5, false), wert("GPU", -1, false)}); }
  Json kacheln() override {
    return Json::array({wert("RAM genutzt", 512, true), wert("RAM reserviert", 2048, true), wert("Prozessor", 12.5, false),
                        wert("Grafik", -1, false), wert("Grafikspeicher", -1, true)});
  }
  Json graph(int, int) override {
    return {{"titel", "RAM genutzt"}, {"pfad", PFAD},          {"achse_oben", "1 GB"}, {"achse_mitte", "512 MB"},
            {"achse_unten", "0 MB"},  {"zeit_links", "-10 min"}, {"zeit_rechts", "jetzt"}, {"mittel", "420 MB"},
            {"spitze", "880 MB"},     {"leer", false}};
  }
  Json teile(int, const std::optional<TeileWahl>&) override {
    return Json::array({{{"name", "Quorvel"}, {"hinweis", ""}, {"wert", "300 MB"}, {"anteil", 0.6}, {"aktiv", true}},
                        {{"name", "Weckwort"}, {"hinweis", ""}, {"wert", "40 MB"}, {"anteil", 0.1}, {"aktiv", true}}});
  }
  Json diktate(bool) override {
    return Json::array({Json::array({{{"wann", "10:02"}, {"dauer", "4 s"}, {"ram", "600 MB"}, {"reserviert", "1 GB"},
                                      {"cpu", "35 %"}, {"gpu", "-"}, {"vram", "-"}, {"beschreibung", ""}}}),
                        7});
  }
  // Falls from the left edge to a low point in the middle and rises again.
  static constexpr const char* PFAD = "M0,90 L250,60 L500,10 L750,60 L1000,90";
};

class NotizenSeite : public ::testing::Test {
 protected:
  // A bridge over a fake service in a folder of this test's own.
  std::unique_ptr<SprachnotizenBruecke> bruecke(DienstFabrik fabrik = nullptr,
                                                std::shared_ptr<VerbrauchsMesser> messer = nullptr) {
    auto o = testhilfe::synchron();
    o.verbrauch = std::move(messer);
    o.ordner = testing::fresh_directory("notizen_seite");
    o.fabrik = fabrik ? std::move(fabrik) : [this](const std::optional<fs::path>& ordner, Rueckrufe) {
      dienst = std::make_shared<Laut>(spur, ordner.value_or(fs::path()));
      return dienst;
    };
    o.notdienst = [this](const std::optional<fs::path>& ordner, Rueckrufe) {
      dienst = std::make_shared<Laut>(spur, ordner.value_or(fs::path()));
      return dienst;
    };
    return std::make_unique<SprachnotizenBruecke>(nullptr, std::move(o));
  }

  // Shows the notes page as the main window does (or `datei`, a window of
  // qml/) in a real window bound to `b` in language `sprache`, runs `pruefen`, then
  // fails on every QML warning that came up.
  void zeigen(SprachnotizenBruecke& b, const QString& sprache, const std::function<void(QQuickWindow&)>& pruefen,
              const QString& datei = {}) {
    testhilfe::app();
    QQmlEngine engine;
    QList<QQmlError> warnungen;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen += w; });
    Katalog katalog(sprache);
    engine.rootContext()->setContextProperty("Sprachnotizen", &b);
    engine.rootContext()->setContextProperty("Backend", &katalog);
    QQmlComponent c(&engine);
    if (datei.isEmpty()) {
      c.setData(R"(
import QtQuick
import QtQuick.Window
Window {
  width: 1000; height: 680; visible: true; color: "#0A0B10"
  // As the main window shows its pages.
  Loader { anchors.fill: parent; source: "pages/Notizen.qml" }
}
)",
                QUrl::fromLocalFile(QUELLE + "/qml/seite_probe.qml"));
    } else {
      c.loadUrl(QUrl::fromLocalFile(QUELLE + "/qml/" + datei));
    }
    std::unique_ptr<QObject> objekt(c.create());
    ASSERT_TRUE(objekt) << c.errorString().toStdString();
    auto* fenster = qobject_cast<QQuickWindow*>(objekt.get());
    ASSERT_NE(fenster, nullptr);
    fenster->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fenster, 20000));
    auffrischen(*fenster);
    pruefen(*fenster);
    objekt.reset();
    QCoreApplication::processEvents();
    for (const auto& w : warnungen) ADD_FAILURE() << sprache.toStdString() << ": " << w.toString().toStdString();
  }

  QQuickItem* item(QQuickWindow& f, const char* name) {
    QQuickItem* i = finde(f.contentItem(), QString::fromLatin1(name));
    EXPECT_NE(i, nullptr) << name;
    return i;
  }

  void klicken(QQuickWindow& f, const char* name) {
    QQuickItem* i = item(f, name);
    ASSERT_TRUE(zu_sehen(i)) << name;
    QTest::mouseClick(&f, Qt::LeftButton, Qt::NoModifier, lage(i).center().toPoint());
    auffrischen(f);
  }

  // Layouts place their items only when a frame is drawn; grabbing one
  // draws it now instead of waiting for the next.
  void auffrischen(QQuickWindow& f) {
    QCoreApplication::processEvents();
    (void)f.grabWindow();
  }

  // The frame as drawn; saved for a look when QUORVEL_SEITEN_BILDER names a folder.
  QImage bild(QQuickWindow& f, const QString& name) {
    auffrischen(f);
    const QImage b = f.grabWindow();
    if (const char* ordner = std::getenv("QUORVEL_SEITEN_BILDER")) b.save(QString::fromLocal8Bit(ordner) + "/" + name + ".png");
    return b;
  }

  // No text the page shows is a catalogue key that found no sentence.
  void alles_uebersetzt(QQuickWindow& f) {
    QStringList alle;
    texte(f.contentItem(), alle);
    const QRegularExpression roh(R"(^(nd|nc)\.[a-z0-9_.]+$)");
    for (const QString& t : alle) EXPECT_FALSE(roh.match(t).hasMatch()) << t.toStdString();
  }

  // The service's notes change, and the bridge reads them as after its notice.
  void notizen(SprachnotizenBruecke& b, std::vector<sprachnotizen::typen::Notiz> liste) {
    ASSERT_NE(dienst, nullptr);
    dienst->liste = std::move(liste);
    b._neu_laden();
  }

  std::shared_ptr<testhilfe::Spur> spur = std::make_shared<testhilfe::Spur>();
  std::shared_ptr<Laut> dienst;
};

const QStringList SPRACHEN{"de", "ar"};

TEST_F(NotizenSeite, AnEmptyFolderSaysHowToBeginAndArabicMirrorsTheHeading) {
  if (!testing::auf_x_server()) return;
  for (const QString& sprache : SPRACHEN) {
    auto b = bruecke();
    zeigen(*b, sprache, [&](QQuickWindow& f) {
      ASSERT_NE(dienst, nullptr) << "the page activates the bridge when it opens";
      QQuickItem* leer = item(f, "leerText");
      ASSERT_TRUE(zu_sehen(leer));
      EXPECT_EQ(leer->property("text").toString(), satz(sprache, "nd.leer"));
      EXPECT_EQ(item(f, "kachelListe")->property("count").toInt(), 0);
      EXPECT_FALSE(zu_sehen(item(f, "meldungsZeile")));
      EXPECT_FALSE(zu_sehen(item(f, "aufnahmeLeiste")));
      EXPECT_FALSE(zu_sehen(item(f, "toast")));
      EXPECT_EQ(item(f, "lauschText")->property("text").toString(), satz(sprache, "nd.lausch.aus"));
      // German reads from the left: the pill stands right of the heading;
      // Arabic mirrors the whole row.
      const QRectF titel = lage(item(f, "notizenTitel")), pille = lage(item(f, "lauschPille"));
      if (sprache == "ar") {
        EXPECT_GT(titel.left(), pille.right()) << "heading on the right in Arabic";
        EXPECT_GT(titel.center().x(), f.width() / 2.0);
      } else {
        EXPECT_LT(titel.right(), pille.left());
        EXPECT_LT(titel.center().x(), f.width() / 2.0);
      }
      alles_uebersetzt(f);
      bild(f, "leer_" + sprache);
      // The first visit's card switches the wake phrase on and goes.
      ASSERT_TRUE(zu_sehen(item(f, "willkommen")));
      EXPECT_FALSE(b->weckwortAn());
      klicken(f, "willkommenAn");
      EXPECT_FALSE(zu_sehen(item(f, "willkommen")));
      EXPECT_TRUE(b->weckwortAn());
      EXPECT_FALSE(b->einfuehrung());
    });
  }
}

TEST_F(NotizenSeite, OpenAndDoneNotesStandUnderTheirHeadingsInTheirColours) {
  if (!testing::auf_x_server()) return;
  for (const QString& sprache : SPRACHEN) {
    auto b = bruecke();
    zeigen(*b, sprache, [&](QQuickWindow& f) {
      notizen(*b, {notiz("a", "Milch kaufen", 1, false), notiz("b", "Zahnarzt anrufen", 3, false),
                   notiz("c", "Steuer abgeben", 2, true)});
      auffrischen(f);
      EXPECT_FALSE(zu_sehen(item(f, "leerText")));
      EXPECT_EQ(item(f, "kachelListe")->property("count").toInt(), 2) << "done notes hidden at first";
      klicken(f, "erledigteZeigen");
      EXPECT_EQ(item(f, "kachelListe")->property("count").toInt(), 3);
      QStringList alle;
      texte(f.contentItem(), alle);
      for (const char* titel : {"Milch kaufen", "Zahnarzt anrufen", "Steuer abgeben"}) EXPECT_TRUE(alle.contains(titel)) << titel;
      EXPECT_TRUE(alle.contains(Katalog(sprache).trv("nd.kopf.prio", QVariantMap{{"n", "1"}})));
      EXPECT_TRUE(alle.contains(satz(sprache, "nd.kopf.erledigt")));
      // Top to bottom: most important first, the done note last.
      const double ya = lage(item(f, "kachel_a")).top(), yb = lage(item(f, "kachel_b")).top(),
                   yc = lage(item(f, "kachel_c")).top();
      EXPECT_LT(ya, yb);
      EXPECT_LT(yb, yc);
      // The level's stripe is drawn in the level's own colour, which differs
      // between the levels.
      const QImage frame = bild(f, "liste_" + sprache);
      auto streifen = [&](const char* id) {
        QQuickItem* k = item(f, id);
        QQuickItem* s = finde(k, "prioStreifen");
        return frame.pixelColor(lage(s).center().toPoint());
      };
      EXPECT_NE(streifen("kachel_a"), streifen("kachel_b"));
      EXPECT_EQ(streifen("kachel_a"), QColor("#E5484D"));
      // A click opens the note in the editor beside the list.
      klicken(f, "kachel_a");
      QQuickItem* editor = item(f, "editor");
      ASSERT_TRUE(zu_sehen(editor));
      EXPECT_EQ(item(f, "titelFeld")->property("text").toString(), "Milch kaufen");
      EXPECT_EQ(item(f, "textFeld")->property("text").toString(), QString::fromUtf8("Milch kaufen – mehr dazu"));
      const QRectF liste = lage(item(f, "kachelListe"));
      if (sprache == "ar") EXPECT_LT(lage(editor).right(), liste.left() + 1);
      else EXPECT_GT(lage(editor).left(), liste.right() - 1);
      alles_uebersetzt(f);
      bild(f, "liste_editor_" + sprache);
    });
  }
}

TEST_F(NotizenSeite, ADeletedNotesToastOffersTheUndoAndClosesOnItsCross) {
  if (!testing::auf_x_server()) return;
  for (const QString& sprache : SPRACHEN) {
    auto b = bruecke();
    zeigen(*b, sprache, [&](QQuickWindow& f) {
      notizen(*b, {notiz("a", "Milch kaufen", 1, false), notiz("c", "Steuer abgeben", 2, true)});
      // The trash job's result, as the job worker hands it back.
      b->_fertig("loeschen", QVariantMap{{"ok", "korb-1"}, {"daten", "Zahnarzt anrufen"}});
      auffrischen(f);
      QQuickItem* toast = item(f, "toast");
      ASSERT_TRUE(zu_sehen(toast));
      EXPECT_EQ(item(f, "toastText")->property("text").toString(),
                Katalog(sprache).trv("nd.toast.im_korb", QVariantMap{{"titel", "Zahnarzt anrufen"}}));
      QQuickItem* knopf = item(f, "toastKnopf");
      ASSERT_TRUE(zu_sehen(knopf));
      EXPECT_EQ(knopf->property("text").toString(), satz(sprache, "nd.toast.rueckgaengig"));
      EXPECT_FALSE(zu_sehen(item(f, "korbZeile"))) << "the toast alone offers the undo";
      // The toast stands at the bottom, centred, clear of the list's tiles.
      const QRectF r = lage(toast);
      EXPECT_NEAR(r.center().x(), f.width() / 2.0, 1.0);
      EXPECT_GT(r.top(), lage(item(f, "kachel_a")).bottom());
      const QImage frame = bild(f, "toast_" + sprache);
      EXPECT_EQ(frame.pixelColor(QPoint(int(r.center().x()), int(r.top()) + 2)), QColor("#1C2030"));
      // Another toast takes the undo toast's place: the undo stays reachable.
      b->_dienst_meldung("hinweis", "Mikrofon gewechselt");
      auffrischen(f);
      EXPECT_EQ(item(f, "toastText")->property("text").toString(), "Mikrofon gewechselt");
      EXPECT_FALSE(zu_sehen(item(f, "toastKnopf")));
      EXPECT_TRUE(zu_sehen(item(f, "korbZeile")));
      klicken(f, "toastZu");
      EXPECT_FALSE(zu_sehen(item(f, "toast")));
      EXPECT_FALSE(zu_sehen(item(f, "korbZeile"))) << "the end of any toast forgets the undo";
      alles_uebersetzt(f);
    });
  }
}

TEST_F(NotizenSeite, ARecordingShowsItsLevelWaveAndRunningTime) {
  if (!testing::auf_x_server()) return;
  for (const QString& sprache : SPRACHEN) {
    auto b = bruecke();
    zeigen(*b, sprache, [&](QQuickWindow& f) {
      ASSERT_NE(dienst, nullptr);
      EXPECT_FALSE(zu_sehen(item(f, "aufnahmeLeiste")));
      b->_zustand_da("nimmt_auf");
      ASSERT_TRUE(b->_uhr_aktiv("pegel"));
      // Quiet first, then loud: the newest bars stand at the end.
      dienst->stand = 0.1;
      for (int i = 0; i < 40; ++i) b->_pegel_ablesen();
      dienst->stand = 0.9;
      for (int i = 0; i < 20; ++i) b->_pegel_ablesen();
      auffrischen(f);
      ASSERT_TRUE(zu_sehen(item(f, "aufnahmeLeiste")));
      EXPECT_EQ(item(f, "lauschText")->property("text").toString(), satz(sprache, "nd.lausch.hoert_zu"));
      EXPECT_EQ(item(f, "laufzeitText")->property("text").toString(), "0:00");
      QQuickItem* feld = item(f, "wellenFeld");
      std::vector<QQuickItem*> balken;
      std::function<void(QQuickItem*)> sammeln = [&](QQuickItem* i) {
        if (i->objectName() == "welle") balken.push_back(i);
        for (QQuickItem* k : i->childItems()) sammeln(k);
      };
      sammeln(feld);
      ASSERT_EQ(balken.size(), 96U);
      std::sort(balken.begin(), balken.end(), [](QQuickItem* a, QQuickItem* z) { return lage(a).left() < lage(z).left(); });
      // The bars run in time order left to right in either language, as a
      // recorder's trace does; the loud end is the newest.
      const double hoch = feld->height();
      EXPECT_NEAR(lage(balken.back()).height(), 0.9 * hoch, 1.5);
      EXPECT_NEAR(lage(balken[60]).height(), 0.1 * hoch, 1.5);
      EXPECT_LE(lage(balken.front()).height(), 2.0 + 1e-9);
      QQuickItem* pegel = item(f, "pegelLeiste");
      QQuickItem* fuellung = finde(pegel, "leisteFuellung");
      EXPECT_NEAR(fuellung->width(), 0.9 * pegel->width(), 1.0);
      const QImage frame = bild(f, "aufnahme_" + sprache);
      EXPECT_EQ(frame.pixelColor(lage(balken.back()).center().toPoint()), QColor("#E5484D"));
      // Evaluating: the bar stays, its buttons wait.
      b->_zustand_da("wertet_aus");
      auffrischen(f);
      EXPECT_TRUE(zu_sehen(item(f, "aufnahmeLeiste")));
      EXPECT_FALSE(item(f, "beendenKnopf")->isEnabled());
      EXPECT_FALSE(item(f, "diktierKnopf")->isEnabled());
      b->_zustand_da("lauscht");
      auffrischen(f);
      EXPECT_FALSE(zu_sehen(item(f, "aufnahmeLeiste")));
      EXPECT_EQ(item(f, "lauschText")->property("text").toString(), satz(sprache, "nd.lausch.lauscht"));
      alles_uebersetzt(f);
    });
  }
}

// The road of a new user: type a note, find it, raise it, change its text,
// delete it and take the deletion back, all by mouse and keyboard.
TEST_F(NotizenSeite, ANoteTypedOnThePageIsEditedDeletedAndRestored) {
  if (!testing::auf_x_server()) return;
  auto b = bruecke();
  zeigen(*b, "de", [&](QQuickWindow& f) {
    notizen(*b, {notiz("a", "Milch kaufen", 1, false)});
    QQuickItem* eingabe = item(f, "eingabe");
    klicken(f, "eingabe");
    for (const char z : std::string("Zahnarzt")) QTest::keyClick(&f, z);
    auffrischen(f);
    EXPECT_EQ(item(f, "kachelListe")->property("count").toInt(), 0) << "the typed words search the notes";
    EXPECT_EQ(item(f, "leerText")->property("text").toString(), satz("de", "nd.leer.suche"));
    QTest::keyClick(&f, Qt::Key_Return);
    auffrischen(f);
    EXPECT_EQ(eingabe->property("text").toString(), "");
    ASSERT_EQ(item(f, "kachelListe")->property("count").toInt(), 2);
    const std::string neu = dienst->liste.back().id;
    const QByteArray kachel = QByteArray("kachel_") + neu.c_str();
    ASSERT_NE(finde(f.contentItem(), QString::fromLatin1(kachel)), nullptr);

    // Priority 1 by its button on the tile.
    QQuickItem* k = finde(f.contentItem(), QString::fromLatin1(kachel));
    QQuickItem* eins = nullptr;
    std::function<void(QQuickItem*)> suchen = [&](QQuickItem* i) {
      if (!eins && i->property("text").toString() == "1" && i->inherits("QQuickAbstractButton")) eins = i;
      for (QQuickItem* c : i->childItems()) suchen(c);
    };
    suchen(k);
    ASSERT_NE(eins, nullptr);
    QTest::mouseClick(&f, Qt::LeftButton, Qt::NoModifier, lage(eins).center().toPoint());
    auffrischen(f);

    // The text in the editor, stored when the editor lets go of it.
    QTest::mouseClick(&f, Qt::LeftButton, Qt::NoModifier, lage(finde(f.contentItem(), QString::fromLatin1(kachel))).center().toPoint());
    auffrischen(f);
    ASSERT_TRUE(zu_sehen(item(f, "editor")));
    QQuickItem* text = item(f, "textFeld");
    text->forceActiveFocus();
    QTest::keyClick(&f, Qt::Key_End);
    for (const char z : std::string(" morgen")) QTest::keyClick(&f, z);
    EXPECT_TRUE(b->_uhr_aktiv("text")) << "the editor's keystrokes wait for a pause";
    eingabe->forceActiveFocus();
    auffrischen(f);

    // Deleted from its tile, back through the toast's button.
    QQuickItem* loeschen = finde(finde(f.contentItem(), QString::fromLatin1(kachel)), "loeschenKnopf");
    ASSERT_NE(loeschen, nullptr);
    QTest::mouseClick(&f, Qt::LeftButton, Qt::NoModifier, lage(loeschen).center().toPoint());
    auffrischen(f);
    EXPECT_EQ(item(f, "kachelListe")->property("count").toInt(), 1);
    EXPECT_FALSE(zu_sehen(item(f, "editor"))) << "the deleted note's editor closed";
    ASSERT_TRUE(zu_sehen(item(f, "toastKnopf")));
    EXPECT_EQ(item(f, "toastText")->property("text").toString(),
              Katalog("de").trv("nd.toast.im_korb", QVariantMap{{"titel", "Zahnarzt"}}));
    klicken(f, "toastKnopf");
    EXPECT_EQ(item(f, "kachelListe")->property("count").toInt(), 2);
    EXPECT_EQ(b->neuId().toStdString(), neu) << "the restored note is highlighted";
    const auto spur_jetzt = spur->alle();
    const std::vector<std::string> erwartet{"aufnehmen Zahnarzt", "prio " + neu + " 1", "text " + neu + " Zahnarzt morgen",
                                            "loeschen " + neu, "zurueck korb/" + neu};
    std::vector<std::string> gesehen;
    for (const auto& e : spur_jetzt) {
      if (e.rfind("zuhoeren", 0) != 0 && e != "einstellungen") gesehen.push_back(e);
    }
    EXPECT_EQ(gesehen, erwartet);
    bild(f, "wiederhergestellt_de");
  });
}

TEST_F(NotizenSeite, TheChosenTileTakesItsPriorityAndTheTrashByKeyboard) {
  if (!testing::auf_x_server()) return;
  auto b = bruecke();
  zeigen(*b, "de", [&](QQuickWindow& f) {
    notizen(*b, {notiz("a", "Milch kaufen", 1, false), notiz("b", "Zahnarzt anrufen", 3, false)});
    // Before a tile is chosen the keys do nothing.
    QTest::keyClick(&f, Qt::Key_2);
    klicken(f, "kachel_b");
    QTest::keyClick(&f, Qt::Key_2);
    QTest::keyClick(&f, Qt::Key_Delete);
    auffrischen(f);
    std::vector<std::string> gesehen;
    for (const auto& e : spur->alle()) {
      if (e.rfind("prio", 0) == 0 || e.rfind("loeschen", 0) == 0) gesehen.push_back(e);
    }
    EXPECT_EQ(gesehen, (std::vector<std::string>{"prio b 2", "loeschen b"}));
    EXPECT_EQ(item(f, "kachelListe")->property("count").toInt(), 1);
    EXPECT_FALSE(zu_sehen(item(f, "editor")));
  });
}

TEST_F(NotizenSeite, TheSettingsPanelShowsItsGroupsAndTheKeyFieldHidesWhatIsTyped) {
  if (!testing::auf_x_server()) return;
  for (const QString& sprache : SPRACHEN) {
    auto b = bruecke();
    zeigen(*b, sprache, [&](QQuickWindow& f) {
      klicken(f, "reiter_einstellungen");
      EXPECT_TRUE(zu_sehen(item(f, "einstellungenReiter")));
      EXPECT_FALSE(zu_sehen(item(f, "notizenReiter")));
      for (const char* teil : {"weckwortSchalter", "spracheWahl", "mikrofonKarte", "schluesselKarte", "pfadWaehlen_3"}) {
        EXPECT_TRUE(zu_sehen(item(f, teil))) << teil;
      }
      EXPECT_EQ(item(f, "spracheWahl")->property("currentText").toString(), satz(sprache, "nd.sprache.de"));
      // One zoom step up scales the page, not the window.
      const double vorher_hoch = lage(item(f, "notizenTitel")).height();
      klicken(f, "zoomPlus");
      ASSERT_GT(b->zoomProzent(), 100);
      EXPECT_NEAR(lage(item(f, "notizenTitel")).height(), vorher_hoch * b->zoomProzent() / 100.0, 0.5);
      EXPECT_LE(lage(item(f, "verbrauchZeile")).bottom(), f.height());
      klicken(f, "zoomMinus");
      EXPECT_EQ(b->zoomProzent(), 100);
      QQuickItem* feld = item(f, "schluesselFeld");
      EXPECT_EQ(feld->property("echoMode").toInt(), 2) << "a password field";
      feld->forceActiveFocus();
      for (const char z : std::string("gsk_geheim123")) QTest::keyClick(&f, z);
      EXPECT_FALSE(feld->property("displayText").toString().contains("geheim"));
      QStringList vorher;
      texte(f.contentItem(), vorher);
      bild(f, "einstellungen_" + sprache);
      QTest::keyClick(&f, Qt::Key_Return);
      EXPECT_EQ(feld->property("text").toString(), "") << "the key leaves the field once handed on";
      QStringList alle;
      texte(f.contentItem(), alle);
      for (const QString& t : alle) EXPECT_FALSE(t.contains("geheim")) << t.toStdString();
      // The microphones, each row inside its card, and the outputs after the system default.
      QQuickItem* mikros = item(f, "mikrofonKarte");
      for (const char* name : {"mikrofon_0", "mikrofon_1"}) {
        QQuickItem* z = item(f, name);
        ASSERT_TRUE(zu_sehen(z)) << name;
        EXPECT_TRUE(lage(mikros).contains(lage(z))) << name;
      }
      QStringList sichtbar;
      texte(mikros, sichtbar);
      EXPECT_TRUE(sichtbar.contains("Headset-Mikrofon"));
      EXPECT_EQ(item(f, "ausgabeWahl")->property("count").toInt(), 2);
      EXPECT_EQ(item(f, "ausgabeWahl")->property("currentText").toString(), satz(sprache, "nd.ausgabe.standard"));
      // The folder picker opens on the starting places.
      klicken(f, "pfadWaehlen_3");
      EXPECT_TRUE(zu_sehen(item(f, "ordnerWaehler")));
      EXPECT_EQ(item(f, "waehlerPfad")->property("text").toString(), satz(sprache, "nd.waehler.orte"));
      alles_uebersetzt(f);
    });
  }
}

// The path's point (px, py) of the 1000 × 100 box is drawn in the graph's blue.
bool strich_bei(const QImage& frame, QQuickItem* flaeche, double px, double py) {
  const QRectF r = lage(flaeche);
  const QPoint p(int(r.left() + r.width() * px / 1000.0), int(r.top() + r.height() * py / 100.0));
  for (int dx = -3; dx <= 3; ++dx) {
    for (int dy = -3; dy <= 3; ++dy) {
      const QColor c = frame.pixelColor(p + QPoint(dx, dy));
      if (c.blue() > 170 && c.red() < 90) return true;
    }
  }
  return false;
}

TEST_F(NotizenSeite, TheFolderPickerWalksIntoAFolderAndTakesIt) {
  if (!testing::auf_x_server()) return;
  auto b = bruecke();
  const fs::path oben = testing::fresh_directory("waehler");
  fs::create_directories(oben / "Notizen 2027");
  fs::create_directories(oben / ".versteckt");
  b->einstellung_setzen("ordner", QString::fromStdString(oben.string()));
  zeigen(*b, "de", [&](QQuickWindow& f) {
    klicken(f, "reiter_einstellungen");
    klicken(f, "pfadWaehlen_3");
    ASSERT_TRUE(zu_sehen(item(f, "ordnerWaehler")));
    EXPECT_EQ(item(f, "waehlerPfad")->property("text").toString(), QString::fromStdString(oben.string()));
    QQuickItem* liste = item(f, "waehlerListe");
    ASSERT_EQ(liste->property("count").toInt(), 1) << "hidden names stay out";
    auffrischen(f);
    QQuickItem* eintrag = nullptr;
    std::function<void(QQuickItem*)> suchen = [&](QQuickItem* i) {
      if (!eintrag && i->property("text").toString().endsWith("Notizen 2027") && i->inherits("QQuickAbstractButton")) eintrag = i;
      for (QQuickItem* k : i->childItems()) suchen(k);
    };
    suchen(liste);
    ASSERT_NE(eintrag, nullptr);
    QTest::mouseClick(&f, Qt::LeftButton, Qt::NoModifier, lage(eintrag).center().toPoint());
    auffrischen(f);
    const QString innen = QString::fromStdString((oben / "Notizen 2027").string());
    EXPECT_EQ(item(f, "waehlerPfad")->property("text").toString(), innen);
    EXPECT_TRUE(zu_sehen(item(f, "waehlerLeer"))) << "an empty folder says so";
    bild(f, "waehler_de");
    klicken(f, "waehlerNehmen");
    EXPECT_FALSE(zu_sehen(item(f, "ordnerWaehler")));
    EXPECT_EQ(b->ordnerRoh(), innen);
  });
}

TEST_F(NotizenSeite, TheUsageViewDrawsTheMetersGraphAndStopsReadingWhenThePageCloses) {
  if (!testing::auf_x_server()) return;
  for (const QString& sprache : SPRACHEN) {
    auto b = bruecke(nullptr, std::make_shared<Messer>());
    zeigen(*b, sprache, [&](QQuickWindow& f) {
      EXPECT_TRUE(b->_uhr_aktiv("verbrauch")) << "the open page counts as looking";
      EXPECT_EQ(item(f, "verbrauchZeile")->property("text").toString(), QString::fromUtf8("RAM 512 MB   CPU 12.5 %   GPU –"));
      klicken(f, "reiter_verbrauch");
      ASSERT_TRUE(zu_sehen(item(f, "verbrauchReiter")));
      QQuickItem* flaeche = item(f, "graphFlaeche");
      EXPECT_TRUE(zu_sehen(item(f, "graphForm")));
      EXPECT_FALSE(zu_sehen(item(f, "graphLeer")));
      QStringList alle;
      texte(f.contentItem(), alle);
      for (const char* t : {"2.0 GB", "12.5 %", "1 GB", "jetzt", "Quorvel", "300 MB"}) EXPECT_TRUE(alle.contains(t)) << t;
      EXPECT_TRUE(alle.contains(Katalog(sprache).trv("nd.verbrauch.kennzahlen", QVariantMap{{"mittel", "420 MB"},
                                                                                          {"spitze", "880 MB"}})));
      EXPECT_TRUE(alle.contains(Katalog(sprache).trv("nd.verbrauch.diktate", QVariantMap{{"n", 7}})));
      const QImage frame = bild(f, "verbrauch_" + sprache);
      // The path's corners, scaled into the drawn box; time runs left to
      // right in Arabic too.
      EXPECT_TRUE(strich_bei(frame, flaeche, 250, 60));
      EXPECT_TRUE(strich_bei(frame, flaeche, 500, 10));
      EXPECT_FALSE(strich_bei(frame, flaeche, 250, 10)) << "nothing drawn where the path does not go";
      // "now" stands under the path's newest end.
      for (QQuickItem* t : flaeche->childItems()) {
        const QString text = t->property("text").toString();
        if (text == "jetzt") {
          EXPECT_GT(lage(t).center().x(), lage(flaeche).center().x());
        } else if (text == "1 GB") {
          EXPECT_LT(lage(t).right(), lage(flaeche).left() + 1);
        }
      }
      alles_uebersetzt(f);
    });
    EXPECT_EQ(b->_sichtbar_zahl(), 0);
    EXPECT_FALSE(b->_uhr_aktiv("verbrauch"));
  }
}

// Two views at once, as the main window's page and the own window are: one
// view's tab changes never take back what the other reported.
TEST_F(NotizenSeite, TwoViewsCountTheirSettingsAndUsageEachForItself) {
  if (!testing::auf_x_server()) return;
  auto b = bruecke(nullptr, std::make_shared<Messer>());
  testhilfe::app();
  QQmlEngine engine;
  QList<QQmlError> warnungen;
  QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen += w; });
  Katalog katalog("de");
  engine.rootContext()->setContextProperty("Sprachnotizen", b.get());
  engine.rootContext()->setContextProperty("Backend", &katalog);
  QQmlComponent c(&engine);
  c.setData(R"(
import QtQuick
import QtQuick.Window
Window {
  width: 1400; height: 600; visible: true
  property alias zweiteDa: zweiteLader.active
  NotizenPage { objectName: "erste"; x: 0; width: 700; height: 600 }
  Loader { id: zweiteLader; x: 700; width: 700; height: 600; sourceComponent: NotizenPage { objectName: "zweite" } }
}
)",
            QUrl::fromLocalFile(QUELLE + "/qml/zwei_probe.qml"));
  std::unique_ptr<QObject> objekt(c.create());
  ASSERT_TRUE(objekt) << c.errorString().toStdString();
  auto* f = qobject_cast<QQuickWindow*>(objekt.get());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 20000));
  QQuickItem* erste = finde(f->contentItem(), "erste");
  QQuickItem* zweite = finde(f->contentItem(), "zweite");
  ASSERT_TRUE(erste && zweite);
  EXPECT_EQ(b->_sichtbar_zahl(), 2);
  erste->setProperty("reiter", "einstellungen");
  EXPECT_TRUE(b->_uhr_aktiv("geraete"));
  // The second view goes from its notes to its usage and back.
  zweite->setProperty("reiter", "verbrauch");
  zweite->setProperty("reiter", "notizen");
  EXPECT_TRUE(b->_uhr_aktiv("geraete")) << "the first view's settings still show";
  zweite->setProperty("reiter", "einstellungen");
  erste->setProperty("reiter", "notizen");
  EXPECT_TRUE(b->_uhr_aktiv("geraete"));
  // The second view closes with its settings open.
  objekt->setProperty("zweiteDa", false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(b->_uhr_aktiv("geraete"));
  EXPECT_EQ(b->_sichtbar_zahl(), 1);
  EXPECT_TRUE(b->_uhr_aktiv("verbrauch"));
  objekt.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(b->_sichtbar_zahl(), 0);
  EXPECT_FALSE(b->_uhr_aktiv("verbrauch"));
  for (const auto& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
}

// The shell rebuilds its engines and keeps the bridge: a view whose engine
// went first can no longer report itself gone, yet must not leave the
// meter sampling every second.
TEST_F(NotizenSeite, AViewOutlivedByTheBridgeButNotByItsEngineLeavesNoCountBehind) {
  if (!testing::auf_x_server()) return;
  auto b = bruecke(nullptr, std::make_shared<Messer>());
  testhilfe::app();
  auto engine = std::make_unique<QQmlEngine>();
  Katalog katalog("de");
  engine->rootContext()->setContextProperty("Sprachnotizen", b.get());
  engine->rootContext()->setContextProperty("Backend", &katalog);
  QQmlComponent c(engine.get());
  c.setData(R"(
import QtQuick
import QtQuick.Window
Window {
  width: 700; height: 600; visible: true
  NotizenPage { objectName: "eine"; anchors.fill: parent }
}
)",
            QUrl::fromLocalFile(QUELLE + "/qml/engine_probe.qml"));
  std::unique_ptr<QObject> objekt(c.create());
  ASSERT_TRUE(objekt) << c.errorString().toStdString();
  auto* f = qobject_cast<QQuickWindow*>(objekt.get());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 20000));
  ASSERT_EQ(b->_sichtbar_zahl(), 1);
  ASSERT_TRUE(b->_uhr_aktiv("verbrauch"));
  engine.reset();
  objekt.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(b->_sichtbar_zahl(), 0);
  EXPECT_FALSE(b->_uhr_aktiv("verbrauch"));
}

TEST_F(NotizenSeite, TheFallbackStoresMessageStandsInTheRedMessageLine) {
  if (!testing::auf_x_server()) return;
  for (const QString& sprache : SPRACHEN) {
    auto b = bruecke([](const std::optional<fs::path>&, Rueckrufe) -> std::shared_ptr<NotizDienst> {
      throw std::runtime_error("Notizdienst lässt sich nicht starten");
    });
    zeigen(*b, sprache, [&](QQuickWindow& f) {
      ASSERT_TRUE(b->_ist_notdienst());
      QQuickItem* zeile = item(f, "meldungsZeile");
      ASSERT_TRUE(zu_sehen(zeile));
      EXPECT_EQ(item(f, "meldungText")->property("text").toString(), QString::fromUtf8("Notizdienst lässt sich nicht starten"));
      const QImage frame = bild(f, "notdienst_" + sprache);
      const QRectF r = lage(zeile);
      EXPECT_EQ(frame.pixelColor(QPoint(int(r.left()) + 4, int(r.center().y()))), QColor("#3B1219"));
      // The message sits above the tabs, below the heading.
      EXPECT_LT(lage(item(f, "notizenTitel")).bottom(), r.top());
      EXPECT_LT(r.bottom(), lage(item(f, "reiter_notizen")).top());
      EXPECT_TRUE(zu_sehen(item(f, "leerText")));
      // The readiness lines the bridge tells by itself, each inside its card.
      QQuickItem* karte = item(f, "bereitschaft");
      ASSERT_TRUE(zu_sehen(karte));
      const auto zeilen = alle_namens(karte, "pruefZeile");
      ASSERT_EQ(zeilen.size(), static_cast<std::size_t>(b->pruefungen().size()));
      for (QQuickItem* z : zeilen) {
        EXPECT_TRUE(zu_sehen(z));
        EXPECT_TRUE(lage(karte).contains(lage(z))) << "a readiness line outside its card";
      }
    });
  }
}

// Why listening cannot be had comes from the service as a code: the page
// says it in the user's language, and a code it has no sentence for never
// shows as it came.
TEST_F(NotizenSeite, WhyListeningIsMissingIsSaidInTheUsersWordsNeverAsItsCode) {
  if (!testing::auf_x_server()) return;
  struct Fall {
    const char* grund;
    const char* key;  // none: the line stays hidden
  };
  const Fall faelle[] = {{"engine", "nd.pruef.erkennung_engine"}, {"modell", "nd.pruef.erkennung_modell"},
                         {"netz", nullptr}};
  for (const QString& sprache : SPRACHEN) {
    auto b = bruecke();
    zeigen(*b, sprache, [&](QQuickWindow& f) {
      notizen(*b, {notiz("a", "Milch kaufen", 1, false)});
      ASSERT_TRUE(b->bereit());
      for (const Fall& fall : faelle) {
        SCOPED_TRACE(std::string(fall.grund) + " " + sprache.toStdString());
        b->_lage_setzen(QVariantMap{{"ok", false}, {"grund", QString::fromLatin1(fall.grund)}});
        auffrischen(f);
        ASSERT_EQ(b->hoerenGrund(), QString::fromLatin1(fall.grund));
        QQuickItem* zeile = item(f, "hoerenGrund");
        ASSERT_NE(zeile, nullptr);
        EXPECT_EQ(zu_sehen(zeile), fall.key != nullptr);
        if (fall.key) {
          EXPECT_EQ(zeile->property("text").toString().toStdString(),
                    satz(sprache, QString::fromLatin1(fall.key)).toStdString());
        }
        QStringList alle;
        texte(f.contentItem(), alle);
        EXPECT_FALSE(alle.contains(QString::fromLatin1(fall.grund))) << "the code itself on the page";
      }
    });
  }
}

TEST_F(NotizenSeite, TheOwnWindowHoldsThePageBelowItsTitleBarWithoutAnOpenButton) {
  if (!testing::auf_x_server()) return;
  for (const QString& sprache : SPRACHEN) {
    auto b = bruecke();
    zeigen(
        *b, sprache,
        [&](QQuickWindow& f) {
          QQuickItem* seite = item(f, "ndSeite");
          ASSERT_TRUE(zu_sehen(seite));
          EXPECT_EQ(lage(seite).top(), 44.0);
          EXPECT_EQ(lage(seite).width(), f.width());
          EXPECT_FALSE(zu_sehen(item(f, "fensterKnopf")));
          EXPECT_TRUE(zu_sehen(item(f, "leerText")));
          // The caption's close button and title trade sides in Arabic.
          const QRectF zu = lage(item(f, "ndZu")), titel = lage(item(f, "ndTitel"));
          if (sprache == "ar") {
            EXPECT_EQ(zu.left(), 0.0);
            EXPECT_GT(titel.left(), f.width() / 2.0);
          } else {
            EXPECT_EQ(zu.right(), f.width());
            EXPECT_LT(titel.right(), f.width() / 2.0);
          }
          alles_uebersetzt(f);
          bild(f, "fenster_" + sprache);
          // Closing while nothing listens tells the bridge at once.
          b->fenster_oeffnen();
          QSignalSpy wunsch(b.get(), &SprachnotizenBruecke::fensterWunsch);
          klicken(f, "ndZu");
          ASSERT_EQ(wunsch.count(), 1);
          EXPECT_FALSE(wunsch.at(0).at(0).toBool());
          EXPECT_FALSE(b->fensterOffen());
          // While listening, the first close says first that listening goes on.
          b->zuhoeren_setzen(true);
          b->fenster_oeffnen();
          wunsch.clear();
          klicken(f, "ndZu");
          EXPECT_EQ(wunsch.count(), 0);
          ASSERT_TRUE(zu_sehen(item(f, "ndHinweis")));
          bild(f, "fenster_hinweis_" + sprache);
          const QRectF knopf = lage(item(f, "ndVerstanden")), hinweis = lage(item(f, "ndHinweis"));
          if (sprache == "ar") {
            EXPECT_GT(knopf.center().x(), hinweis.center().x()) << "the button where an Arabic reader ends";
          } else {
            EXPECT_LT(knopf.center().x(), hinweis.center().x());
          }
          klicken(f, "ndVerstanden");
          EXPECT_FALSE(zu_sehen(item(f, "ndHinweis")));
          ASSERT_EQ(wunsch.count(), 1);
          EXPECT_FALSE(b->schliessen_fragen()) << "the hint shows once";
        },
        "notizen/NdFenster.qml");
  }
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke

#include "seite_test.moc"
