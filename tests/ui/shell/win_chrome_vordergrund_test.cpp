#include <gtest/gtest.h>

#include <QWindow>

#include <algorithm>

#include "chrome_desktop.h"
#include "gui_app.h"

namespace quorvel::ui_qml::testfakes {
namespace {

using namespace platform;
using sim::Pump;
using win_chrome::FokusApi;

template <class R, class... A>
std::function<R(A...)> zeichne(std::function<R(A...)> f, std::vector<std::string>* log, const char* name) {
  return [f, log, name](A... a) {
    log->push_back(name);
    return f(a...);
  };
}

// The platform's focus calls, each call written down by name.
FokusApi aufzeichnend(std::vector<std::string>* log) {
  FokusApi f = win_chrome::fokus_api();
#define ZEICHNE(feld) f.feld = zeichne(f.feld, log, #feld)
  ZEICHNE(is_window);
  ZEICHNE(is_iconic);
  ZEICHNE(show_window);
  ZEICHNE(ex_style);
  ZEICHNE(set_window_pos);
  ZEICHNE(set_foreground_window);
  ZEICHNE(get_foreground_window);
  ZEICHNE(get_window_thread_id);
  ZEICHNE(antwortet);
  ZEICHNE(attach_thread_input);
  ZEICHNE(bring_window_to_top);
  ZEICHNE(allow_set_foreground_window);
  ZEICHNE(flash_window_ex);
  ZEICHNE(get_current_thread_id);
#undef ZEICHNE
  return f;
}

class Vordergrund : public ::testing::Test {
 protected:
  void SetUp() override {
    h = desktop.adopt(fenster);
    anbieter = aufzeichnend(&aufrufe);
    win_chrome::fokus_api_ersetzen([this] { return anbieter; });
  }
  // Another program holds the foreground; Windows refuses ours.
  Hwnd fremd_vorne(Pump pump = Pump::answers) {
    const Hwnd anderes = desktop.desktop->add_window({.class_name = "Notepad", .pump = pump});
    desktop.desktop->user_activates(anderes);
    return anderes;
  }
  bool gerufen(const std::string& name) const { return std::count(aufrufe.begin(), aufrufe.end(), name) > 0; }
  std::size_t spuren(const char* art) const { return desktop.desktop->trace().count(art); }

  bool app = (testing::gui_app(), true);
  ChromeDesktop desktop;
  QWindow fenster;
  Hwnd h = 0;
  FokusApi anbieter;
  std::vector<std::string> aufrufe;
};

TEST_F(Vordergrund, AMinimisedWindowIsRestoredLiftedAndBroughtUp) {
  desktop.desktop->gui()->set_window_pos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_TRUE(win_chrome::minimieren(h));
  EXPECT_TRUE(win_chrome::vordergrund_erzwingen(h));
  EXPECT_FALSE(win_chrome::ist_minimiert(h));
  EXPECT_EQ(desktop.desktop->foreground(), h);
  EXPECT_FALSE(desktop.desktop->gui()->is_topmost(h)) << "never left topmost";
  EXPECT_EQ(desktop.desktop->gui()->z_order().front(), h);
  EXPECT_FALSE(gerufen("attach_thread_input"));
  EXPECT_EQ(spuren("flash"), 0u);
  EXPECT_EQ(desktop.chrome.style_of(h), QT_RAHMENLOS) << "no style touched";
}

TEST_F(Vordergrund, RefusedTheInputIsAttachedForAMomentAndAlwaysParted) {
  fremd_vorne();
  EXPECT_TRUE(win_chrome::vordergrund_erzwingen(h));
  EXPECT_EQ(desktop.desktop->foreground(), h);
  EXPECT_TRUE(desktop.chrome.attached().empty());
  const auto ledger = desktop.desktop->trace().of_kind("attach");
  ASSERT_EQ(ledger.size(), 2u);
  EXPECT_EQ(ledger[0].detail.rfind("on ", 0), 0u);
  EXPECT_EQ(ledger[1].detail.rfind("off ", 0), 0u);
  EXPECT_EQ(spuren("flash"), 0u);
}

TEST_F(Vordergrund, WhenEveryRungIsRefusedTheTaskbarButtonFlashes) {
  struct Fall {
    const char* was;
    Pump pump;
    bool verweigert;
  };
  for (const Fall& f : {Fall{"attachment refused", Pump::answers, true},
                        Fall{"the foreground thread hangs", Pump::hung, false}}) {
    desktop.desktop->trace().clear();
    aufrufe.clear();
    fremd_vorne(f.pump);
    desktop.chrome.refuse_attach(f.verweigert);
    EXPECT_TRUE(win_chrome::vordergrund_erzwingen(h)) << f.was;
    EXPECT_NE(desktop.desktop->foreground(), h);
    const auto blinken = desktop.desktop->trace().of_kind("flash");
    ASSERT_EQ(blinken.size(), 1u) << f.was;
    EXPECT_EQ(blinken[0].detail, "15 0 0") << "FLASHW_ALL | FLASHW_TIMERNOFG, until it comes forward";
    EXPECT_EQ(desktop.desktop->trace().count("attach"), f.verweigert ? 1u : 0u) << "no parting without attaching";
    EXPECT_TRUE(gerufen("bring_window_to_top")) << f.was;
    EXPECT_TRUE(desktop.chrome.attached().empty());
  }
}

TEST_F(Vordergrund, FailingCallsInsideTheAttachmentAreSwallowedAndItStillParts) {
  fremd_vorne();
  int versuche = 0;
  anbieter.set_foreground_window = [&](Hwnd) -> bool {
    if (++versuche == 1) return false;
    throw std::runtime_error("weg");
  };
  anbieter.bring_window_to_top = [](Hwnd) -> bool { throw std::runtime_error("weg"); };
  EXPECT_TRUE(win_chrome::vordergrund_erzwingen(h));
  EXPECT_TRUE(desktop.chrome.attached().empty());
  EXPECT_EQ(desktop.desktop->trace().count("attach"), 2u);
  EXPECT_EQ(spuren("flash"), 1u);
}

TEST_F(Vordergrund, NoForeignForegroundThreadMeansNoAttachment) {
  anbieter.set_foreground_window = zeichne(std::function<bool(Hwnd)>([](Hwnd) { return false; }), &aufrufe,
                                           "set_foreground_window");
  struct Fall {
    const char* was;
    Hwnd vorne;
  };
  QWindow eigenes;
  const Hwnd eigen = desktop.adopt(eigenes, {0, 0, 10, 10});
  for (const Fall& f : {Fall{"none", 0}, Fall{"our own thread's", eigen}}) {
    aufrufe.clear();
    anbieter.get_foreground_window = [v = f.vorne] { return v; };
    EXPECT_TRUE(win_chrome::vordergrund_erzwingen(h)) << f.was;
    EXPECT_FALSE(gerufen("attach_thread_input")) << f.was;
    EXPECT_TRUE(gerufen("bring_window_to_top")) << f.was;
    EXPECT_EQ(std::count(aufrufe.begin(), aufrufe.end(), "set_foreground_window"), 2) << f.was;
  }
}

TEST_F(Vordergrund, ATopmostWindowStaysTopmost) {
  desktop.desktop->gui()->set_window_pos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_TRUE(desktop.desktop->gui()->is_topmost(h));
  EXPECT_TRUE(win_chrome::vordergrund_erzwingen(h));
  EXPECT_TRUE(desktop.desktop->gui()->is_topmost(h));
  EXPECT_FALSE(gerufen("set_window_pos"));
}

TEST_F(Vordergrund, NoWindowNoCallAndErrorsGiveFalse) {
  EXPECT_FALSE(win_chrome::vordergrund_erzwingen(0));
  EXPECT_TRUE(aufrufe.empty());
  desktop.desktop->close_window(h);
  EXPECT_FALSE(win_chrome::vordergrund_erzwingen(h));
  EXPECT_EQ(aufrufe, std::vector<std::string>{"is_window"});
  anbieter.is_window = [](Hwnd) -> bool { throw std::runtime_error("weg"); };
  EXPECT_FALSE(win_chrome::vordergrund_erzwingen(h));
  win_chrome::fokus_api_ersetzen({});
  platform::SimulatedDesktopScope ohne(nullptr);
  EXPECT_FALSE(win_chrome::vordergrund_erzwingen(h));
  EXPECT_FALSE(win_chrome::vordergrund_freigeben());
}

TEST_F(Vordergrund, TheReleaseOfASecondStartAllowsEveryProcess) {
  EXPECT_TRUE(win_chrome::vordergrund_freigeben());
  ASSERT_EQ(desktop.desktop->trace().of_kind("foreground").back().detail, "allowed 0xffffffff");
  desktop.desktop->set_locked(true);
  EXPECT_FALSE(win_chrome::vordergrund_freigeben());
  anbieter.allow_set_foreground_window = [](std::uint32_t) -> bool { throw std::runtime_error("weg"); };
  EXPECT_FALSE(win_chrome::vordergrund_freigeben());
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
