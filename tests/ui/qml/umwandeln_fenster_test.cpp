#include "ui/qml/umwandeln_fenster.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QJSEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "qml_warnungen.h"
#include "auf_x.h"
#include "data_folders.h"
#include "files/eingaenge/explorer_umwandeln/sammelstelle.h"
#include "files/konverter/ausfuehrung.h"
#include "files/konverter/fehler.h"
#include "gui_app.h"
#include "platform/shell_identity.h"
#include "platform/system_parameters.h"
#include "ui/shell/window.h"

// The conversion notice window: its bridge over a real run with a stand-in
// converter and a clock of the test's own, its placement as a table, and the
// view itself, loaded without a QML warning and drawn on the tests' X server.
namespace quorvel::ui_qml::umwandeln_fenster {
namespace {

namespace fs = std::filesystem;
namespace kv = konverter;
using namespace std::chrono_literals;

constexpr int WARTEN_MS = 60000;

// "*block*" reports half its work and waits for the release or the cancel,
// "*kaputt*" fails; the rest
// writes "<source>.out".
class Hinweis : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    testing::gui_app();
    fs::create_directories(work());
    frei_ = false;
    _set_qml_dir_for_tests(fs::path(QUORVEL_TEST_SOURCE_ROOT) / "qml");
    warnungen_.emplace();
    ex::LaufOptionen o;
    o.umwandler = [this](const kv::ausfuehrung::Auftrag& a, const kv::ausfuehrung::Fortschritt& f,
                         const kv::fehler::Abbruch& ab) {
      const std::string n = a.quelle.filename().string();
      if (n.find("block") != std::string::npos) {
        if (f.wert) f.wert(0.5);
        std::unique_lock l(m_);
        while (!frei_ && !ab.gesetzt()) cv_.wait_for(l, 20ms);
        if (!frei_) throw kv::fehler::KonverterAbbruch();
      }
      if (n.find("kaputt") != std::string::npos) throw kv::fehler::KonverterFehler(kv::texte::T("Geht nicht."), "", "K-X");
      kv::ausfuehrung::Ergebnis e;
      e.quelle = a.quelle;
      e.ausgabe = a.quelle.string() + ".out";
      std::ofstream(e.ausgabe) << "ok";
      return e;
    };
    o.cpu_zeit = [] { return 0.0; };
    lauf_ = std::make_unique<ex::Lauf>("de", std::move(o));
  }
  void TearDown() override {
    if (lauf_) lauf_->aenderung_setzen({});
    bruecke_.reset();
    freigeben();
    lauf_.reset();
    warnungen_.reset();
    _set_qml_dir_for_tests(std::nullopt);
    DataFolderTest::TearDown();
  }

  std::string datei(const std::string& name) {
    std::ofstream(work() / name) << "Hallo\n";
    return (work() / name).string();
  }
  bool hinzu(std::vector<std::string> namen) {
    ex::Anfrage a{"html", {}};
    for (const auto& n : namen) a.dateien.push_back(datei(n));
    return lauf_->hinzu(a);
  }
  void freigeben() {
    std::lock_guard l(m_);
    frei_ = true;
    cv_.notify_all();
  }
  UmwandelnBruecke& bruecke(ex::Sammelstelle* st = nullptr) {
    bruecke_ = std::make_unique<UmwandelnBruecke>(
        *lauf_, st, [this](const std::string& p) { gezeigt_.push_back(p); }, nullptr, [this] { return jetzt_.load(); });
    lauf_->aenderung_setzen([b = bruecke_.get()] { b->anstossen(); });
    return *bruecke_;
  }
  void warte_fertig() { ASSERT_TRUE(QTest::qWaitFor([&] { return lauf_->fertig(); }, WARTEN_MS)); }
  // Until the bridge's own picture says so.
  void warte_gezeigt(bool fertig) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return bruecke_->fertig() == fertig && lauf_->fertig() == fertig; }, WARTEN_MS));
  }
  std::vector<std::string> gefangen() { return warnungen_->gefangen(); }
  std::optional<testing::QmlWarnungen> warnungen_;

  std::unique_ptr<ex::Lauf> lauf_;
  std::unique_ptr<UmwandelnBruecke> bruecke_;
  std::vector<std::string> gezeigt_;
  std::atomic<double> jetzt_{1000.0};
  std::mutex m_;
  std::condition_variable cv_;
  bool frei_ = false;
};

std::string sammel_name() {
  static std::atomic<int> nr{0};
  return "quorvel-test-hinweis-" + std::to_string(::getpid()) + "-" + std::to_string(nr++);
}

TEST_F(Hinweis, EachItemIsAPlainMapAndOnlyConvertedFilesCountAsDone) {
  ASSERT_TRUE(hinzu({"a.txt", "b-kaputt.txt"}));
  warte_fertig();
  auto& b = bruecke();
  ASSERT_EQ(b.posten().size(), 2);
  const QVariantMap a = b.posten()[0].toMap();
  const QStringList keys = {"name", "quelle", "ziel", "status", "fortschritt", "ausgabe", "ausgabeName", "meldung",
                            "hinweis"};
  EXPECT_EQ(QStringList(a.keys()).size(), keys.size());
  for (const auto& k : keys) EXPECT_TRUE(a.contains(k)) << k.toStdString();
  EXPECT_EQ(a["name"].toString(), "a.txt");
  EXPECT_EQ(a["quelle"].toString().toStdString(), (work() / "a.txt").string());
  EXPECT_EQ(a["status"].toString(), "fertig");
  EXPECT_EQ(a["ausgabeName"].toString(), "a.txt.out");
  EXPECT_DOUBLE_EQ(a["fortschritt"].toDouble(), 1.0);
  const QVariantMap f = b.posten()[1].toMap();
  EXPECT_EQ(f["status"].toString(), "fehler");
  EXPECT_EQ(f["ausgabe"].toString(), "");
  EXPECT_EQ(f["ausgabeName"].toString(), "");
  EXPECT_FALSE(f["meldung"].toString().isEmpty());
  EXPECT_EQ(b.gesamt(), 2);
  EXPECT_EQ(b.erledigt(), 1);
  EXPECT_EQ(b.fehler(), 1);
  EXPECT_TRUE(b.fertig());
}

// A run already finished when the window comes plans its close at once,
// with the long delay when anything failed or was cancelled.
TEST_F(Hinweis, TheCloseDelayFollowsTheWholeRunsOutcome) {
  struct Fall {
    const char* name;
    std::vector<std::string> dateien;
    bool abbrechen;
    int ms;
  };
  const Fall faelle[] = {{"alles_gut", {"a.txt", "b.txt"}, false, ZU_NACH_ERFOLG_MS},
                         {"einer_kaputt", {"a.txt", "b-kaputt.txt"}, false, ZU_NACH_FEHLER_MS},
                         {"einer_abgebrochen", {"a.txt", "b-block.txt"}, true, ZU_NACH_FEHLER_MS}};
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(hinzu(f.dateien));
    if (f.abbrechen) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return lauf_->zahlen().fertig == 1; }, WARTEN_MS));
      lauf_->abbrechen();
    }
    warte_fertig();
    auto& b = bruecke();
    EXPECT_TRUE(b.zu_geplant());
    EXPECT_EQ(b.zu_in_ms(), f.ms);
  }
}

TEST_F(Hinweis, ThePointerHoldsTheWindowInStepsUntilItsLimit) {
  ASSERT_TRUE(hinzu({"a.txt"}));
  warte_fertig();
  auto& b = bruecke();
  QSignalSpy zu(&b, &UmwandelnBruecke::zuGewuenscht);
  const double grenze = jetzt_ + (ZU_NACH_ERFOLG_MS + MAUS_HAELT_HOECHSTENS_MS) / 1000.0;
  b.mausDarauf(true);
  jetzt_ = jetzt_ + ZU_NACH_ERFOLG_MS / 1000.0;
  b.zu_jetzt_ausloesen();
  EXPECT_EQ(zu.count(), 0);
  EXPECT_EQ(b.zu_in_ms(), MAUS_NOCHMAL_MS);
  jetzt_ = grenze - 0.01;
  b.zu_jetzt_ausloesen();
  EXPECT_EQ(zu.count(), 0);
  jetzt_ = grenze;
  b.zu_jetzt_ausloesen();
  EXPECT_EQ(zu.count(), 1);
}

TEST_F(Hinweis, WhenThePointerLeavesTheWindowClosesAtTheNextCheck) {
  ASSERT_TRUE(hinzu({"a.txt"}));
  warte_fertig();
  auto& b = bruecke();
  QSignalSpy zu(&b, &UmwandelnBruecke::zuGewuenscht);
  b.mausDarauf(true);
  b.zu_jetzt_ausloesen();
  EXPECT_EQ(zu.count(), 0);
  b.mausDarauf(false);
  b.zu_jetzt_ausloesen();
  EXPECT_EQ(zu.count(), 1);
}

TEST_F(Hinweis, FilesArrivingAfterTheFinishDropThePlannedCloseUntilTheyAreDone) {
  ASSERT_TRUE(hinzu({"a-kaputt.txt"}));
  warte_fertig();
  auto& b = bruecke();
  ASSERT_EQ(b.zu_in_ms(), ZU_NACH_FEHLER_MS);
  ASSERT_TRUE(hinzu({"b-block.txt"}));
  warte_gezeigt(false);
  EXPECT_FALSE(b.zu_geplant());
  freigeben();
  warte_gezeigt(true);
  // The earlier failure still counts: the long delay again.
  EXPECT_EQ(b.zu_in_ms(), ZU_NACH_FEHLER_MS);
  EXPECT_EQ(b.erledigt(), 1);
}

TEST_F(Hinweis, CloseWhileConvertingCancelsWithoutACollectorAndWaitsWithOne) {
  ASSERT_TRUE(hinzu({"a-block.txt"}));
  {
    auto& b = bruecke();
    QSignalSpy zu(&b, &UmwandelnBruecke::zuGewuenscht);
    b.schliessen();
    EXPECT_EQ(zu.count(), 1);
    EXPECT_TRUE(lauf_->abgebrochen());
  }
  TearDown();
  SetUp();
  ASSERT_TRUE(hinzu({"a-block.txt"}));
  const std::string name = sammel_name();
  ex::Sammelstelle st(name, [this](const ex::Anfrage& a) { return lauf_->hinzu(a); });
  ASSERT_TRUE(st.starten());
  auto& b = bruecke(&st);
  QSignalSpy zu(&b, &UmwandelnBruecke::zuGewuenscht);
  b.schliessen();
  EXPECT_EQ(zu.count(), 0);
  EXPECT_FALSE(lauf_->abgebrochen());
  // The collector still takes the files of a later right-click.
  EXPECT_TRUE(ex::abgeben(ex::Anfrage{"html", {datei("c.txt")}}, name));
  EXPECT_EQ(lauf_->posten().size(), 2U);
  freigeben();
  warte_fertig();
  b.schliessen();
  EXPECT_EQ(zu.count(), 1);
  // Closed for good: a later sender converts its files itself.
  EXPECT_FALSE(ex::abgeben(ex::Anfrage{"html", {datei("d.txt")}}, name, 1.0));
}

TEST_F(Hinweis, CancelStopsTheRunAndTheCollectorButLeavesTheWindowToItsRule) {
  ASSERT_TRUE(hinzu({"a-block.txt", "b-block.txt"}));
  const std::string name = sammel_name();
  ex::Sammelstelle st(name, [this](const ex::Anfrage& a) { return lauf_->hinzu(a); });
  ASSERT_TRUE(st.starten());
  auto& b = bruecke(&st);
  QSignalSpy zu(&b, &UmwandelnBruecke::zuGewuenscht);
  b.abbrechen();
  EXPECT_TRUE(b.abgebrochen());
  EXPECT_FALSE(ex::abgeben(ex::Anfrage{"html", {datei("c.txt")}}, name, 1.0));
  warte_gezeigt(true);
  EXPECT_EQ(zu.count(), 0);
  EXPECT_EQ(b.zu_in_ms(), ZU_NACH_FEHLER_MS);
}

TEST_F(Hinweis, ManyNoticesWithinTheBeatGiveOneReRead) {
  ASSERT_TRUE(hinzu({"a.txt"}));
  warte_fertig();
  auto& b = bruecke();
  lauf_->aenderung_setzen({});
  QSignalSpy gelesen(&b, &UmwandelnBruecke::geaendert);
  for (int i = 0; i < 10; ++i) b.anstossen();
  ASSERT_TRUE(gelesen.wait(WARTEN_MS));
  // A finished run that the window has seen: the safety net stays quiet too.
  b.netz_jetzt_ausloesen();
  QTest::qWait(3 * TAKT_MS);
  EXPECT_EQ(gelesen.count(), 1);
}

TEST_F(Hinweis, OnlyShownFilesAreRevealed) {
  ASSERT_TRUE(hinzu({"a-kaputt.txt", "b.txt"}));
  warte_fertig();
  auto& b = bruecke();
  b.ordnerZeigen();
  ASSERT_EQ(gezeigt_.size(), 1U);
  EXPECT_EQ(gezeigt_[0], (work() / "b.txt.out").string());
  b.dateiZeigen(QString::fromStdString((work() / "b.txt.out").string()));
  b.dateiZeigen(QString::fromStdString((work() / "a-kaputt.txt").string()));
  b.dateiZeigen(QStringLiteral("/etc/passwd"));
  b.dateiZeigen(QString());
  EXPECT_EQ(gezeigt_, (std::vector<std::string>{(work() / "b.txt.out").string(), (work() / "b.txt.out").string(),
                                                 (work() / "a-kaputt.txt").string()}));
}

TEST_F(Hinweis, WithoutAConvertedFileTheFirstSourceIsRevealed) {
  ASSERT_TRUE(hinzu({"a-kaputt.txt", "b-kaputt.txt"}));
  warte_fertig();
  bruecke().ordnerZeigen();
  EXPECT_EQ(gezeigt_, std::vector<std::string>{(work() / "a-kaputt.txt").string()});
}

TEST_F(Hinweis, TextsFillTheirPlaceholdersFromTheViewsValues) {
  ASSERT_TRUE(hinzu({"a.txt"}));
  auto& b = bruecke();
  QJSEngine js;
  struct Fall {
    const char* name;
    QString key;
    QVariant werte;
    QString erwartet;
  };
  const Fall faelle[] = {
      {"ganze_zahlen", "explorer_umw_laeuft", QVariantMap{{"fertig", 2}, {"gesamt", 5}}, "2 von 5 umgewandelt"},
      {"reelle_ganze", "explorer_umw_laeuft", QVariantMap{{"fertig", 2.0}, {"gesamt", 5.0}}, "2 von 5 umgewandelt"},
      {"aus_dem_skript", "explorer_umw_fehler_teil", QVariant::fromValue(js.evaluate("({n: 3})")), "3 nicht umgewandelt."},
      {"keine_werte", "explorer_umw_laeuft", QVariant(), "{fertig} von {gesamt} umgewandelt"},
      {"kein_verzeichnis", "explorer_umw_laeuft", QVariant(QStringLiteral("2")), "{fertig} von {gesamt} umgewandelt"},
      {"name_fehlt", "explorer_umw_laeuft", QVariantMap{{"fertig", 2}}, "{fertig} von {gesamt} umgewandelt"},
      {"wert_ohne_text", "explorer_umw_laeuft", QVariantMap{{"fertig", QVariant::fromValue(&b)}, {"gesamt", 5}},
       "{fertig} von {gesamt} umgewandelt"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(b.trv(f.key, f.werte), f.erwartet) << f.name;
  EXPECT_EQ(b.tr(QStringLiteral("explorer_umw_schliessen")), QString::fromUtf8("Schließen"));
  EXPECT_EQ(b.tr(QStringLiteral("gibt_es_nirgends")), "gibt_es_nirgends");
}

TEST(Platz, BottomRightOfTheWorkAreaNeverAboveOrLeftOfIt) {
  struct Fall {
    const char* name;
    QRect flaeche;
    QSize fenster;
    QPoint erwartet;
  };
  const Fall faelle[] = {
      {"haupt", {0, 0, 1920, 1040}, {400, 300}, {1920 - 400 - RAND, 1040 - 300 - RAND}},
      {"links_vom_haupt", {-1280, 0, 1280, 984}, {400, 300}, {-RAND - 400, 984 - 300 - RAND}},
      {"ueber_dem_haupt", {0, -1080, 1920, 1040}, {400, 300}, {1920 - 400 - RAND, -1080 + 1040 - 300 - RAND}},
      {"zu_hoch", {100, 50, 800, 600}, {400, 900}, {100 + 800 - 400 - RAND, 50}},
      {"zu_breit", {-1280, 0, 1280, 984}, {2000, 300}, {-1280, 984 - 300 - RAND}},
      {"genau_mit_rand", {0, 0, 416, 316}, {400, 300}, {0, 0}},
  };
  for (const Fall& f : faelle) EXPECT_EQ(platz_in(f.flaeche, f.fenster), f.erwartet) << f.name;
}

TEST_F(Hinweis, AMissingViewRaisesAndTheHostReusesTheApplication) {
  ASSERT_TRUE(hinzu({"a.txt"}));
  try {
    HinweisFenster f(*lauf_, nullptr, {}, QStringLiteral("GibtEsNicht.qml"));
    ADD_FAILURE() << "built without a view";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), NICHT_GELADEN);
  }
  EXPECT_EQ(QCoreApplication::instance(), &testing::gui_app());
}

// The view over every state an item can have, then the loop ends on the
// bridge's close.
TEST_F(Hinweis, TheViewLoadsWithoutWarningAndTheCloseEndsTheLoop) {
  ASSERT_TRUE(hinzu({"a.txt", "b-kaputt.txt", "c-block.txt", "d-block.txt"}));
  ASSERT_TRUE(hinzu({"a.txt"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return lauf_->zahlen().fertig == 1 && lauf_->zahlen().fehler == 1; }, WARTEN_MS));
  HinweisFenster f(*lauf_);
  lauf_->aenderung_setzen([&f] { f.anstossen(); });
  ASSERT_NE(f.fenster(), nullptr);
  EXPECT_TRUE(f.fenster()->isVisible());
  EXPECT_EQ(f.backend()->property("accentColor").toString(), AKZENT);
  EXPECT_FALSE(f.backend()->property("reducedMotion").toBool());
  QSignalSpy gelesen(&f.bruecke(), &UmwandelnBruecke::geaendert);
  lauf_->abbrechen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.bruecke().fertig(); }, WARTEN_MS));
  QTimer::singleShot(0, &f.bruecke(), [&f] { f.bruecke().schliessen(); });
  f.ausfuehren();
  lauf_->aenderung_setzen({});
  EXPECT_EQ(gefangen(), std::vector<std::string>{});
}

// The system's animation switch is read once, at the window's start; the
// window forms a taskbar group of its own.
TEST_F(Hinweis, ReducedMotionFollowsTheSystemsSwitchAndAFailedQueryMeansMotion) {
  ASSERT_TRUE(hinzu({"a.txt"}));
  struct Fall {
    const char* name;
    std::optional<std::uint32_t> animationen;
    bool ruhig;
  };
  const Fall faelle[] = {{"aus", 0U, true}, {"an", 1U, false}, {"abfrage_scheitert", std::nullopt, false}};
  for (const Fall& f : faelle) {
    platform::sim_set_system_parameter(platform::SPI_GETCLIENTAREAANIMATION, f.animationen);
    HinweisFenster h(*lauf_);
    platform::sim_set_system_parameter(platform::SPI_GETCLIENTAREAANIMATION, f.animationen ? 1U - *f.animationen : 0U);
    EXPECT_EQ(h.backend()->property("reducedMotion").toBool(), f.ruhig) << f.name;
    EXPECT_EQ(platform::current_app_user_model_id(), APP_ID);
  }
  platform::sim_reset_system_parameters();
  EXPECT_EQ(gefangen(), std::vector<std::string>{});
}

QQuickItem* finde(QQuickItem* wurzel, const QString& name) {
  if (!wurzel) return nullptr;
  if (wurzel->objectName() == name) return wurzel;
  for (auto* kind : wurzel->childItems()) {
    if (auto* treffer = finde(kind, name)) return treffer;
  }
  return nullptr;
}

bool hat_farbe(const QImage& bild, const QColor& farbe) {
  const QImage b = bild.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < b.height(); ++y) {
    const auto* zeile = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < b.width(); ++x) {
      const QColor c(zeile[x]);
      if (std::abs(c.red() - farbe.red()) < 16 && std::abs(c.green() - farbe.green()) < 16 &&
          std::abs(c.blue() - farbe.blue()) < 16)
        return true;
    }
  }
  return false;
}

// On a real screen: at the bottom right of its work area, again after it
// grew, and a failed row and a running one drawn in their colours.
TEST_F(Hinweis, OnARealScreenItSitsBottomRightAndStaysThereWhenItGrows) {
  if (!testing::auf_x_server(true)) return;
  ASSERT_TRUE(hinzu({"a-kaputt.txt", "b-block.txt"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return lauf_->zahlen().fehler == 1 && lauf_->zahlen().laeuft == 1; }, WARTEN_MS));
  HinweisFenster f(*lauf_);
  lauf_->aenderung_setzen([&f] { f.anstossen(); });
  QQuickWindow* w = f.fenster();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w, WARTEN_MS));
  auto unten_rechts = [w] {
    const QRect g = w->screen()->availableGeometry();
    return w->position() == platz_in(g, w->size());
  };
  ASSERT_TRUE(QTest::qWaitFor(unten_rechts, WARTEN_MS)) << w->x() << "," << w->y();
  const int hoehe = w->height();
  ASSERT_TRUE(hinzu({"c-block.txt", "d-block.txt", "e-block.txt"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->height() > hoehe; }, WARTEN_MS));
  ASSERT_TRUE(QTest::qWaitFor(unten_rechts, WARTEN_MS)) << w->x() << "," << w->y();
  ASSERT_NE(finde(w->contentItem(), QStringLiteral("zeile_fehler")), nullptr);
  // The failed row's frame, and the running rows' half-full bars once the
  // safety net has shown their progress.
  EXPECT_TRUE(QTest::qWaitFor(
      [w] {
        const QImage bild = w->grabWindow();
        return hat_farbe(bild, QColor("#FF5C5C")) && hat_farbe(bild, QColor(AKZENT));
      },
      WARTEN_MS));
  lauf_->aenderung_setzen({});
  EXPECT_EQ(gefangen(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvel::ui_qml::umwandeln_fenster
