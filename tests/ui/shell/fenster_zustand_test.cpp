#include "ui/shell/fenster_zustand.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

#include <map>
#include <memory>

#include "gui_app.h"

namespace quorvel::ui_qml {
namespace {

// A native desktop as the chrome reports it: one real window, its state.
struct FakeDesktop {
  win_chrome::Hwnd echt = 0;
  bool maximiert = false, vollbild = false, minimiert = false, wirft = false;
  std::vector<std::string> aufrufe;

  void binden() {
    auto lies = [this](bool FakeDesktop::*feld) {
      return [this, feld](win_chrome::Hwnd h) {
        if (wirft) throw std::runtime_error("weg");
        return h == echt && this->*feld;
      };
    };
    auto tu = [this](std::string name, std::function<void()> wirkung) {
      return [this, name, wirkung](win_chrome::Hwnd h) {
        aufrufe.push_back(name);
        if (h != echt) return false;
        wirkung();
        return true;
      };
    };
    win_chrome::binden({
        .ist_fenster = [this](win_chrome::Hwnd h) { return h != 0 && h == echt; },
        .stile_pruefen = tu("stile_pruefen", [] {}),
        .ist_maximiert = lies(&FakeDesktop::maximiert),
        .ist_minimiert = lies(&FakeDesktop::minimiert),
        .ist_vollbild = lies(&FakeDesktop::vollbild),
        .maximieren = tu("maximieren", [this] { maximiert = true; }),
        .minimieren = tu("minimieren", [this] { minimiert = true; }),
        .wiederherstellen = tu("wiederherstellen", [this] { maximiert = minimiert = false; }),
        .vollbild_umschalten = tu("vollbild_umschalten", [this] { vollbild = !vollbild; }),
        .vordergrund_erzwingen = nullptr,
        .install = nullptr,
    });
  }
  ~FakeDesktop() { win_chrome::binden({}); }
};

class FensterZustandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::gui_app();
    fenster = std::make_unique<QWindow>();
    desktop.echt = static_cast<win_chrome::Hwnd>(fenster->winId());
    desktop.binden();
  }
  void binde(bool mit_verwaltung = true) {
    zustand.anbinden([this] { return fenster.get(); }, [mit_verwaltung] { return mit_verwaltung; });
  }
  FakeDesktop desktop;
  std::unique_ptr<QWindow> fenster;
  FensterZustand zustand;
};

TEST_F(FensterZustandTest, UnboundReadsNoWindowAndActionsDoNothing) {
  FensterZustand frei;
  EXPECT_FALSE(frei.aktiv());
  EXPECT_TRUE(frei.imBild());
  EXPECT_FALSE(frei.maximiert() || frei.vollbild() || frei.minimiert());
  EXPECT_FALSE(frei.maxknopf().has_value());
  EXPECT_FALSE(frei.umschalten());
  EXPECT_EQ(frei._hwnd(), 0u);
}

TEST_F(FensterZustandTest, ReadsWindowsStateAndEmitsOncePerChange) {
  desktop.maximiert = true;
  desktop.minimiert = true;
  QSignalSpy zustand_spy(&zustand, &FensterZustand::zustandChanged);
  QSignalSpy aktiv_spy(&zustand, &FensterZustand::aktivChanged);
  binde();
  EXPECT_TRUE(zustand.aktiv());
  EXPECT_TRUE(zustand.maximiert());
  EXPECT_TRUE(zustand.minimiert());
  EXPECT_EQ(zustand_spy.count(), 1);  // two values changed, one signal
  EXPECT_EQ(aktiv_spy.count(), 1);
  zustand.pruefen();
  EXPECT_EQ(zustand_spy.count(), 1);
  EXPECT_EQ(desktop.aufrufe.front(), "stile_pruefen");
}

TEST_F(FensterZustandTest, StylesAreNeverRepairedWithoutTheChrome) {
  binde(false);
  EXPECT_TRUE(zustand.aktiv());
  EXPECT_TRUE(desktop.aufrufe.empty());
}

TEST_F(FensterZustandTest, AGoneWindowOrAFailingReadGivesTheSafeValues) {
  desktop.maximiert = true;
  binde();
  QSignalSpy aktiv_spy(&zustand, &FensterZustand::aktivChanged);
  desktop.wirft = true;
  zustand.pruefen();
  EXPECT_FALSE(zustand.maximiert());
  desktop.wirft = false;
  fenster.reset();
  zustand.pruefen();
  EXPECT_FALSE(zustand.aktiv());
  EXPECT_EQ(aktiv_spy.count(), 1);
  EXPECT_TRUE(zustand.imBild());
}

TEST_F(FensterZustandTest, ToggleDecidesOnTheLastReading) {
  binde();
  struct Fall {
    bool maximiert, vollbild;
    const char* erwartet;
  };
  for (const Fall& f : {Fall{false, false, "maximieren"}, Fall{true, false, "wiederherstellen"},
                        Fall{true, true, "vollbild_umschalten"}}) {
    desktop.maximiert = f.maximiert;
    desktop.vollbild = f.vollbild;
    zustand.pruefen();
    desktop.aufrufe.clear();
    EXPECT_TRUE(zustand.umschalten());
    EXPECT_EQ(desktop.aufrufe.front(), f.erwartet);
  }
  // The action's answer shows at once.
  desktop.vollbild = false;
  desktop.maximiert = false;
  zustand.pruefen();
  zustand.maximieren();
  EXPECT_TRUE(zustand.maximiert());
}

TEST_F(FensterZustandTest, HoverAndButtonRectangle) {
  QSignalSpy spy(&zustand, &FensterZustand::maxKnopfHoverChanged);
  zustand.setze_hover(true);
  zustand.setze_hover(true);
  zustand.setze_hover(false);
  EXPECT_EQ(spy.count(), 2);
  zustand.setMaxKnopf(10, 0, 46, 44);
  EXPECT_EQ(*zustand.maxknopf(), QRectF(10, 0, 46, 44));
}

TEST_F(FensterZustandTest, RebindingKeepsOneWatch) {
  binde();
  ASSERT_TRUE(zustand.wache_laeuft());
  const auto timer = zustand.findChildren<QTimer*>();
  binde();
  EXPECT_EQ(zustand.findChildren<QTimer*>().size(), timer.size());
  EXPECT_EQ(timer.size(), 1);
  EXPECT_EQ(timer.front()->interval(), FensterZustand::WACHE_MS);
}

}  // namespace
}  // namespace quorvel::ui_qml
