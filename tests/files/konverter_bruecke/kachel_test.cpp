// The converter tile and the folder picker as a user sees them: a real
// window on the tests' X server, bound to a bridge whose queue the test
// scripts, in German and in mirrored Arabic. Every check reads the window;
// any QML warning fails.
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

#include "auf_x.h"
#include "bruecke_fixture.h"
#include "data_folders.h"
#include "files/konverter/fehler.h"
#include "files/konverter/ziele_verstehen.h"
#include "gui_app.h"
#include "konverter_korpus.h"
#include "test_files.h"

namespace quorvel::konverter_bruecke {
namespace {

namespace fs = std::filesystem;
using konverter::ausfuehrung::Auftrag;
using konverter::ausfuehrung::Ergebnis;

const QString QUELLE = QStringLiteral(QUORVEL_TEST_SOURCE_ROOT);
const QStringList SPRACHEN{"de", "ar"};

// The main bridge's translation side: one shipped catalogue, placeholders
// filled by name.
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
  // For the checks: Q_OBJECT's static tr(const char*) would take a literal.
  QString wort(const QString& key) const { return tr(key); }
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

QQuickItem* finde(QQuickItem* wurzel, const QString& name) {
  if (!wurzel) return nullptr;
  if (wurzel->objectName() == name) return wurzel;
  for (QQuickItem* k : wurzel->childItems()) {
    if (QQuickItem* t = finde(k, name)) return t;
  }
  return nullptr;
}

std::vector<QQuickItem*> alle_namens(QQuickItem* wurzel, const QString& name) {
  std::vector<QQuickItem*> aus;
  std::function<void(QQuickItem*)> gehen = [&](QQuickItem* i) {
    if (i->objectName() == name && i->isVisible()) aus.push_back(i);
    for (QQuickItem* k : i->childItems()) gehen(k);
  };
  gehen(wurzel);
  return aus;
}

bool zu_sehen(QQuickItem* i) { return i && i->isVisible() && i->width() > 0 && i->height() > 0 && i->opacity() > 0; }
QRectF lage(QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }
QString text(QQuickItem* i) { return i ? i->property("text").toString() : QString(); }

// The queue's conversion: a phase and half the progress, then it waits
// until the test opens the gate.
struct Tor {
  std::mutex m;
  std::condition_variable cv;
  bool offen = false;
  void oeffnen() {
    std::lock_guard l(m);
    offen = true;
    cv.notify_all();
  }
};

class KachelTest : public BrueckeTest {
 protected:
  void SetUp() override {
    // Quick needs a Gui application; in the child on the X server this
    // test makes the first one.
    if (testing::im_x_kind()) testing::gui_app();
    BrueckeTest::SetUp();
    dir = testing::fresh_directory("konverter_kachel");
    quelle = dir / "ton.wav";
    fs::copy_file(testing::korpus::ordner() / "ton.wav", quelle);
    Zugaenge z;
    z.umwandler = [this](const Auftrag& a, const konverter::ausfuehrung::Fortschritt& f,
                         const konverter::fehler::Abbruch& ab) {
      {
        std::lock_guard l(auftraege_m);
        auftraege.push_back(a);
      }
      if (f.phase) f.phase(konverter::texte::T("", "Probe"));
      if (f.wert) f.wert(0.5);
      {
        std::unique_lock l(tor.m);
        // A cancel sets its flag without a word: look again now and then.
        while (!tor.offen && !ab.gesetzt()) tor.cv.wait_for(l, std::chrono::milliseconds(5));
      }
      ab.pruefen();
      if (scheitert) throw std::runtime_error("kaputt");
      Ergebnis e;
      e.quelle = a.quelle;
      e.ausgabe = dir / ("aus_" + a.id + ".mp3");
      testing::write_file(e.ausgabe, "klein");
      e.groesse_vorher = 88244;
      e.groesse_nachher = 5;
      return e;
    };
    z.oeffner = [this](const std::string& p) { geoeffnet.push_back(p); };
    z.explorer = [](const std::string&) {};
    b = std::make_unique<KonverterBruecke>(nullptr, &cfg, std::move(z));
  }
  // Each language starts from an empty tile.
  void vergessen() {
    QVariantList ids;
    for (const QVariant& s : b->zustandAbholen()) ids << s.toMap()["auftragId"];
    b->zustandVergessen(ids);
    std::lock_guard l(tor.m);
    tor.offen = false;
  }
  void TearDown() override {
    tor.oeffnen();
    b.reset();
    BrueckeTest::TearDown();
  }

  // Shows `qml` (a window over the files of qml/) bound to the bridge in
  // `sprache`, runs `pruefen`, then fails on every QML warning.
  void zeigen(const QString& sprache, const char* qml, const std::function<void(QQuickWindow&, Katalog&)>& pruefen) {
    QQmlEngine engine;
    QList<QQmlError> warnungen;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen += w; });
    Katalog katalog(sprache);
    engine.rootContext()->setContextProperty("Konverter", b.get());
    engine.rootContext()->setContextProperty("Backend", &katalog);
    engine.rootContext()->setContextProperty("wahlAnfang", QString::fromStdString(anfang.string()));
    QQmlComponent c(&engine);
    c.setData(qml, QUrl::fromLocalFile(QUELLE + "/qml/konverter_probe.qml"));
    std::unique_ptr<QObject> objekt(c.create());
    ASSERT_TRUE(objekt) << c.errorString().toStdString();
    auto* fenster = qobject_cast<QQuickWindow*>(objekt.get());
    ASSERT_NE(fenster, nullptr);
    fenster->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fenster, 20000));
    auffrischen(*fenster);
    pruefen(*fenster, katalog);
    objekt.reset();
    QCoreApplication::processEvents();
    for (const auto& w : warnungen) ADD_FAILURE() << sprache.toStdString() << ": " << w.toString().toStdString();
  }

  QQuickItem* item(QQuickWindow& f, const char* name) {
    QQuickItem* i = finde(f.contentItem(), QString::fromLatin1(name));
    EXPECT_NE(i, nullptr) << name;
    return i;
  }
  void klicken(QQuickWindow& f, QQuickItem* i) {
    ASSERT_TRUE(zu_sehen(i));
    QTest::mouseClick(&f, Qt::LeftButton, Qt::NoModifier, lage(i).center().toPoint());
    auffrischen(f);
  }
  // Layouts place their items when a frame is drawn; grabbing draws one now.
  void auffrischen(QQuickWindow& f) {
    QCoreApplication::processEvents();
    (void)f.grabWindow();
  }
  bool warten(QQuickWindow& f, const std::function<bool()>& fertig) {
    return QTest::qWaitFor([&] {
      auffrischen(f);
      return fertig();
    }, 20000);
  }
  // The frame as drawn; kept for a look when QUORVEL_SEITEN_BILDER names a folder.
  void bild(QQuickWindow& f, const QString& name) {
    auffrischen(f);
    const QImage b = f.grabWindow();
    EXPECT_FALSE(b.isNull());
    if (const char* ordner = std::getenv("QUORVEL_SEITEN_BILDER")) b.save(QString::fromLocal8Bit(ordner) + "/" + name + ".png");
  }
  // The job id of the tile's first card, as its drop answered.
  QString erste_id(QQuickWindow& f) {
    QVariant v = item(f, "konverterKachel")->property("karten");
    if (v.canConvert<QJSValue>()) v = v.value<QJSValue>().toVariant();
    const QVariantList karten = v.toList();
    return karten.isEmpty() ? QString() : karten[0].toMap()["datei"].toMap()["auftragId"].toString();
  }

  // No text the window shows is a catalogue key that found no sentence.
  void alles_uebersetzt(QQuickWindow& f) {
    const QRegularExpression roh(R"(^(konv|tonwerk)\.[A-Za-z0-9_.]+$)");
    std::function<void(QQuickItem*)> gehen = [&](QQuickItem* i) {
      if (!i->isVisible()) return;
      const QString t = text(i);
      EXPECT_FALSE(roh.match(t).hasMatch()) << t.toStdString();
      for (QQuickItem* k : i->childItems()) gehen(k);
    };
    gehen(f.contentItem());
  }
  // Drags `urls` over the tile and lets go, as a file manager does.
  void fallen_lassen(QQuickWindow& f, const QList<QUrl>& urls) {
    QMimeData daten;
    daten.setUrls(urls);
    const QPoint p = lage(item(f, "konverterKachel")).center().toPoint();
    QDragEnterEvent rein(p, Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f, &rein);
    QDragMoveEvent drueber(p, Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f, &drueber);
    QDropEvent los(p, Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f, &los);
    auffrischen(f);
  }

  static constexpr const char* KACHEL = R"(
import QtQuick
import QtQuick.Window
Window {
  width: 620; height: 520; visible: true; color: "#0A0B10"
  KonverterKachel { x: 20; y: 20; width: parent.width - 40 }
}
)";
  // Room for three cards.
  static constexpr const char* HOCH = R"(
import QtQuick
import QtQuick.Window
Window {
  width: 620; height: 900; visible: true; color: "#0A0B10"
  KonverterKachel { x: 20; y: 20; width: parent.width - 40 }
}
)";
  static constexpr const char* WAHL = R"(
import QtQuick
import QtQuick.Window
Window {
  id: w
  property string genommen: ""
  objectName: "wahlFenster"
  width: 720; height: 460; visible: true; color: "#0A0B10"
  KonverterOrdnerWahl { anchors.fill: parent; anchors.margins: 20; anfang: wahlAnfang; onGewaehlt: (p) => w.genommen = p }
}
)";

  // The jobs the queue was handed, as it got them.
  std::vector<Auftrag> auftraege_kopie() {
    std::lock_guard l(auftraege_m);
    return auftraege;
  }
  // The visible button of `name` whose text is `wort`.
  QQuickItem* knopf_mit(QQuickWindow& f, const QString& name, const QString& wort) {
    for (QQuickItem* i : alle_namens(f.contentItem(), name)) {
      if (text(i) == wort) return i;
    }
    ADD_FAILURE() << name.toStdString() << " " << wort.toStdString();
    return nullptr;
  }

  Tor tor;
  std::mutex auftraege_m;
  std::vector<Auftrag> auftraege;
  std::atomic<bool> scheitert{false};
  fs::path dir, quelle, anfang;
  std::vector<std::string> geoeffnet;
  std::unique_ptr<KonverterBruecke> b;
};

// Empty, then a dropped file with its targets, the running job with its
// progress, and the finished job with its sizes and a way to the new file.
TEST_F(KachelTest, AbgelegteDateiZeigtZieleLaufUndErgebnis) {
  if (!testing::auf_x_server()) return;
  for (const QString& sprache : SPRACHEN) {
    vergessen();
    zeigen(sprache, KACHEL, [&](QQuickWindow& f, Katalog& k) {
      ASSERT_TRUE(zu_sehen(item(f, "ablageHinweis")));
      EXPECT_EQ(text(item(f, "ablageHinweis")), k.wort("konv.kachel.hinweis"));
      EXPECT_EQ(text(item(f, "kachelTitel")), k.wort("konv.kachel.titel"));
      EXPECT_TRUE(alle_namens(f.contentItem(), "karte").empty());
      // Arabic mirrors the heading row: the dialog's button stands left of the title.
      const QRectF titel = lage(item(f, "kachelTitel")), knopf = lage(item(f, "waehlenKnopf"));
      if (sprache == "ar") {
        EXPECT_LT(knopf.center().x(), titel.center().x());
      } else {
        EXPECT_GT(knopf.center().x(), titel.center().x());
      }
      bild(f, "kachel_leer_" + sprache);
      alles_uebersetzt(f);

      fallen_lassen(f, {QUrl::fromLocalFile(QString::fromStdString(quelle.string()))});
      ASSERT_EQ(alle_namens(f.contentItem(), "karte").size(), 1u);
      EXPECT_FALSE(zu_sehen(item(f, "ablageHinweis")));
      EXPECT_EQ(text(item(f, "kartenName")), "ton.wav");
      // One button per target the bridge offers for the file, each in the
      // catalogue's words.
      const QVariantList ziele = b->ablegen({QString::fromStdString(quelle.string())})[0].toMap()["ziele"].toList();
      ASSERT_FALSE(ziele.isEmpty());
      const auto knoepfe = alle_namens(f.contentItem(), "zielKnopf");
      ASSERT_EQ(knoepfe.size(), static_cast<size_t>(ziele.size()));
      QQuickItem* mp3 = nullptr;
      for (size_t i = 0; i < knoepfe.size(); ++i) {
        const QVariantMap z = ziele[static_cast<int>(i)].toMap();
        const QString key = z["nameT"].toMap()["k"].toString();
        const QString wort = key.isEmpty() ? key : k.wort(key);
        EXPECT_EQ(text(knoepfe[i]), wort.isEmpty() || wort == key ? z["name"].toString() : wort);
        if (z["id"] == "mp3") mp3 = knoepfe[i];
      }
      ASSERT_NE(mp3, nullptr);
      // The pointer over a target shows its rule-of-thumb size and duration.
      EXPECT_FALSE(zu_sehen(item(f, "schaetzungText")));
      QTest::mouseMove(&f, lage(mp3).center().toPoint());
      ASSERT_TRUE(warten(f, [&] { return zu_sehen(item(f, "schaetzungText")); }));
      const QVariantMap vorab = b->schaetzen(erste_id(f), "mp3", "ausgewogen", 0);
      const QString wert = vorab["groesseWert"].toString();
      ASSERT_FALSE(wert.isEmpty());
      const QString groesse = k.trv(vorab["art"] == "etwa" ? "konv.kachel.etwa" : "konv.kachel.ca",
                                    QVariantMap{{"wert", sprache == "ar" ? QString::fromUtf8("\u2066") + wert + QString::fromUtf8("\u2069") : wert}});
      EXPECT_TRUE(text(item(f, "schaetzungText")).startsWith(groesse + QString::fromUtf8(" · "))) << text(item(f, "schaetzungText")).toStdString();
      EXPECT_FALSE(groesse.contains("konv."));
      bild(f, "kachel_abgelegt_" + sprache);
      alles_uebersetzt(f);

      // Chosen, the target shows its three levels with their sizes, the
      // tile's level marked, and the measured size replaces the rule of thumb.
      QSignalSpy gemessen(b.get(), &KonverterBruecke::schaetzungGemessen);
      // Each choice builds the card anew: its buttons are found again by their words.
      const QString mp3_wort = text(mp3);
      klicken(f, mp3);
      mp3 = knopf_mit(f, "zielKnopf", mp3_wort);
      ASSERT_NE(mp3, nullptr);
      EXPECT_TRUE(mp3->property("highlighted").toBool());
      EXPECT_FALSE(zu_sehen(item(f, "fortschrittBalken"))) << "choosing a target starts nothing";
      const QVariantMap stufen = b->schaetzungStufen(erste_id(f), "mp3");
      ASSERT_EQ(stufen.size(), 3);
      const auto stufen_knoepfe = alle_namens(f.contentItem(), "stufeKnopf");
      ASSERT_EQ(stufen_knoepfe.size(), 3u);
      const char* stufen_namen[] = {"beste", "ausgewogen", "klein"};
      for (int i = 0; i < 3; ++i) {
        const QVariantMap s = stufen[stufen_namen[i]].toMap();
        const QString w = sprache == "ar" ? QString::fromUtf8("\u2066") + s["groesseWert"].toString() + QString::fromUtf8("\u2069")
                                          : s["groesseWert"].toString();
        EXPECT_EQ(text(stufen_knoepfe[static_cast<size_t>(i)]),
                  k.wort(QString("konv.kachel.stufe.") + stufen_namen[i]) + QString::fromUtf8(" · ") +
                      k.trv(s["art"] == "etwa" ? "konv.kachel.etwa" : "konv.kachel.ca", QVariantMap{{"wert", w}}));
        EXPECT_EQ(stufen_knoepfe[static_cast<size_t>(i)]->property("highlighted").toBool(), i == 1) << i;
      }
      ASSERT_TRUE(gemessen.count() > 0 || gemessen.wait(20000));
      QTest::mouseMove(&f, lage(item(f, "kachelTitel")).center().toPoint());
      ASSERT_TRUE(warten(f, [&] { return !zu_sehen(item(f, "misstText")); }));
      const QVariantMap messung = gemessen.back()[1].toMap();
      ASSERT_FALSE(messung["groesseWert"].toString().isEmpty());
      const QString gemessen_wert = sprache == "ar" ? QString::fromUtf8("\u2066") + messung["groesseWert"].toString() + QString::fromUtf8("\u2069")
                                                    : messung["groesseWert"].toString();
      EXPECT_TRUE(text(item(f, "schaetzungText")).startsWith(k.trv(messung["art"] == "etwa" ? "konv.kachel.etwa" : "konv.kachel.ca",
                                                                   QVariantMap{{"wert", gemessen_wert}})))
          << text(item(f, "schaetzungText")).toStdString();
      // Another level asks again, and the job takes the level chosen.
      klicken(f, stufen_knoepfe[2]);
      EXPECT_TRUE(alle_namens(f.contentItem(), "stufeKnopf")[2]->property("highlighted").toBool());
      bild(f, "kachel_gewaehlt_" + sprache);
      alles_uebersetzt(f);
      klicken(f, item(f, "startenKnopf"));
      ASSERT_TRUE(warten(f, [&] { return item(f, "fortschrittBalken")->property("value").toDouble() == 0.5; }));
      ASSERT_FALSE(auftraege_kopie().empty());
      EXPECT_EQ(auftraege_kopie().back().optionen.qualitaet, konverter::ziele::Qualitaet::KLEINSTE);
      EXPECT_TRUE(zu_sehen(item(f, "fortschrittBalken")));
      EXPECT_EQ(text(item(f, "fortschrittText")), "50 %");
      EXPECT_EQ(text(item(f, "phaseText")), "Probe");
      EXPECT_TRUE(zu_sehen(item(f, "abbrechenKnopf")));
      EXPECT_FALSE(zu_sehen(item(f, "zielListe")));
      EXPECT_FALSE(zu_sehen(item(f, "entfernenKnopf")));
      bild(f, "kachel_laeuft_" + sprache);
      alles_uebersetzt(f);

      tor.oeffnen();
      ASSERT_TRUE(warten(f, [&] { return zu_sehen(item(f, "fertigText")); }));
      // Mirrored, each size stays one piece: "88 KB", never "KB … 88".
      const QString vorher = sprache == "ar" ? QString::fromUtf8("\u2066" "88 KB" "\u2069") : QString("88 KB");
      const QString nachher = sprache == "ar" ? QString::fromUtf8("\u2066" "5 B" "\u2069") : QString("5 B");
      EXPECT_EQ(text(item(f, "fertigText")), k.trv("konv.kachel.fertig", QVariantMap{{"vorher", vorher}, {"nachher", nachher}}));
      EXPECT_FALSE(zu_sehen(item(f, "fortschrittBalken")));
      geoeffnet.clear();
      klicken(f, item(f, "oeffnenKnopf"));
      ASSERT_EQ(geoeffnet.size(), 1u);
      EXPECT_EQ(fs::path(geoeffnet[0]).parent_path(), dir);
      bild(f, "kachel_fertig_" + sprache);
      alles_uebersetzt(f);

      // Discarded, the new file goes and nothing leads to it any more; the source stays.
      const fs::path neu = geoeffnet[0];
      ASSERT_TRUE(fs::exists(neu));
      klicken(f, item(f, "verwerfenKnopf"));
      ASSERT_TRUE(zu_sehen(item(f, "verworfenText")));
      EXPECT_EQ(text(item(f, "verworfenText")), k.wort("konv.kachel.verworfen"));
      EXPECT_FALSE(fs::exists(neu));
      EXPECT_TRUE(fs::exists(quelle));
      EXPECT_FALSE(zu_sehen(item(f, "oeffnenKnopf")));
      EXPECT_FALSE(zu_sehen(item(f, "verwerfenKnopf")));
      bild(f, "kachel_verworfen_" + sprache);
      alles_uebersetzt(f);
    });
  }
}

// What is no usable file gets its card with the bridge's sentence and no
// targets; a tile built anew shows the job still running.
TEST_F(KachelTest, UnbrauchbaresUndNeuGebauteKachel) {
  if (!testing::auf_x_server()) return;
  for (const QString& sprache : SPRACHEN) {
    vergessen();
    zeigen(sprache, KACHEL, [&](QQuickWindow& f, Katalog& k) {
      const QString fehlt = QString::fromStdString((dir / "weg.mp4").string());
      fallen_lassen(f, {QUrl("https://example.org/film.mp4"), QUrl::fromLocalFile(fehlt)});
      const auto karten = alle_namens(f.contentItem(), "karte");
      ASSERT_EQ(karten.size(), 2u);
      const QVariantList antworten = b->ablegen({QUrl("https://example.org/film.mp4"), QUrl::fromLocalFile(fehlt)});
      const auto meldungen = alle_namens(f.contentItem(), "kartenMeldung");
      ASSERT_EQ(meldungen.size(), 2u);
      for (int i = 0; i < 2; ++i) {
        const QString key = antworten[i].toMap()["meldungT"].toMap()["k"].toString();
        ASSERT_FALSE(key.isEmpty());
        EXPECT_EQ(text(meldungen[static_cast<size_t>(i)]), k.wort(key));
        EXPECT_NE(text(meldungen[static_cast<size_t>(i)]), key) << "no sentence for " << key.toStdString();
      }
      EXPECT_TRUE(alle_namens(f.contentItem(), "zielKnopf").empty());
      EXPECT_TRUE(alle_namens(f.contentItem(), "kartenGroesse").empty()) << "no size for what is no file";
      bild(f, "kachel_fehler_" + sprache);
      alles_uebersetzt(f);
    });
  }
  // A job that runs while the tile is rebuilt comes back with its progress.
  const QString id = b->ablegen({QString::fromStdString(quelle.string())})[0].toMap()["auftragId"].toString();
  QSignalSpy fortschritt(b.get(), &KonverterBruecke::fortschritt);
  ASSERT_TRUE(b->starten(id, "mp3", "ausgewogen", 0));
  ASSERT_TRUE(fortschritt.wait(20000));
  zeigen("de", KACHEL, [&](QQuickWindow& f, Katalog&) {
    ASSERT_EQ(alle_namens(f.contentItem(), "karte").size(), 1u);
    EXPECT_EQ(text(item(f, "kartenName")), "ton.wav");
    EXPECT_EQ(item(f, "fortschrittBalken")->property("value").toDouble(), 0.5);
    // Cancelled, the card has nothing left to offer: it goes.
    klicken(f, item(f, "abbrechenKnopf"));
    ASSERT_TRUE(warten(f, [&] { return alle_namens(f.contentItem(), "karte").empty(); }));
    EXPECT_TRUE(zu_sehen(item(f, "ablageHinweis")));
  });
}

// A job that fails shows the converter's sentence; removing the card
// lets the bridge forget it too.
TEST_F(KachelTest, FehlgeschlagenerAuftragZeigtSeinenSatzUndGehtMitDerKarte) {
  if (!testing::auf_x_server()) return;
  scheitert = true;
  for (const QString& sprache : SPRACHEN) {
    vergessen();
    tor.oeffnen();
    zeigen(sprache, KACHEL, [&](QQuickWindow& f, Katalog& k) {
      fallen_lassen(f, {QUrl::fromLocalFile(QString::fromStdString(quelle.string()))});
      QQuickItem* mp3 = nullptr;
      for (QQuickItem* i : alle_namens(f.contentItem(), "zielKnopf")) {
        if (text(i) == "MP3") mp3 = i;
      }
      ASSERT_NE(mp3, nullptr);
      klicken(f, mp3);
      klicken(f, item(f, "startenKnopf"));
      ASSERT_TRUE(warten(f, [&] { return zu_sehen(item(f, "fehlerText")); }));
      EXPECT_EQ(text(item(f, "fehlerText")), k.wort("konv.m.unbekannt"));
      EXPECT_FALSE(zu_sehen(item(f, "fortschrittBalken")));
      EXPECT_FALSE(zu_sehen(item(f, "oeffnenKnopf")));
      bild(f, "kachel_auftragfehler_" + sprache);
      alles_uebersetzt(f);
      EXPECT_EQ(b->zustandAbholen().size(), 1);
      klicken(f, item(f, "entfernenKnopf"));
      EXPECT_TRUE(alle_namens(f.contentItem(), "karte").empty());
      EXPECT_TRUE(b->zustandAbholen().isEmpty());
    });
  }
}

// The rule's two fields: the kind sets which targets the second offers, a
// choice there is stored, and a file of another kind is asked about.
TEST_F(KachelTest, RegelWahlSpeichertUndFragtBeiFremderArt) {
  if (!testing::auf_x_server()) return;
  for (const QString& sprache : SPRACHEN) {
    vergessen();
    ASSERT_TRUE(b->regelSetzen("", "", "ausgewogen"));
    zeigen(sprache, KACHEL, [&](QQuickWindow& f, Katalog& k) {
      QQuickItem* art = item(f, "artWahl");
      QQuickItem* ziel = item(f, "zielWahl");
      EXPECT_EQ(art->property("count").toInt(), 5);
      EXPECT_EQ(art->property("currentText").toString(), k.wort("konv.regel.art.alle"));
      EXPECT_EQ(ziel->property("currentText").toString(), k.wort("konv.regel.ziel.fragen"));
      QMetaObject::invokeMethod(art, "activated", Q_ARG(int, 2));
      auffrischen(f);
      EXPECT_EQ(b->eingangsart(), "bild");
      EXPECT_EQ(b->voreinstellung(), "");
      // Asking, then JPG, PNG, WebP and PDF.
      ASSERT_EQ(ziel->property("count").toInt(), 5);
      QMetaObject::invokeMethod(ziel, "activated", Q_ARG(int, 1));
      auffrischen(f);
      EXPECT_EQ(b->voreinstellung(), "jpg");
      EXPECT_EQ(ziel->property("currentIndex").toInt(), 1);
      EXPECT_EQ(ziel->property("currentText").toString(), "JPG (" + k.wort("konv.regel.zusatz.kleiner") + ")");
      EXPECT_EQ(cfg.get("konverter/voreinstellung", nullptr), "jpg");

      fallen_lassen(f, {QUrl::fromLocalFile(QString::fromStdString(quelle.string()))});
      const QVariantMap antwort = b->ablegen({QString::fromStdString(quelle.string())})[0].toMap();
      const QVariantMap m = antwort["meldungT"].toMap();
      ASSERT_FALSE(m["k"].toString().isEmpty());
      // The kinds inside the sentence are sentences of their own, in the same language.
      QVariantMap p = m["p"].toMap();
      ASSERT_TRUE(p["soll"].toString().startsWith("@")) << p["soll"].toString().toStdString();
      for (auto it = p.begin(); it != p.end(); ++it) it.value() = k.wort(it.value().toString().mid(1));
      EXPECT_EQ(text(item(f, "kartenMeldung")), k.trv(m["k"].toString(), p));
      EXPECT_FALSE(text(item(f, "kartenMeldung")).contains("konv.typ"));
      EXPECT_FALSE(alle_namens(f.contentItem(), "zielKnopf").empty());
      bild(f, "kachel_regel_" + sprache);
      alles_uebersetzt(f);
    });
  }
}

// Two voice messages become one conversation, written down in the order
// they were recorded; a target with options starts with the values the
// card collected.
TEST_F(KachelTest, GespraechAusSprachnachrichtenUndZielMitOptionen) {
  if (!testing::auf_x_server()) return;
  nachbarn().abschrift_ziele = [] { return std::vector<std::string>{"v_text"}; };
  nachbarn().abschrift_sortiere = [](std::vector<fs::path> p) {
    std::sort(p.begin(), p.end());
    return p;
  };
  konverter::ziele_verstehen::registriere({.id = "v_text",
                                           .name = konverter::texte::T("Text"),
                                           .endung = ".txt",
                                           .typen = {konverter::erkennung::Typ::AUDIO},
                                           .ausfuehren = {},
                                           .pruefe = {},
                                           .ordnung = 10,
                                           .hinweis = {}});
  const fs::path spaeter = dir / "PTT-20240102-WA0002.opus", frueher = dir / "PTT-20240101-WA0001.opus";
  for (const auto& p : {spaeter, frueher}) fs::copy_file(quelle, p);
  for (const QString& sprache : SPRACHEN) {
    vergessen();
    zeigen(sprache, HOCH, [&](QQuickWindow& f, Katalog& k) {
      // One file alone is no conversation.
      fallen_lassen(f, {QUrl::fromLocalFile(QString::fromStdString(spaeter.string()))});
      EXPECT_FALSE(zu_sehen(item(f, "verlaufZeile")));
      fallen_lassen(f, {QUrl::fromLocalFile(QString::fromStdString(frueher.string()))});
      ASSERT_TRUE(zu_sehen(item(f, "verlaufZeile")));
      EXPECT_EQ(text(item(f, "verlaufText")), k.trv("konv.kachel.gespraech", QVariantMap{{"n", 2}}));
      bild(f, "kachel_gespraech_" + sprache);
      alles_uebersetzt(f);
      const auto vorher = auftraege_kopie().size();
      klicken(f, knopf_mit(f, "verlaufKnopf", "Text"));
      ASSERT_TRUE(warten(f, [&] { return auftraege_kopie().size() > vorher; }));
      const Auftrag a = auftraege_kopie().back();
      EXPECT_EQ(a.ziel_id, "v_text");
      EXPECT_EQ(a.quellen, (std::vector<fs::path>{frueher, spaeter}));
      EXPECT_EQ(a.extra.value("verlauf", false), true);
      // The two single cards stay as they were; the conversation has its own.
      const auto karten = alle_namens(f.contentItem(), "karte");
      ASSERT_EQ(karten.size(), 3u);
      const auto namen = alle_namens(f.contentItem(), "kartenName");
      EXPECT_EQ(text(namen[2]), k.trv("konv.kachel.gespraechName", QVariantMap{{"n", 2}}));
      ASSERT_TRUE(warten(f, [&] { return alle_namens(f.contentItem(), "fortschrittBalken").size() == 1; }));
      EXPECT_EQ(alle_namens(f.contentItem(), "zielListe").size(), 2u);
      alles_uebersetzt(f);
      tor.oeffnen();
      ASSERT_TRUE(warten(f, [&] { return !alle_namens(f.contentItem(), "fertigText").empty(); }));
    });
  }
  konverter::ziele_verstehen::entferne("v_text");
  // The clean-up's three numbers: a value out of range keeps the default,
  // a typed one goes to the job, the third keeps its default.
  vergessen();
  zeigen("de", HOCH, [&](QQuickWindow& f, Katalog&) {
    {
      std::lock_guard l(tor.m);
      tor.offen = true;
    }
    fallen_lassen(f, {QUrl::fromLocalFile(QString::fromStdString(quelle.string()))});
    QQuickItem* aufraeumen = nullptr;
    const QVariantList ziele = b->ablegen({QString::fromStdString(quelle.string())})[0].toMap()["ziele"].toList();
    for (const QVariant& z : ziele) {
      if (z.toMap()["id"] == "aufraeumen") {
        aufraeumen = knopf_mit(f, "zielKnopf", Katalog("de").wort(z.toMap()["nameT"].toMap()["k"].toString()));
      }
    }
    ASSERT_NE(aufraeumen, nullptr);
    ASSERT_TRUE(aufraeumen->isEnabled());
    klicken(f, aufraeumen);
    const auto felder = alle_namens(f.contentItem(), "optionFeld");
    ASSERT_EQ(felder.size(), 3u);
    EXPECT_EQ(text(alle_namens(f.contentItem(), "optionName")[0]), "Rauschen mindern");
    EXPECT_EQ(text(felder[0]), "0.6");
    const auto eingeben = [&](QQuickItem* feld, const char* wert) {
      klicken(f, feld);
      QTest::keySequence(&f, QKeySequence::SelectAll);
      for (const char* c = wert; *c; ++c) QTest::keyClick(&f, *c);
      QTest::keyClick(&f, Qt::Key_Return);
      auffrischen(f);
    };
    eingeben(felder[0], "0,25");
    eingeben(alle_namens(f.contentItem(), "optionFeld")[1], "9");
    EXPECT_EQ(text(alle_namens(f.contentItem(), "optionFeld")[1]), "-16");
    const auto vorher = auftraege_kopie().size();
    klicken(f, item(f, "startenKnopf"));
    ASSERT_TRUE(warten(f, [&] { return auftraege_kopie().size() > vorher; }));
    const Auftrag a = auftraege_kopie().back();
    EXPECT_EQ(a.ziel_id, "aufraeumen");
    EXPECT_DOUBLE_EQ(a.extra.value("rauschen", 0.0), 0.25);
    EXPECT_DOUBLE_EQ(a.extra.value("lautheit_lufs", 0.0), -16.0);
    EXPECT_DOUBLE_EQ(a.extra.value("spitzen_dbtp", 0.0), -1.5);
    bild(f, "kachel_optionen_de");
  });
}

// The picker opens its folder, lists folders first, walks into a subfolder
// by click and hands the folder taken back; a missing folder says so.
TEST_F(KachelTest, OrdnerWahlListetUndGehtInUnterordner) {
  if (!testing::auf_x_server()) return;
  // A home of this test's own, whose desktop the places offer.
  const fs::path heim = testing::fresh_directory("konverter_heim");
  fs::create_directories(heim / "Desktop");
  const testing::ScopedEnv home("HOME", heim.string());
  const testing::ScopedEnv xdg("XDG_CONFIG_HOME", (heim / ".config").string());
  for (const QString& sprache : SPRACHEN) {
    anfang = testing::fresh_directory("konverter_wahl");
    testing::write_file(anfang / "lied.mp3", "ton");
    testing::write_file(anfang / "notiz.txt", "text");
    fs::create_directory(anfang / "Urlaub");
    testing::write_file(anfang / "Urlaub" / "strand.mp4", "film");
    zeigen(sprache, WAHL, [&](QQuickWindow& f, Katalog& k) {
      const auto namen = [&] {
        QStringList aus;
        for (QQuickItem* i : alle_namens(f.contentItem(), "eintragName")) aus << text(i);
        return aus;
      };
      ASSERT_TRUE(warten(f, [&] { return namen().size() == 3; })) << namen().join("|").toStdString();
      EXPECT_EQ(namen(), (QStringList{"▸ Urlaub", "lied.mp3", "notiz.txt"}));
      // The places: the known folders in the catalogue's words.
      const auto orte = alle_namens(f.contentItem(), "ortName");
      ASSERT_FALSE(orte.empty());
      EXPECT_EQ(text(orte[0]), k.wort("konv.ort.desktop"));
      EXPECT_FALSE(zu_sehen(item(f, "ordnerFehler")));
      EXPECT_FALSE(zu_sehen(item(f, "ordnerLeer")));
      bild(f, "wahl_liste_" + sprache);
      alles_uebersetzt(f);

      // The desktop place opens the (empty) desktop, and back.
      klicken(f, alle_namens(f.contentItem(), "ortEintrag")[0]);
      ASSERT_TRUE(warten(f, [&] { return zu_sehen(item(f, "ordnerLeer")); }));
      EXPECT_EQ(text(item(f, "ordnerLeer")), k.wort("konv.waehler.leer"));
      EXPECT_TRUE(namen().isEmpty());
      const QString zurueck = QString::fromStdString(anfang.string());
      QMetaObject::invokeMethod(finde(f.contentItem(), "ordnerWahl"), "oeffnen", Q_ARG(QVariant, QVariant(zurueck)));
      ASSERT_TRUE(warten(f, [&] { return namen().size() == 3; }));

      // A search keeps the names that hold it, in any case.
      QQuickItem* suche = item(f, "sucheFeld");
      klicken(f, suche);
      for (const char c : std::string("LIED")) QTest::keyClick(&f, c);
      ASSERT_TRUE(warten(f, [&] { return namen() == QStringList{"lied.mp3"}; })) << namen().join("|").toStdString();
      for (int i = 0; i < 4; ++i) QTest::keyClick(&f, Qt::Key_Backspace);
      ASSERT_TRUE(warten(f, [&] { return namen().size() == 3; })) << namen().join("|").toStdString();

      klicken(f, alle_namens(f.contentItem(), "eintrag")[0]);
      ASSERT_TRUE(warten(f, [&] { return namen() == QStringList{"strand.mp4"}; })) << namen().join("|").toStdString();
      EXPECT_EQ(text(item(f, "ordnerName")), "Urlaub");
      QStringList teile;
      for (QQuickItem* i : alle_namens(f.contentItem(), "pfadTeil")) teile << text(i);
      EXPECT_TRUE(teile.contains(QString::fromUtf8("› Urlaub"))) << teile.join("|").toStdString();
      klicken(f, item(f, "waehlenKnopf"));
      EXPECT_EQ(fs::path(f.property("genommen").toString().toStdString()), anfang / "Urlaub");

      klicken(f, item(f, "hochKnopf"));
      ASSERT_TRUE(warten(f, [&] { return namen().size() == 3; }));
    });
    anfang = anfang / "gibt_es_nicht";
    zeigen(sprache, WAHL, [&](QQuickWindow& f, Katalog& k) {
      ASSERT_TRUE(warten(f, [&] { return zu_sehen(item(f, "ordnerFehler")); }));
      EXPECT_EQ(text(item(f, "ordnerFehler")), k.wort("konv.waehler.fehler.fehlt"));
      EXPECT_FALSE(item(f, "waehlenKnopf")->property("enabled").toBool());
      bild(f, "wahl_fehler_" + sprache);
      alles_uebersetzt(f);
    });
  }
}

}  // namespace
}  // namespace quorvel::konverter_bruecke

#include "kachel_test.moc"
