#include "notes/sprachnotizen/alte_app.h"

#include "sim_desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace quorvel::sprachnotizen::alte_app {
namespace {

using platform::sim::ProcessSpec;
using platform::sim::WindowSpec;

constexpr const char* ALTE_APP = "C:\\Program Files\\Quorvel Notizen\\Quorvel-Notizen.exe";

class AlteAppWindows : public testing::SimDesktopTest {
 protected:
  std::unique_ptr<System> system() {
    return windows_system({desk.process_control(), desk.windows(), desk.windows(), desk.chrome()});
  }
  int prozess(const char* image = ALTE_APP, std::optional<std::uint32_t> session = 1) {
    ProcessSpec s;
    s.image = image;
    s.session = session;
    return static_cast<int>(desk.add_process(s));
  }
  platform::Hwnd fenster(int pid, bool sichtbar = true) {
    WindowSpec w;
    w.pid = static_cast<platform::Pid>(pid);
    const auto h = desk.add_window(w);
    desk.set_visible(h, sichtbar);
    return h;
  }
  // Process handles open now: every act closes what it opened.
  std::size_t offene_griffe() {
    auto s = desk.state();
    std::lock_guard l(s->mutex);
    return std::count_if(s->handles.begin(), s->handles.end(), [](const auto& h) {
      return h.second.kind == platform::sim::HandleKind::process || h.second.kind == platform::sim::HandleKind::event;
    });
  }
  std::vector<std::string> waits() {
    std::vector<std::string> out;
    for (const auto& e : desk.trace().of_kind("wait")) out.push_back(e.detail);
    return out;
  }
};

TEST_F(AlteAppWindows, ListsTheOlderAppOnlyInTheOwnSession) {
  const int hier = prozess();
  const int fremd = prozess(ALTE_APP, 2);
  const int editor = prozess("C:\\Tools\\editor.exe", 2);
  auto sys = system();
  auto pids = [&] {
    std::vector<int> out;
    for (const auto& p : sys->prozesse()) out.push_back(p.pid);
    return out;
  };
  const auto liste = pids();
  EXPECT_NE(std::find(liste.begin(), liste.end(), hier), liste.end());
  EXPECT_EQ(std::find(liste.begin(), liste.end(), fremd), liste.end());
  EXPECT_NE(std::find(liste.begin(), liste.end(), editor), liste.end());
  EXPECT_FALSE(sys->beenden(fremd, 1.0));
  EXPECT_FALSE(sys->schliessen_bitten(fremd));

  // Without a readable own session no session test is made.
  desk.set_session(desk.own_pid(), std::nullopt);
  const auto ohne = pids();
  EXPECT_NE(std::find(ohne.begin(), ohne.end(), fremd), ohne.end());
  EXPECT_TRUE(sys->beenden(fremd, 0.0));
}

TEST_F(AlteAppWindows, ActsOnlyOnAHandleThatStillBearsTheName) {
  const int wieder = prozess();
  fenster(wieder);
  desk.reuse_pid(static_cast<platform::Pid>(wieder), ProcessSpec{.image = "C:\\Tools\\editor.exe"});
  const int umbenannt = prozess("C:\\Program Files\\Quorvel Notizen\\helfer.exe");
  const int ohne_sitzung = prozess(ALTE_APP, std::nullopt);
  const int ziele[] = {wieder, umbenannt, ohne_sitzung, 0, -4, static_cast<int>(desk.own_pid()), 99999};
  auto sys = system();
  for (const int pid : ziele) {
    fenster(pid > 0 && pid != 99999 ? pid : prozess());
    EXPECT_FALSE(sys->schliessen_bitten(pid)) << pid;
    EXPECT_FALSE(sys->beenden(pid, 1.0)) << pid;
    EXPECT_EQ(sys->warten_auf_ende({pid}), nullptr) << pid;
  }
  EXPECT_EQ(desk.trace().count("terminate"), 0u);
  EXPECT_EQ(desk.trace().count("post"), 0u);
  EXPECT_EQ(offene_griffe(), 0u);
}

TEST_F(AlteAppWindows, TheHardEndWaitsItsTimeInWholeMilliseconds) {
  const struct {
    double frist_s;
    const char* wartet;
  } faelle[] = {{3.0, "1 handles, 3000 ms"}, {2.0, "1 handles, 2000 ms"}, {0.0015, "1 handles, 1 ms"},
                {0.0, "1 handles, 0 ms"},    {-1.0, "1 handles, 0 ms"}};
  auto sys = system();
  for (const auto& f : faelle) {
    desk.trace().clear();
    const int pid = prozess();
    EXPECT_TRUE(sys->beenden(pid, f.frist_s)) << f.frist_s;
    const auto ende = desk.trace().of_kind("terminate");
    ASSERT_EQ(ende.size(), 1u);
    EXPECT_EQ(ende[0].detail, "process " + std::to_string(pid) + " exit code 1");
    EXPECT_EQ(waits(), std::vector<std::string>{f.wartet}) << f.frist_s;
  }
  ProcessSpec zaeh;
  zaeh.image = ALTE_APP;
  zaeh.can_end = false;
  EXPECT_FALSE(sys->beenden(static_cast<int>(desk.add_process(zaeh)), 1.0));
  EXPECT_EQ(offene_griffe(), 0u);
}

TEST_F(AlteAppWindows, CloseRequestsGoOnlyToVisibleWindows) {
  auto sys = system();
  const int nur_tray = prozess();
  const auto tray = fenster(nur_tray, false);
  EXPECT_FALSE(sys->schliessen_bitten(nur_tray));
  EXPECT_TRUE(desk.chrome()->posted_to(tray).empty());

  const int zwei = prozess();
  const auto a = fenster(zwei);
  const auto versteckt = fenster(zwei, false);
  const auto b = fenster(zwei);
  const auto anderer = fenster(prozess());
  EXPECT_TRUE(sys->schliessen_bitten(zwei));
  std::vector<platform::Hwnd> gebeten;
  for (const auto& e : desk.trace().of_kind("post")) {
    EXPECT_EQ(e.detail, "message 16");
    gebeten.push_back(e.hwnd);
  }
  EXPECT_EQ(gebeten, (std::vector<platform::Hwnd>{a, b}));
  EXPECT_TRUE(desk.chrome()->posted_to(versteckt).empty());
  EXPECT_TRUE(desk.chrome()->posted_to(anderer).empty());
  EXPECT_TRUE(desk.windows()->is_window(a).value);  // asked, not ended
  EXPECT_EQ(offene_griffe(), 0u);
}

TEST_F(AlteAppWindows, WaitingForOneEnd) {
  auto sys = system();
  EXPECT_TRUE(sys->ende_abwarten(99999, 1.0));  // no such process: gone
  EXPECT_FALSE(sys->ende_abwarten(0, 1.0));
  ProcessSpec verschlossen;
  verschlossen.image = ALTE_APP;
  verschlossen.can_open = false;
  EXPECT_FALSE(sys->ende_abwarten(static_cast<int>(desk.add_process(verschlossen)), 1.0));

  const int bleibt = prozess();
  const auto start = desk.clock().now();
  EXPECT_FALSE(sys->ende_abwarten(bleibt, 2.0));
  EXPECT_EQ(elapsed_since(start), platform::Micros{2'000'000});

  const int geht = prozess();
  desk.clock().schedule_after(platform::Micros{1'000'000}, [&] { desk.end_process(static_cast<platform::Pid>(geht)); });
  EXPECT_TRUE(sys->ende_abwarten(geht, 3.0));
  EXPECT_EQ(offene_griffe(), 0u);
}

TEST_F(AlteAppWindows, TheWatcherTakesAtMost63AndAWakeWins) {
  auto sys = system();
  std::vector<int> pids;
  for (int i = 0; i < 70; ++i) pids.push_back(prozess());
  auto w = sys->warten_auf_ende(pids);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(offene_griffe(), 64u);  // 63 processes and the wake event
  // A wake before the wait is not lost, and it wins over an end.
  desk.end_process(static_cast<platform::Pid>(pids[5]));
  w->wecken();
  EXPECT_EQ(w->warte(), "geweckt");
  EXPECT_EQ(waits(), std::vector<std::string>{"64 handles, infinite"});
  EXPECT_EQ(offene_griffe(), 0u);
  w->wecken();  // after closing: nothing

  // The 64th and later ids are not watched.
  std::vector<int> spaet(pids.begin() + 6, pids.end());
  auto w2 = sys->warten_auf_ende(spaet);
  ASSERT_NE(w2, nullptr);
  auto ergebnis = std::async(std::launch::async, [&] { return w2->warte(); });
  desk.end_process(static_cast<platform::Pid>(spaet[10]));
  EXPECT_EQ(ergebnis.get(), "ende");
  EXPECT_EQ(offene_griffe(), 0u);

  EXPECT_EQ(sys->warten_auf_ende({static_cast<int>(desk.own_pid()), prozess("C:\\Tools\\editor.exe")}), nullptr);
  EXPECT_EQ(offene_griffe(), 0u);
}

TEST_F(AlteAppWindows, AWakeFromAnotherThreadEndsTheWait) {
  auto sys = system();
  auto w = sys->warten_auf_ende({prozess()});
  ASSERT_NE(w, nullptr);
  auto ergebnis = std::async(std::launch::async, [&] { return w->warte(); });
  w->wecken();
  EXPECT_EQ(ergebnis.get(), "geweckt");
}

}  // namespace
}  // namespace quorvel::sprachnotizen::alte_app
