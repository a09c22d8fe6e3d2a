#include "discord/pushmute/einrichtungstaste.h"

#include <algorithm>
#include <chrono>

#include "discord/pushmute/erkennung.h"
#include "platform/backend.h"
#include "platform/chrome_api.h"
#include "platform/window_list.h"

namespace quorvel::discord::pushmute {

namespace {

using discord_pushmute::PushMuteError;

[[noreturn]] void vordergrund() { throw PushMuteError("discord.setup.error.foreground"); }

bool enthaelt(const ProcessMap& karte, long long pid) {
  return std::any_of(karte.begin(), karte.end(), [&](const auto& p) { return p.first == pid; });
}

void schlafen(double sekunden) {
  const auto uhr = platform::clock();
  uhr->sleep_for(std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(sekunden)));
}

double jetzt() { return platform::clock()->seconds(); }

long long vorne_pid(platform::WindowApi& fenster) {
  const auto vorne = fenster.get_foreground_window();
  if (!vorne.ok() || !vorne.value) return 0;
  const auto wer = fenster.get_window_thread_process_id(vorne.value);
  return wer.ok() ? static_cast<long long>(wer.value.process) : 0;
}

}  // namespace

bool _focus_discord(const ProcessMap& running) {
  if (running.empty()) return false;
  const auto fenster = platform::window_api();
  const auto liste = platform::window_list_api();
  if (!fenster || !liste) return false;
  const auto alle = liste->enum_windows();
  if (!alle.ok()) return false;
  platform::Hwnd erstes = 0;
  for (const platform::Hwnd h : alle.value) {
    const auto wer = fenster->get_window_thread_process_id(h);
    if (!wer.ok() || !enthaelt(running, wer.value.process)) continue;
    const auto sichtbar = fenster->is_window_visible(h);
    if (sichtbar.ok() && sichtbar.value) {
      erstes = h;
      break;
    }
  }
  if (!erstes) return false;
  (void)liste->show_top_level(erstes, platform::SW_RESTORE);
  (void)fenster->set_foreground_window(erstes);
  if (enthaelt(running, vorne_pid(*fenster))) return true;
  vordergrund();
}

bool open_discord(const OeffnenOptionen& o) {
  const auto karte = [&] { return o.processes ? o.processes() : processes(); };
  const ProcessMap laufend = karte();
  if (!laufend.empty()) {
    if (_focus_discord(laufend)) return true;
    // Closed to the notification area: nothing to raise, and a running
    // Discord is never started twice.
    vordergrund();
  }
  const auto exe = o.installed_exe ? o.installed_exe() : installed_exe();
  if (!exe) return false;
  if (!o.starten) throw PushMuteError("discord.setup.error.discord");
  o.starten(*exe);
  const double frist = jetzt() + START_WAIT_S;
  while (jetzt() < frist) {
    const ProcessMap neu = karte();
    if (!neu.empty() && _focus_discord(neu)) return true;
    schlafen(START_POLL_S);
  }
  vordergrund();
}

bool send_setup_key(const TastenOptionen& o) {
  const auto keys = o.keys ? o.keys : std::make_shared<discord_pushmute::WindowsKeys>();
  const std::function<ProcessMap()> probe = o.process_probe ? o.process_probe : [] { return processes(); };
  const ProcessMap vorher = probe();
  if (vorher.empty()) throw PushMuteError("discord.setup.error.discord");
  schlafen(o.delay);
  const ProcessMap nachher = probe();
  if (nachher != vorher || !enthaelt(nachher, keys->foreground_pid())) vordergrund();
  // Asked again inside the guard, just before the key goes down: the user
  // may have left Discord meanwhile.
  auto check_foreground = [probe, keys, vorher] {
    if (probe() != vorher || !enthaelt(vorher, keys->foreground_pid())) vordergrund();
  };
  std::shared_ptr<discord_pushmute::PushMuteGuard> guard;
  if (o.guard_factory) {
    guard = o.guard_factory(check_foreground);
  } else {
    discord_pushmute::GuardOptions g;
    g.keys = keys;
    g.process_probe = probe;
    g.before_input = check_foreground;
    guard = std::make_shared<discord_pushmute::F24Guard>(std::move(g));
  }
  std::exception_ptr druck_fehler;
  try {
    guard->beginnen();
    schlafen(KEY_HOLD_S);
  } catch (...) {
    druck_fehler = std::current_exception();
  }
  try {
    guard->beenden();
  } catch (const std::exception&) {
    std::throw_with_nested(SetupKeyReleaseError(guard));
  }
  if (druck_fehler) std::rethrow_exception(druck_fehler);
  return true;
}

}  // namespace quorvel::discord::pushmute
