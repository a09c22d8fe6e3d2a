#include <gtest/gtest.h>

#include <QEventLoop>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "gui_app.h"
#include "qml_fenster.h"
#include "test_files.h"
#include "uebergabe_grenzen.h"
#include "ui/shell/update_uebergabe.h"

namespace quorvel::ui_qml::update_uebergabe {
namespace {

namespace fs = std::filesystem;
using Pfad = std::optional<fs::path>;

// Blue above, red in the bottom rows; the overlay tells of its ring and
// sentence.
constexpr const char* FENSTER = R"(
import QtQuick
import QtQuick.Window
Window {
  width: 40; height: 20; color: "blue"
  Rectangle { y: 10; width: 40; height: 10; color: "red" }
  Item {
    objectName: "overlay"
    x: 4; y: 2; width: 30; height: 16
    property bool uebergabe: true
    property real weg: 1
    property Item uebergabeRest: rest
    property real kreisZeit: 1234.5
    // The ring stands beside the rest and is painted over; the rest's own
    // content comes into the picture.
    Rectangle { objectName: "ring"; x: 22; y: 4; width: 6; height: 6; color: "yellow" }
    Item { id: rest; width: 20; height: 16
      Rectangle { anchors.fill: parent; color: "#405060" }
      Rectangle { x: 0; y: 0; width: 2; height: 2; color: "lime" } }
    function uebergabeDaten() {
      return { ringMitteX: 12, ringMitteY: 34, ringRadius: 5.5, satzX: 1, satzY: 2, satzB: 20, satzH: 6,
               satzText: "Einen\nMoment", satzNeustart: "Gleich", satzPx: 13, satzFarbe: "#ffffff",
               grund: "#102030", ringDaza: 0 }
    }
  }
}
)";

std::uint32_t u32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

std::vector<std::string> zeilen_von(const std::string& text) {
  std::vector<std::string> aus;
  std::istringstream in(text);
  for (std::string z; std::getline(in, z);) aus.push_back(z);
  return aus;
}

class Uebergabe : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::gui_app();
    engine_ = std::make_unique<QQmlEngine>();
  }
  void TearDown() override { atomic_file::set_fault_injector({}); }

  QQuickWindow* bauen(const char* qml = FENSTER) {
    fenster_ = testing::qml_fenster(*engine_, qml);
    return fenster_.get();
  }
  QQuickItem* overlay() { return fenster_->findChild<QQuickItem*>("overlay"); }

  // Starts a job, does `danach`, and runs the event loop until the job
  // called back.
  bool schreiben_und_warten(Optionen o, std::vector<Pfad>& antworten, const std::function<void()>& danach = {}) {
    QEventLoop schleife;
    o.fertig = [&](const Pfad& p) {
      antworten.push_back(p);
      schleife.quit();
    };
    if (!schreiben(overlay(), ordner, std::move(o))) return false;
    if (danach) danach();
    if (antworten.empty()) schleife.exec();
    QCoreApplication::processEvents();
    return true;
  }
  std::string lesen(const fs::path& p) { return testing::read_file(p); }

  const fs::path ordner = testing::fresh_directory("uebergabe") / "0123456789abcdef0123456789abcdef";
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> fenster_;
};

TEST_F(Uebergabe, AnOverlayNotReadyToHandOverStartsNothing) {
  auto mit = [](const std::string& eigenschaften) {
    return "import QtQuick\nimport QtQuick.Window\nWindow { width: 40; height: 20\n"
           "Item { objectName: \"overlay\"\n" +
           eigenschaften + "\nItem { id: rest } } }";
  };
  struct Fall {
    const char* was;
    std::string qml;
    bool zeigen;
  };
  const std::vector<Fall> faelle = {
      {"window not shown", mit("property bool uebergabe: true; property Item uebergabeRest: rest"), false},
      {"no rest", mit("property bool uebergabe: true"), true},
      {"a number", mit("property int uebergabe: 1; property Item uebergabeRest: rest"), true},
      {"false", mit("property bool uebergabe: false; property Item uebergabeRest: rest"), true},
  };
  int gerufen = 0;
  Optionen o;
  o.fertig = [&](const Pfad&) { ++gerufen; };
  EXPECT_FALSE(schreiben(nullptr, ordner, o));
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    bauen(f.qml.c_str());
    if (f.zeigen) fenster_->show();
    EXPECT_FALSE(schreiben(overlay(), ordner, o));
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(gerufen, 0);
  EXPECT_FALSE(fs::exists(ordner));
}

TEST_F(Uebergabe, PictureThenDescriptionWithTheExtraValues) {
  bauen()->show();
  Optionen o;
  o.zusatz = {.kreuz = std::array<int, 4>{30, 0, 8, 6}, .ecken = true, .app = 4711, .schluss = false};
  std::vector<Pfad> antworten;
  ASSERT_TRUE(schreiben_und_warten(o, antworten));
  const fs::path txt = fs::absolute(ordner / DATEN_NAME);
  ASSERT_EQ(antworten, (std::vector<Pfad>{txt}));

  const std::string bmp = lesen(ordner / BILD_NAME);
  ASSERT_EQ(bmp.size(), 54u + 40 * 20 * 4);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(u32(bmp, 10), 54u);
  EXPECT_EQ(u32(bmp, 18), 40u);
  EXPECT_EQ(u32(bmp, 22), 20u);
  // Bottom-up: the file begins with the window's red bottom row.
  EXPECT_EQ(u32(bmp, 54), 0xffff0000u);
  EXPECT_EQ(u32(bmp, bmp.size() - 4), 0xff0000ffu);
  const auto pixel = [&](int x, int y) { return u32(bmp, 54 + ((19 - y) * 40 + x) * 4); };
  EXPECT_EQ(pixel(4, 2), 0xff00ff00u) << "the rest's content at the overlay's corner";
  EXPECT_EQ(pixel(4 + 24, 6), 0xff102030u) << "the ring beside the rest is painted over with the background";
  EXPECT_EQ(pixel(10, 12), 0xff405060u) << "the rest's own background";
  EXPECT_EQ(pixel(2, 1), 0xff0000ffu) << "outside the overlay: the window photo";

  const auto z = zeilen_von(lesen(txt));
  ASSERT_EQ(z.size(), 16u) << lesen(txt);
  std::vector<std::string> keys;
  for (const auto& zeile : z) keys.push_back(zeile.substr(0, zeile.find('=')));
  EXPECT_EQ(keys, (std::vector<std::string>{"bild", "fenster", "ring", "ringzeit", "satz", "satz_text",
                                            "satz_neustart", "satz_px", "satz_farbe", "grund", "dpi", "kreuz",
                                            "ecken", "app", "schluss", "ringzeit_tick"}));
  EXPECT_EQ(z[0], "bild=" + fs::absolute(ordner / BILD_NAME).string());
  EXPECT_EQ(z[2], "ring=12,34,5.5");
  EXPECT_EQ(z[3], "ringzeit=1234") << "whole milliseconds, the half to the even neighbour";
  EXPECT_EQ(z[4], "satz=5,4,20,6");
  EXPECT_EQ(z[5], "satz_text=Einen Moment");
  EXPECT_EQ(z[9], "grund=#102030");
  EXPECT_EQ(z[10], "dpi=96");
  EXPECT_EQ(z[11], "kreuz=30,0,8,6");
  EXPECT_EQ(z[13], "app=4711");
  EXPECT_EQ(z[14], "schluss=0");
  // The program's own reader takes every line back as it was written.
  const auto paare = update_uebergabe::lesen(txt);
  EXPECT_EQ(paare.size(), 16u);
  for (const auto& zeile : z) {
    const auto gleich = zeile.find('=');
    EXPECT_EQ(paare.at(zeile.substr(0, gleich)), zeile.substr(gleich + 1));
  }
  EXPECT_FALSE(fs::exists(ordner / "uebergabe.bmp.neu"));
  EXPECT_FALSE(fs::exists(ordner / "uebergabe.txt.neu"));
}

TEST_F(Uebergabe, ExtraValuesWithoutMeaningWriteNoLine) {
  bauen()->show();
  Optionen o;
  o.zusatz = {.kreuz = std::array<int, 4>{30, 0, 0, 6}, .ecken = std::nullopt, .app = 0, .schluss = std::nullopt};
  std::vector<Pfad> antworten;
  ASSERT_TRUE(schreiben_und_warten(o, antworten));
  ASSERT_TRUE(antworten.at(0));
  const std::string text = lesen(*antworten[0]);
  for (const char* key : {"\nkreuz=", "\necken=", "\napp=", "\nschluss=", "\nring_daza="}) {
    EXPECT_EQ(text.find(key), std::string::npos) << key;
  }
}

TEST_F(Uebergabe, AWindowThatGoesBeforeTheFrameGivesNoneOnce) {
  bauen()->show();
  std::vector<Pfad> antworten;
  Optionen o;
  o.fertig = [&](const Pfad& p) { antworten.push_back(p); };
  ASSERT_TRUE(schreiben(overlay(), ordner, o));
  fenster_.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(antworten, (std::vector<Pfad>{std::nullopt}));
  EXPECT_FALSE(fs::exists(ordner / DATEN_NAME));
}

// A hidden window draws no frame: the deadline ends the job.
TEST_F(Uebergabe, WithoutAFrameTheDeadlineEndsTheJobWithNone) {
  bauen()->show();
  std::vector<Pfad> antworten;
  Optionen o;
  o.frist_ms = 1;
  ASSERT_TRUE(schreiben_und_warten(o, antworten, [this] { fenster_->hide(); }));
  EXPECT_EQ(antworten, (std::vector<Pfad>{std::nullopt}));
  EXPECT_FALSE(fs::exists(ordner / DATEN_NAME));
}

// The picture may already stand; without its description it is no hand-over.
TEST_F(Uebergabe, AFailedWriteGivesNoneAndNoDescription) {
  bauen()->show();
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path& ziel) {
    return s == atomic_file::Step::Rename && ziel.filename() == "uebergabe.txt"
               ? std::make_error_code(std::errc::no_space_on_device)
               : std::error_code();
  });
  std::vector<Pfad> antworten;
  ASSERT_TRUE(schreiben_und_warten({}, antworten));
  EXPECT_EQ(antworten, (std::vector<Pfad>{std::nullopt}));
  EXPECT_FALSE(fs::exists(ordner / DATEN_NAME));
}

// The picture is complete in its place before the description is moved
// into its own; each is written under ".neu" and then renamed.
TEST_F(Uebergabe, ThePictureIsInPlaceBeforeTheDescriptionEachThroughItsPartialFile) {
  bauen()->show();
  struct Umbenennung {
    std::string ziel;
    bool teil_da;
    std::uintmax_t bild_groesse;
  };
  std::vector<Umbenennung> umbenannt;
  atomic_file::set_fault_injector([&](atomic_file::Step s, const fs::path& ziel) {
    if (s == atomic_file::Step::Rename) {
      std::error_code e;
      const auto groesse = fs::file_size(ordner / BILD_NAME, e);
      umbenannt.push_back({ziel.filename().string(), fs::exists(ziel.string() + ".neu"), e ? 0 : groesse});
    }
    return std::error_code();
  });
  std::vector<Pfad> antworten;
  ASSERT_TRUE(schreiben_und_warten({}, antworten));
  ASSERT_EQ(antworten.size(), 1u);
  ASSERT_TRUE(antworten[0]);
  ASSERT_EQ(umbenannt.size(), 2u);
  EXPECT_EQ(umbenannt[0].ziel, BILD_NAME);
  EXPECT_EQ(umbenannt[1].ziel, DATEN_NAME);
  EXPECT_TRUE(umbenannt[0].teil_da && umbenannt[1].teil_da);
  EXPECT_EQ(umbenannt[0].bild_groesse, 0u) << "no picture before its rename";
  EXPECT_EQ(umbenannt[1].bild_groesse, 54u + 40 * 20 * 4) << "the whole picture before the description";
}

TEST_F(Uebergabe, TheJobWaitsUntilTheBarsAreGone) {
  bauen()->show();
  overlay()->setProperty("weg", 0.998);
  std::vector<Pfad> antworten;
  Optionen o;
  o.frist_ms = 300;
  ASSERT_TRUE(schreiben_und_warten(o, antworten));
  EXPECT_EQ(antworten, (std::vector<Pfad>{std::nullopt})) << "0.998 never stands";
  EXPECT_FALSE(fs::exists(ordner / DATEN_NAME));

  antworten.clear();
  overlay()->setProperty("weg", 0.5);
  o.frist_ms = 60'000;
  ASSERT_TRUE(schreiben_und_warten(o, antworten, [this] {
    QTimer::singleShot(30, overlay(), [this] { overlay()->setProperty("weg", 0.999); });
  }));
  ASSERT_EQ(antworten.size(), 1u);
  EXPECT_TRUE(antworten[0]) << "0.999 counts as standing";
}

TEST_F(Uebergabe, TheRingClockGetsTheTimeSinceItsStampOnlyWithinAQuarterSecond) {
  bauen()->show();
  for (const double stempel : {0.0, 1.0, 1e18}) {
    SCOPED_TRACE(stempel);
    overlay()->setProperty("kreisStempel", stempel);
    std::vector<Pfad> antworten;
    ASSERT_TRUE(schreiben_und_warten({}, antworten));
    ASSERT_TRUE(antworten.at(0));
    EXPECT_NE(lesen(*antworten[0]).find("\nringzeit=1234\n"), std::string::npos);
  }
  // A stamp taken now: at most the quarter second is added.
  overlay()->setProperty("kreisStempel", static_cast<double>(tick()));
  std::vector<Pfad> antworten;
  ASSERT_TRUE(schreiben_und_warten({}, antworten));
  ASSERT_TRUE(antworten.at(0));
  const std::string text = lesen(*antworten[0]);
  const auto an = text.find("\nringzeit=") + 10;
  const double ringzeit = std::stod(text.substr(an, text.find('\n', an) - an));
  EXPECT_GE(ringzeit, 1234);
  EXPECT_LE(ringzeit, 1235 + 250);
}

TEST_F(Uebergabe, ThePreciseClockIsExactForAnyCounter) {
  EXPECT_EQ(_tick_aus(123'456'789, 10'000'000), 12'345);
  EXPECT_EQ(_tick_aus(2, 3), 666);
  EXPECT_EQ(_tick_aus(INT64_MAX, 1'000'000'000), INT64_MAX / 1'000'000) << "the product passes 64 bits";
  EXPECT_EQ(_tick_aus(INT64_MAX, 7), std::nullopt) << "a result beyond 64 bits";
  EXPECT_EQ(_tick_aus(5, 0), std::nullopt);
  const std::int64_t a = tick(), b = tick();
  EXPECT_LE(a, b);
}

TEST_F(Uebergabe, TheWindowOfAnItemComesFromTheWindowList) {
  QQuickWindow* f = bauen();
  EXPECT_EQ(fenster_von(overlay()), f);
  EXPECT_EQ(fenster_von(f->contentItem()), nullptr) << "a content item holds not itself";
  QQuickItem lose;
  EXPECT_EQ(fenster_von(&lose), nullptr);
  EXPECT_EQ(fenster_von(nullptr), nullptr);
  const auto lage = fenster_lage(*f, 40, 20);
  EXPECT_EQ(lage[2], 40);
  EXPECT_EQ(lage[3], 20);
  EXPECT_EQ(lage[4], 96);
}

TEST_F(Uebergabe, NumbersAreWholeOrHaveAtMostThreeDecimals) {
  struct Fall {
    double wert;
    const char* text;
  };
  for (const Fall& f : {Fall{2, "2"}, Fall{-3, "-3"}, Fall{2.5, "2.5"}, Fall{1.23456, "1.235"}, Fall{2.0004, "2"},
                        Fall{-0.0001, "0"}, Fall{19.5, "19.5"}}) {
    EXPECT_EQ(_zahl(f.wert), f.text) << f.wert;
  }
}

TEST_F(Uebergabe, ThePictureIsOpaqueWhateverItsAlpha) {
  QImage bild(2, 1, QImage::Format_ARGB32);
  bild.setPixel(0, 0, qRgba(1, 2, 3, 0));
  bild.setPixel(1, 0, qRgba(4, 5, 6, 128));
  const std::string bmp = bmp32(bild);
  ASSERT_EQ(bmp.size(), 54u + 8);
  EXPECT_EQ(u32(bmp, 2), 62u);
  EXPECT_EQ(u32(bmp, 14), 40u);
  EXPECT_EQ(u32(bmp, 30), 0u);
  EXPECT_EQ(u32(bmp, 38), 2835u);
  EXPECT_EQ(static_cast<unsigned char>(bmp[57]), 255);
  EXPECT_EQ(static_cast<unsigned char>(bmp[61]), 255);
}

TEST(UebergabeZeilen, RequiredLinesAlwaysOptionalOnesByTheirConditions) {
  ZeilenWerte w;
  w.bild_pfad = "/job/uebergabe.bmp";
  w.fenster = {10.9, -3.7, 800, 600};
  w.ring = {12.9, 34.2, 8.5};
  w.ringzeit = 1234.5;
  w.satz = {1, 2, 3, 4};
  w.satz_text = "Einen\n   Moment \xc2\xa0" "bitte";
  w.satz_px = 2.0 / 3.0;
  w.satz_farbe = "#AABBCC";
  w.grund = "#07080D";
  w.dpi = 144.9;
  const std::vector<std::string> elf = {
      "bild=/job/uebergabe.bmp", "fenster=10,-3,800,600", "ring=12,34,8.5", "ringzeit=1234", "satz=1,2,3,4",
      "satz_text=Einen Moment bitte", "satz_neustart=", "satz_px=0.667", "satz_farbe=#aabbcc", "grund=#07080d",
      "dpi=144"};
  EXPECT_EQ(zeilen(w), elf);

  w.ringzeit = 1235.5;
  w.ring_daza = 1.25;
  w.kreuz = std::vector<double>{10.7, 5, 40.2, 30};
  w.ecken = false;
  w.app = 4711;
  w.schluss = true;
  w.tick = 99.9;
  std::vector<std::string> siebzehn = elf;
  siebzehn[3] = "ringzeit=1236";
  for (const char* z : {"ring_daza=1.25", "kreuz=10,5,40,30", "ecken=0", "app=4711", "schluss=1", "ringzeit_tick=99"}) {
    siebzehn.emplace_back(z);
  }
  EXPECT_EQ(zeilen(w), siebzehn);

  // The starter takes the lines with a picture of their size, and its limits
  // are real ones.
  const std::string bmp = bmp32(QImage(800, 600, QImage::Format_RGB32));
  auto pruefen = [&bmp](const ZeilenWerte& v) {
    std::string text;
    std::map<std::string, std::string> paare;
    for (const auto& zeile : zeilen(v)) {
      text += zeile + "\n";
      paare[zeile.substr(0, zeile.find('='))] = zeile.substr(zeile.find('=') + 1);
    }
    return testing::starter_lehnt_ab(paare, text.size(), bmp);
  };
  EXPECT_EQ(pruefen(w), "");
  struct Grenze {
    std::function<void(ZeilenWerte&)> aendern;
    const char* grund;
  };
  const Grenze grenzen[] = {
      {[](ZeilenWerte& v) { v.ring[2] = 7; }, "ring"},
      {[](ZeilenWerte& v) { v.ring[0] = 801; }, "ring"},
      {[](ZeilenWerte& v) { v.fenster[2] = 199; }, "window size"},
      {[](ZeilenWerte& v) { v.fenster[3] = 601; }, "picture size"},
      {[](ZeilenWerte& v) { v.satz_farbe = "rot"; }, "satz_farbe is no colour"},
      {[](ZeilenWerte& v) { v.bild_pfad.clear(); }, "bild"},
  };
  for (const Grenze& g : grenzen) {
    ZeilenWerte v = w;
    g.aendern(v);
    EXPECT_EQ(pruefen(v), g.grund);
  }

  // Optional values that mean nothing write no line.
  struct Fall {
    const char* was;
    std::function<void(ZeilenWerte&)> aendern;
    const char* fehlt;
  };
  const Fall faelle[] = {
      {"ring_daza 0", [](ZeilenWerte& v) { v.ring_daza = 0; }, "ring_daza"},
      {"kreuz without width", [](ZeilenWerte& v) { v.kreuz = std::vector<double>{1, 2, 0, 4}; }, "kreuz"},
      {"kreuz with three values", [](ZeilenWerte& v) { v.kreuz = std::vector<double>{1, 2, 3}; }, "kreuz"},
      {"app 0", [](ZeilenWerte& v) { v.app = 0; }, "app"},
      {"no ecken", [](ZeilenWerte& v) { v.ecken.reset(); }, "ecken"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    ZeilenWerte v = w;
    f.aendern(v);
    const auto z = zeilen(v);
    EXPECT_EQ(z.size(), 16u);
    for (const auto& zeile : z) EXPECT_NE(zeile.substr(0, zeile.find('=')), f.fehlt);
  }

  // A value holding "=" comes back whole through the reader.
  w.satz_text = "a=b=c";
  const fs::path datei = testing::fresh_directory("zeilen") / "uebergabe.txt";
  std::string text;
  for (const auto& zeile : zeilen(w)) text += zeile + "\n";
  std::ofstream(datei, std::ios::binary) << text;
  EXPECT_EQ(update_uebergabe::lesen(datei).at("satz_text"), "a=b=c");
  EXPECT_EQ(_wert(""), "");
}

// Files as the writer publishes them, read from disk by the starter's own
// rules together with the picture they name: used whole, nothing dropped;
// only a sentence beyond the starter's length is cut, never refused.
TEST(UebergabeZeilen, TheStarterTakesTheFilesAsWritten) {
  const fs::path ordner = testing::fresh_directory("starter");
  const auto veroeffentlichen = [&](const ZeilenWerte& v, const QImage& bild) {
    testing::write_file(v.bild_pfad, bmp32(bild));
    std::string text;
    for (const auto& zeile : zeilen(v)) text += zeile + "\n";
    testing::write_file(ordner / DATEN_NAME, text);
    return testing::starter_liest(ordner / DATEN_NAME);
  };
  ZeilenWerte w;
  w.bild_pfad = ordner / BILD_NAME;
  w.fenster = {-1920, 40, 1201, 801};
  w.ring = {600.4, 380.9, 96.25};
  w.ringzeit = 123456.5;
  w.satz = {300, 520, 601, 30};
  w.satz_text = "Das Update wird installiert = gleich fertig \xF0\x9F\x98\x80";
  w.satz_neustart = "Quorvel startet neu";
  w.satz_px = 18.667;
  w.satz_farbe = "#E8EAF2";
  w.grund = "#07080d";
  w.dpi = 144;
  w.ring_daza = 2.5;
  w.kreuz = std::vector<double>{1150, 0, 46, 40};
  w.ecken = true;
  w.app = 0x1234567;
  w.schluss = false;
  w.tick = 987654321;
  // A stride wider than the rows, as a cropped photo has.
  QImage gross(1300, 801, QImage::Format_ARGB32);
  gross.fill(Qt::transparent);
  const QImage bild = gross.copy(0, 0, 1201, 801);
  const auto sicht = veroeffentlichen(w, bild);
  EXPECT_EQ(sicht.abgelehnt, "");
  EXPECT_TRUE(sicht.verworfen.empty()) << sicht.verworfen.front();
  EXPECT_EQ(sicht.paare.at("satz_text"), *w.satz_text);
  EXPECT_EQ(sicht.paare.at("ringzeit"), "123456");

  ZeilenWerte ohne = w;
  ohne.ring_daza.reset();
  ohne.kreuz.reset();
  ohne.ecken.reset();
  ohne.app.reset();
  ohne.schluss.reset();
  ohne.tick.reset();
  ohne.satz_text = std::string(319, 'x');
  const auto elf = veroeffentlichen(ohne, bild);
  EXPECT_EQ(elf.abgelehnt, "");
  EXPECT_TRUE(elf.verworfen.empty()) << elf.verworfen.front();
  EXPECT_EQ(elf.paare.size(), 11u);

  ZeilenWerte lang = w;
  lang.satz_text = std::string(318, 'x') + "\xF0\x9F\x98\x80";
  EXPECT_EQ(veroeffentlichen(lang, bild).verworfen, std::vector<std::string>{"satz_text cut"})
      << "320 units: the starter cuts, and still uses the rest";

  // The reader's limits are real ones.
  ZeilenWerte schlecht = w;
  schlecht.dpi = 481;
  schlecht.satz = {700, 520, 601, 30};
  EXPECT_EQ(veroeffentlichen(schlecht, bild).verworfen, (std::vector<std::string>{"dpi", "satz"}));
  testing::write_file(ordner / DATEN_NAME, "bild=" + w.bild_pfad.string() + "\nfenster=0,0,1201,801\nring=1,1,9\xff\n");
  EXPECT_EQ(testing::starter_liest(ordner / DATEN_NAME).abgelehnt, "not UTF-8");
  testing::write_file(ordner / DATEN_NAME,
                      "\xEF\xBB\xBF" "bild=" + w.bild_pfad.string() + " \r\nfenster=0,0,1201,801\r\nring=1,1,9\r\n"
                      "satz_farbe=#ffffff\ngrund=#000000\n");
  EXPECT_EQ(testing::starter_liest(ordner / DATEN_NAME).abgelehnt, "")
      << "order mark, CR and trailing blanks as the starter drops them";
  EXPECT_EQ(veroeffentlichen(w, bild.copy(0, 0, 1201, 800)).abgelehnt, "picture size");
}

// The whole file of a 2 x 2 picture whose rows lie 16 bytes apart, 8 of
// them padding: rows bottom-up, no padding in the file.
TEST(UebergabeBild, GoldenBytesWhateverTheStride) {
  std::vector<std::uint32_t> speicher = {0xff010203, 0xff040506, 0xdeadbeef, 0xdeadbeef,
                                         0xff0a0b0c, 0xff0d0e0f, 0xdeadbeef, 0xdeadbeef};
  const QImage bild(reinterpret_cast<const uchar*>(speicher.data()), 2, 2, 16, QImage::Format_RGB32);
  ASSERT_EQ(bild.bytesPerLine(), 16);
  const std::string erwartet = std::string("BM") +
                               std::string("\x46\0\0\0" "\0\0\0\0" "\x36\0\0\0", 12) +
                               std::string("\x28\0\0\0" "\x02\0\0\0" "\x02\0\0\0" "\x01\0" "\x20\0"
                                           "\0\0\0\0" "\x10\0\0\0" "\x13\x0b\0\0" "\x13\x0b\0\0"
                                           "\0\0\0\0" "\0\0\0\0", 40) +
                               std::string("\x0c\x0b\x0a\xff" "\x0f\x0e\x0d\xff"    // the bottom row first
                                           "\x03\x02\x01\xff" "\x06\x05\x04\xff", 16);
  EXPECT_EQ(bmp32(bild), erwartet);
  const std::string leer = bmp32(QImage());
  ASSERT_EQ(leer.size(), 54u) << "an empty picture: the headers alone";
  EXPECT_EQ(leer.substr(0, 6), std::string("BM\x36\0\0\0", 6));
}

TEST(UebergabeLesen, KeysAndValuesAsTheyStandOrNothing) {
  const fs::path ordner = testing::fresh_directory("lesen");
  using Paare = std::map<std::string, std::string>;
  struct Fall {
    const char* was;
    std::string bytes;
    Paare paare;
  };
  const Fall faelle[] = {
      {"lines", "a=1\r\nb=x=y\nohne\n", {{"a", "1"}, {"b", "x=y"}}},
      {"no = anywhere", "nur text\nnoch mehr", {}},
      {"the last of repeated keys", "a=1\na=2", {{"a", "2"}}},
      {"nothing trimmed", " a = 1 \n", {{" a ", " 1 "}}},
      {"CR alone and other separators", "a=1\rb=2\u2028c=3\x0b" "d=4\xc2\x85" "e=5", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}}},
      {"an order mark stays in the first key", "\xef\xbb\xbf" "a=1", {{"\xef\xbb\xbf" "a", "1"}}},
      {"not UTF-8", "a=1\nb=\xff\xfe", {}},
      {"empty", "", {}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    const fs::path datei = ordner / "uebergabe.txt";
    std::ofstream(datei, std::ios::binary | std::ios::trunc) << f.bytes;
    EXPECT_EQ(update_uebergabe::lesen(datei), f.paare);
  }
  EXPECT_TRUE(update_uebergabe::lesen(ordner / "fehlt.txt").empty());
  EXPECT_TRUE(update_uebergabe::lesen(ordner).empty()) << "a folder";
}

}  // namespace
}  // namespace quorvel::ui_qml::update_uebergabe
