#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include <map>

#include "grossbild_fixture.h"
#include "platform/backend.h"
#include "platform/chrome_api.h"
#include "platform/sim/desktop.h"
#include "scoped_env.h"
#include "test_files.h"
#include "update/update_grossbild/update_grossbild.h"

namespace quorvel::update_grossbild {
namespace {

namespace fs = std::filesystem;
using testhilfe::GrossbildTest;

// The main window with the overlay properties the return sets.
constexpr const char* FENSTER_QML = R"(
import QtQuick
import QtQuick.Window
Window {
  width: 320; height: 200
  Item {
    objectName: "updateApplyOverlay"
    anchors.fill: parent
    property bool imBild: true
    property bool sofort: false
    property real kreisZeit: -1
  }
}
)";

// Windows as the return's window calls see them, and what was asked of
// them.
struct Fenster {
  platform::RECT aussen;
  std::optional<platform::RECT> innen{};  // none: GetClientRect fails
  platform::POINT ecke{0, 0};
  bool zoomed = false, sichtbar = true;
};

struct Schreibtisch {
  std::map<Hwnd, Fenster> fenster;
  std::vector<std::array<long long, 6>> gestellt;  // window, x, y, width, height, flags
  bool stellen_gelingt = true;

  User32 u32() {
    User32 u;
    u.IsWindow = [this](Hwnd h) { return fenster.count(h) > 0; };
    u.IsWindowVisible = [this](Hwnd h) { return fenster.count(h) && fenster.at(h).sichtbar; };
    u.IsZoomed = [this](Hwnd h) { return fenster.count(h) && fenster.at(h).zoomed; };
    u.GetWindowRect = [this](Hwnd h, platform::RECT& r) {
      if (!fenster.count(h)) return false;
      r = fenster.at(h).aussen;
      return true;
    };
    u.GetClientRect = [this](Hwnd h, platform::RECT& r) {
      if (!fenster.count(h) || !fenster.at(h).innen) return false;
      r = *fenster.at(h).innen;
      return true;
    };
    u.ClientToScreen = [this](Hwnd h, platform::POINT& p) {
      if (!fenster.count(h)) return false;
      p.x += fenster.at(h).ecke.x;
      p.y += fenster.at(h).ecke.y;
      return true;
    };
    u.SetWindowPos = [this](Hwnd h, Hwnd nach, int x, int y, int b, int hoehe, std::uint32_t flags) {
      EXPECT_EQ(nach, 0u);
      gestellt.push_back({static_cast<long long>(h), x, y, b, hoehe, flags});
      return stellen_gelingt;
    };
    return u;
  }
};

constexpr Hwnd ZIEL = 11, ANZEIGE = 22;

TEST(RueckgabeAnzeige, OnlyAPositiveDecimalHandleOfAVisibleWindow) {
  Schreibtisch s;
  s.fenster[4242] = {{0, 0, 800, 600}};
  s.fenster[4243] = {{0, 0, 800, 600}, std::nullopt, {0, 0}, false, false};
  using Umgebung = std::map<std::string, std::string>;
  struct Fall {
    std::optional<std::string> wert;
    std::optional<Hwnd> griff;
  };
  const Fall faelle[] = {
      {" 4242 \n", 4242}, {"4242", 4242},       {"+4242", 4242},        {"0x1F", std::nullopt},
      {"-4242", std::nullopt}, {"", std::nullopt}, {std::nullopt, std::nullopt}, {"0", std::nullopt},
      {"4244", std::nullopt},  // no such window
      {"4243", std::nullopt},  // not visible
      {"42 42", std::nullopt}, {"4242.0", std::nullopt}, {"99999999999999999999999", std::nullopt},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.wert.value_or("<absent>"));
    Umgebung u = {{"PATH", "/bin"}};
    if (f.wert) u[std::string(UMGEBUNG_ANZEIGE)] = *f.wert;
    EXPECT_EQ(rueckgabe_anzeige(u, s.u32()), f.griff);
  }
  testing::ScopedEnv env(std::string(UMGEBUNG_ANZEIGE), " 4242 ");
  EXPECT_EQ(rueckgabe_anzeige(std::nullopt, s.u32()), 4242u) << "the process environment";
}

TEST(FensterStellen, TheMainWindowsAreaLandsOnThePicture) {
  const platform::RECT bild{100, 50, 900, 650};  // 800 x 600
  struct Fall {
    const char* was;
    platform::RECT anzeige;
    Fenster ziel;
    bool ziel_da, gelingt;
    std::optional<std::array<long long, 6>> gestellt;
  };
  const Fall faelle[] = {
      {"a one-pixel frame", bild, {{10, 10, 812, 612}, platform::RECT{0, 0, 800, 600}, {11, 11}}, true, true,
       std::array<long long, 6>{11, 99, 49, 802, 602, 20}},
      {"a top edge of 70 counts as none", bild, {{0, 0, 800, 670}, platform::RECT{0, 0, 800, 600}, {0, 70}}, true,
       true, std::array<long long, 6>{11, 100, 50, 800, 600, 20}},
      {"a negative edge counts as none", bild, {{20, 20, 800, 600}, platform::RECT{0, 0, 800, 600}, {-5, 0}}, true,
       true, std::array<long long, 6>{11, 100, 50, 800, 600, 20}},
      {"no client area", bild, {{10, 10, 812, 612}, std::nullopt, {11, 11}}, true, true,
       std::array<long long, 6>{11, 100, 50, 800, 600, 20}},
      {"an empty client area", bild, {{10, 10, 812, 612}, platform::RECT{0, 0, 0, 600}, {11, 11}}, true, true,
       std::array<long long, 6>{11, 100, 50, 800, 600, 20}},
      {"a picture 199 wide", {100, 50, 299, 650}, {{0, 0, 10, 10}}, true, true, std::nullopt},
      {"a picture 159 high", {100, 50, 900, 209}, {{0, 0, 10, 10}}, true, true, std::nullopt},
      {"exactly 200 x 160", {100, 50, 300, 210}, {{0, 0, 10, 10}}, true, true,
       std::array<long long, 6>{11, 100, 50, 200, 160, 20}},
      {"a maximised main window stays", bild, {{0, 0, 10, 10}, std::nullopt, {0, 0}, true}, true, true, std::nullopt},
      {"a dead main window", bild, {{0, 0, 10, 10}}, false, true, std::nullopt},
      {"the window system refuses", bild, {{0, 0, 10, 10}}, true, false,
       std::array<long long, 6>{11, 100, 50, 800, 600, 20}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    Schreibtisch s;
    s.fenster[ANZEIGE] = {f.anzeige};
    if (f.ziel_da) s.fenster[ZIEL] = f.ziel;
    s.stellen_gelingt = f.gelingt;
    EXPECT_EQ(fenster_stellen(ZIEL, ANZEIGE, s.u32()), f.gestellt.has_value() && f.gelingt);
    if (f.gestellt) {
      ASSERT_EQ(s.gestellt.size(), 1u);
      EXPECT_EQ(s.gestellt[0], *f.gestellt);
    } else {
      EXPECT_TRUE(s.gestellt.empty());
    }
  }
  Schreibtisch s;
  s.fenster[ZIEL] = {{0, 0, 10, 10}};
  EXPECT_FALSE(fenster_stellen(ZIEL, ANZEIGE, s.u32())) << "a dead picture";
}

class Rueckgabe : public GrossbildTest {
 protected:
  // The description of the old program, its stamp `alter_ms` before now.
  fs::path beschreibung(const std::string& inhalt) {
    const fs::path p = work() / "uebergabe.txt";
    testing::write_file(p, inhalt);
    return p;
  }
  Rueckweg weg() {
    Rueckweg w;
    w.u32 = tisch.u32();
    w.tick = [this] { return jetzt; };
    w.spaeter = [this](int ms, QObject* halter, std::function<void()> tat) {
      EXPECT_NE(halter, nullptr);
      spaeter.emplace_back(ms, std::move(tat));
    };
    return w;
  }
  void ausfuehren(int ms) {
    for (auto& [m, tat] : spaeter) {
      if (m == ms) tat();
    }
  }
  std::vector<int> verzoegerungen() {
    std::vector<int> v;
    for (const auto& [m, tat] : spaeter) v.push_back(m);
    return v;
  }

  Schreibtisch tisch;
  std::int64_t jetzt = 5000000;
  std::vector<std::pair<int, std::function<void()>>> spaeter;
};

TEST_F(Rueckgabe, TheCircleClockFollowsTheStampWithinHalfAnHour) {
  QQuickWindow* f = fenster_bauen(FENSTER_QML);
  QQuickItem* o = overlay();
  struct Fall {
    std::string inhalt;
    bool gesetzt;
    double zeit;
  };
  const auto mit = [this](std::int64_t alter, const std::string& ringzeit = "700.5") {
    return "ringzeit=" + ringzeit + "\nringzeit_tick=" + std::to_string(jetzt - alter) + "\n";
  };
  const Fall faelle[] = {
      {mit(200), true, 900.5},
      {mit(1800000), true, 1800700.5},
      {mit(0), true, 700.5},
      {mit(1800001), false, 0},
      {mit(-1), false, 0},  // from the future
      {mit(200, "nan"), false, 0},
      {mit(200, "7x"), false, 0},
      {"ringzeit=700.5\n", false, 0},
      {"ringzeit_tick=4999800\n", false, 0},
      {"ringzeit=700.5\nringzeit_tick=4999800.5\n", false, 0},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.inhalt);
    o->setProperty("kreisZeit", -1);
    const fs::path p = beschreibung(fall.inhalt);
    EXPECT_EQ(kreis_im_takt(o, p, [this] { return jetzt; }), fall.gesetzt);
    EXPECT_DOUBLE_EQ(o->property("kreisZeit").toDouble(), fall.gesetzt ? fall.zeit : -1);
  }
  EXPECT_FALSE(kreis_im_takt(o, work() / "fehlt.txt"));
  EXPECT_FALSE(kreis_im_takt(nullptr, beschreibung(mit(200))));
  (void)f;
}

TEST_F(Rueckgabe, TheWholeReturnPlacesShowsAtOnceStepsTheCircleAndCleansUpLater) {
  QQuickWindow* f = fenster_bauen(FENSTER_QML);
  const Hwnd ziel = static_cast<Hwnd>(f->winId());
  QQuickItem* o = overlay();
  const fs::path wurzel = work() / "update-display";
  const fs::path altbild = wurzel / "0123456789abcdef0123456789abcdef" / "uebergabe.bmp";
  testing::write_file(altbild, "BM");
  const fs::path pfad = beschreibung("ringzeit=700.5\nringzeit_tick=" + std::to_string(jetzt - 200) + "\n");
  struct Fall {
    const char* was;
    platform::RECT anzeige;
    bool mit_pfad;
    bool gestellt;
    std::string zeile;
    std::vector<int> verzoegerungen;
  };
  const Fall faelle[] = {
      {"all of it", {100, 50, 900, 650}, true, true, "Rückgabe: gestellt=1 anzeige=1 takt=1", {4000, 0, 20000}},
      {"a picture too small to copy", {100, 50, 299, 650}, true, false, "Rückgabe: gestellt=0 anzeige=1 takt=1",
       {4000, 0, 20000}},
      {"no description", {100, 50, 900, 650}, false, true, "Rückgabe: gestellt=1 anzeige=1 takt=0", {4000, 20000}},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.was);
    tisch = {};
    tisch.fenster[ziel] = {{0, 0, 320, 200}};
    tisch.fenster[ANZEIGE] = {fall.anzeige};
    spaeter.clear();
    o->setProperty("sofort", false);
    o->setProperty("kreisZeit", -1);
    const auto vorher = zeilen().size();
    EXPECT_EQ(_rueckgabe(*f, ziel, ANZEIGE, fall.mit_pfad ? std::optional(pfad) : std::nullopt, wurzel, 4000, weg()),
              fall.gestellt);
    EXPECT_TRUE(o->property("sofort").toBool()) << "shown without fade";
    EXPECT_DOUBLE_EQ(o->property("kreisZeit").toDouble(), fall.mit_pfad ? 900.5 : -1);
    EXPECT_EQ(verzoegerungen(), fall.verzoegerungen);
    const auto z = zeilen();
    ASSERT_EQ(z.size(), vorher + 1);
    EXPECT_EQ(z.back(), fall.zeile);
    // The event loop turns: the clock is set once more with the time passed.
    jetzt += 16;
    ausfuehren(0);
    EXPECT_DOUBLE_EQ(o->property("kreisZeit").toDouble(), fall.mit_pfad ? 916.5 : -1);
    ausfuehren(4000);
    EXPECT_FALSE(o->property("sofort").toBool()) << "the hold is over";
    jetzt -= 16;
  }
  EXPECT_TRUE(fs::exists(altbild)) << "nothing goes before the clean-up's time";
  ausfuehren(20000);
  EXPECT_FALSE(fs::exists(altbild));
}

TEST_F(Rueckgabe, AnotherFirstWindowOrNoOverlayFallBackToTheOrdinaryStart) {
  QQuickWindow* f = fenster_bauen(FENSTER_QML);
  const Hwnd ziel = static_cast<Hwnd>(f->winId());
  tisch.fenster[ziel] = {{0, 0, 320, 200}};
  tisch.fenster[ANZEIGE] = {{100, 50, 900, 650}};
  // The sign-in window comes first.
  EXPECT_FALSE(_rueckgabe(*f, ziel + 1, ANZEIGE, std::nullopt, work(), 4000, weg()));
  EXPECT_FALSE(_rueckgabe(*f, 0, ANZEIGE, std::nullopt, work(), 4000, weg()));
  QObject kein_fenster;
  EXPECT_FALSE(_rueckgabe(kein_fenster, ziel, ANZEIGE, std::nullopt, work(), 4000, weg()));
  EXPECT_FALSE(overlay()->property("sofort").toBool()) << "the overlay untouched";
  EXPECT_TRUE(tisch.gestellt.empty());
  EXPECT_TRUE(spaeter.empty());
  const auto z = zeilen();
  ASSERT_EQ(z.size(), 3u);
  for (const auto& zeile : z) EXPECT_EQ(zeile, "Rückgabe: das erste Fenster ist nicht das Hauptfenster, gewöhnlicher Start");

  // No job: placed and shown at once, but no clock and no clean-up.
  EXPECT_TRUE(rueckgabe(*f, ziel, ANZEIGE, nullptr, 4000, weg()));
  EXPECT_TRUE(overlay()->property("sofort").toBool());
  EXPECT_EQ(verzoegerungen(), std::vector<int>{4000});
  EXPECT_EQ(zeilen().back(), "Rückgabe: gestellt=1 anzeige=1 takt=0");

  // A main window without the overlay.
  QQuickWindow* ohne = fenster_bauen(R"(
import QtQuick
import QtQuick.Window
Window { width: 320; height: 200 }
)");
  const Hwnd griff = static_cast<Hwnd>(ohne->winId());
  tisch.fenster[griff] = {{0, 0, 320, 200}};
  spaeter.clear();
  EXPECT_TRUE(_rueckgabe(*ohne, griff, ANZEIGE, work() / "uebergabe.txt", std::nullopt, 4000, weg()));
  EXPECT_TRUE(spaeter.empty());
  EXPECT_EQ(zeilen().back(), "Rückgabe: gestellt=1 anzeige=0 takt=0");
}

// The window calls of the simulated desktop: the picture's window and Qt's
// main window as two native windows.
TEST_F(Rueckgabe, TheWindowSystemsCallsPlaceTheMainWindow) {
  auto desktop = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desktop};
  QQuickWindow* f = fenster_bauen(FENSTER_QML);
  const auto ziel = static_cast<platform::Hwnd>(f->winId());
  constexpr std::uint32_t SICHTBAR = 0x10000000;
  desktop->chrome()->adopt_window(ziel, {0, 0, 320, 200}, 0x86000000 | SICHTBAR);
  desktop->chrome()->adopt_window(ANZEIGE, {100, 50, 900, 650}, 0x86000000 | SICHTBAR);
  const std::map<std::string, std::string> u = {{std::string(UMGEBUNG_ANZEIGE), std::to_string(ANZEIGE)}};
  ASSERT_EQ(rueckgabe_anzeige(u), ANZEIGE);
  EXPECT_TRUE(fenster_stellen(ziel, ANZEIGE));
  const auto r = platform::chrome_api()->get_window_rect(ziel);
  ASSERT_TRUE(r.ok());
  const std::array<int, 4> ltrb = {r.value.left, r.value.top, r.value.right, r.value.bottom};
  EXPECT_EQ(ltrb, (std::array<int, 4>{100, 50, 900, 650}));
}

}  // namespace
}  // namespace quorvel::update_grossbild
