#include "discord/pushmute/einrichtungstaste.h"

#include <gtest/gtest.h>

#include "../tasten_fixture.h"
#include "data_folders.h"
#include "platform/process.h"
#include "platform/window_list.h"

namespace quorvel::discord::pushmute {
namespace {

namespace fs = std::filesystem;
using discord_pushmute::F24Guard;
using discord_pushmute::GuardOptions;
using discord_pushmute::PushMuteGuard;
using discord_pushmute::testing_tasten::Ereignis;
using discord_pushmute::testing_tasten::grund;
using platform::Hwnd;
using platform::Pid;

// Discord's processes and windows on the simulated desktop, with our own
// settings page in front and a text editor beside; a real F24 guard whose
// guardian is this test.
class Einrichtungstaste : public discord_pushmute::testing_tasten::TastenTest {
 protected:
  void SetUp() override {
    TastenTest::SetUp();
    editor = desk.add_window({.class_name = "Edit"});
    // The user just clicked on our settings page, which may hand the
    // foreground on.
    seite = desk.add_own_window({.class_name = "Qt"});
    desk.user_activates(seite);
    haupt = desk.add_process({.image = "discord.exe"});
    neben = desk.add_process({.image = "discord.exe"});
    karte = {{static_cast<int>(haupt), 100.0}, {static_cast<int>(neben), 101.0}};
  }
  ProcessMap probe() {
    const std::lock_guard l(m);
    return karte;
  }
  Hwnd fenster(Pid pid, bool sichtbar = true, bool iconic = false) {
    return desk.add_window({.pid = pid, .class_name = "Chrome_WidgetWin_1", .visible = sichtbar, .iconic = iconic,
                            .takes_text = false});
  }
  std::shared_ptr<PushMuteGuard> guard(std::function<void()> vorher) {
    GuardOptions o;
    o.path = ordner / "discord_f24_journal.json";
    o.process_probe = [this] { return probe(); };
    o.watcher = [](const std::string&) { return static_cast<long long>(platform::current_process_id()); };
    o.alive = [](long long, long long) { return true; };
    o.before_input = std::move(vorher);
    return std::make_shared<F24Guard>(std::move(o));
  }
  TastenOptionen tasten(double delay = 0.0) {
    TastenOptionen o;
    o.process_probe = [this] { return probe(); };
    o.guard_factory = [this](std::function<void()> vorher) { return guard(std::move(vorher)); };
    o.delay = delay;
    return o;
  }
  bool nur_ein_druck() {
    const std::vector<Ereignis> erwartet{{discord_pushmute::VK_F24, 0}, {discord_pushmute::VK_F24, 2}};
    return events() == erwartet;
  }

  fs::path ordner = quorvel::testing::fresh_directory("einrichtungstaste");
  Hwnd editor = 0, seite = 0;
  Pid haupt = 0, neben = 0;
  ProcessMap karte;
};

TEST_F(Einrichtungstaste, TheWindowListNamesTopLevelWindowsOnly) {
  const Hwnd oben = fenster(haupt);
  const Hwnd kind = desk.add_window({.pid = haupt, .parent = oben});
  const auto liste = platform::window_list_api();
  ASSERT_NE(liste, nullptr);
  const auto alle = liste->enum_windows().value;
  EXPECT_NE(std::find(alle.begin(), alle.end(), oben), alle.end());
  EXPECT_EQ(std::find(alle.begin(), alle.end(), kind), alle.end());
  desk.close_window(oben);
  const auto danach = liste->enum_windows().value;
  EXPECT_EQ(std::find(danach.begin(), danach.end(), oben), danach.end());
}

TEST_F(Einrichtungstaste, FocusRestoresTheFirstVisibleDiscordWindow) {
  fenster(neben, false);                       // in the notification area
  const Hwnd klein = fenster(neben, true, true);  // minimised
  const Hwnd zweites = fenster(haupt);
  EXPECT_TRUE(_focus_discord(karte));
  EXPECT_EQ(desk.foreground(), klein);
  EXPECT_FALSE(platform::window_api()->is_iconic(klein).value);
  EXPECT_NE(desk.foreground(), zweites);
  EXPECT_FALSE(_focus_discord({}));
}

TEST_F(Einrichtungstaste, OpeningDiscord) {
  std::vector<fs::path> starts;
  OeffnenOptionen o;
  o.processes = [this] { return probe(); };
  o.installed_exe = [] { return fs::path("C:/Discord/app-1.0.9/Discord.exe"); };
  o.starten = [&](const fs::path& exe) { starts.push_back(exe); };

  // Running but closed to the notification area: nothing to raise, nothing started.
  fenster(haupt, false);
  EXPECT_EQ(grund([&] { open_discord(o); }), "discord.setup.error.foreground");
  EXPECT_TRUE(starts.empty());

  // Not running, not installed: false without a start.
  karte.clear();
  OeffnenOptionen ohne = o;
  ohne.installed_exe = [] { return std::optional<fs::path>(); };
  EXPECT_FALSE(open_discord(ohne));
  EXPECT_TRUE(starts.empty());

  // Started: its window shows after 3 s and is found by the poll.
  const auto beginn = desk.clock().now();
  desk.clock().schedule_after(std::chrono::seconds(3), [this] {
    const Pid neu = desk.add_process({.image = "discord.exe"});
    {
      const std::lock_guard l(m);
      karte = {{static_cast<int>(neu), 200.0}};
    }
    fenster(neu);
  });
  EXPECT_TRUE(open_discord(o));
  EXPECT_EQ(starts.size(), 1U);
  EXPECT_LT(elapsed_since(beginn), std::chrono::milliseconds(3200));

  // A start whose window never shows.
  karte.clear();
  starts.clear();
  const auto zweiter = desk.clock().now();
  EXPECT_EQ(grund([&] { open_discord(o); }), "discord.setup.error.foreground");
  EXPECT_GE(elapsed_since(zweiter), std::chrono::seconds(7));

  // The start's own refusals pass through.
  o.starten = [](const fs::path&) { throw discord_pushmute::PushMuteError("discord.setup.error.busy"); };
  EXPECT_EQ(grund([&] { open_discord(o); }), "discord.setup.error.busy");
}

TEST_F(Einrichtungstaste, TheKeyGoesOnlyToTheDiscordInFront) {
  const Hwnd vorn = fenster(haupt);
  desk.user_activates(vorn);
  ASSERT_TRUE(send_setup_key(tasten()));
  EXPECT_TRUE(nur_ein_druck());
  EXPECT_FALSE(f24_unten());

  const struct {
    const char* fall;
    std::function<void()> waehrend_der_wartezeit;
    const char* grund;
  } faelle[] = {
      {"another program in front", [this] { desk.user_activates(editor); }, "discord.setup.error.foreground"},
      {"Discord restarted", [this] { karte[0].second = 300.0; }, "discord.setup.error.foreground"},
      {"Discord closed", [this] { karte.clear(); }, "discord.setup.error.foreground"},
  };
  for (const auto& f : faelle) {
    desk.user_activates(vorn);
    vergessen();
    desk.clock().schedule_after(std::chrono::seconds(2), [&] {
      const std::lock_guard l(m);
      f.waehrend_der_wartezeit();
    });
    EXPECT_EQ(grund([&] { send_setup_key(tasten(4.0)); }), f.grund) << f.fall;
    EXPECT_TRUE(events().empty()) << f.fall;
    karte = {{static_cast<int>(haupt), 100.0}, {static_cast<int>(neben), 101.0}};
  }
  karte.clear();
  EXPECT_EQ(grund([&] { send_setup_key(tasten()); }), "discord.setup.error.discord");
}

TEST_F(Einrichtungstaste, LeavingDiscordRightBeforeTheKeyStopsIt) {
  const Hwnd vorn = fenster(haupt);
  desk.user_activates(vorn);
  auto o = tasten();
  o.guard_factory = [this](std::function<void()> vorher) {
    return guard([this, vorher] {
      desk.user_activates(editor);  // the user clicks away inside the guard
      vorher();
    });
  };
  EXPECT_EQ(grund([&] { send_setup_key(o); }), "discord.setup.error.foreground");
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(f24_unten());
}

TEST_F(Einrichtungstaste, AFailedReleaseCarriesTheGuard) {
  desk.user_activates(fenster(haupt));
  struct Klemmt final : PushMuteGuard {
    void beginnen() override { gedrueckt = true; }
    void beenden() override { throw std::runtime_error("klemmt"); }
    void kontrollieren() override {}
    bool nachfuehren() noexcept override { return false; }
    bool held() const override { return gedrueckt; }
    fs::path path() const override { return {}; }
    bool gedrueckt = false;
  };
  auto klemmt = std::make_shared<Klemmt>();
  auto o = tasten();
  o.guard_factory = [klemmt](std::function<void()>) { return klemmt; };
  try {
    send_setup_key(o);
    FAIL() << "no error";
  } catch (const SetupKeyReleaseError& e) {
    EXPECT_STREQ(e.what(), "discord.setup.error.release");
    EXPECT_EQ(e.guard, klemmt);
    try {
      std::rethrow_if_nested(e);
      FAIL() << "no cause";
    } catch (const std::runtime_error& ursache) {
      EXPECT_STREQ(ursache.what(), "klemmt");
    }
  }
}

}  // namespace
}  // namespace quorvel::discord::pushmute
