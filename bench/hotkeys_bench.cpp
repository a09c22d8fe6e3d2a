// The shortcut listener's cost per hook event, without the hand-over
// between threads: Windows waits for a low-level hook on every event of the
// system, so the goal is at most 5 µs per event.
#include <benchmark/benchmark.h>

#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "platform/sim/desktop.h"

namespace {

using namespace quorvel;
using platform::KeyboardEvent;
using platform::MouseEvent;

struct Aufbau {
  platform::sim::Desktop desk;
  hotkeys::GlobalHotkeys hk{"left windows+left alt", "left windows+space", umgebung()};

  Aufbau() { desk.user_activates(desk.add_window({})); }
  hotkeys::Umgebung umgebung() {
    hotkeys::Umgebung u;
    u.input = desk.input();
    u.clock = desk.state()->clock;
    return u;
  }
};

KeyboardEvent taste(std::uint32_t vk, bool down) {
  KeyboardEvent e;
  e.msg = down ? platform::WM_KEYDOWN : platform::WM_KEYUP;
  e.data.vkCode = vk;
  return e;
}

template <class Callbacks, class Event>
void ein_ereignis(const Callbacks& c, const Event& e) {
  if (c.filter(e) == platform::FilterVerdict::pass && c.on_event) c.on_event(e);
}

// A press and a release, so two events per iteration.
void tastenpaar(benchmark::State& state, std::uint32_t vk) {
  Aufbau a;
  const auto c = a.hk.tasten_rueckrufe();
  const KeyboardEvent druck = taste(vk, true), los = taste(vk, false);
  for (auto _ : state) {
    ein_ereignis(c, druck);
    ein_ereignis(c, los);
  }
  state.SetItemsProcessed(2 * state.iterations());
}

void BM_KeyOutsideEveryShortcut(benchmark::State& state) { tastenpaar(state, 'A'); }
void BM_PushToTalkKey(benchmark::State& state) { tastenpaar(state, platform::VK_LWIN); }

void BM_MouseMove(benchmark::State& state) {
  Aufbau a;
  a.hk.rebind("win+mouse_back", "left windows+space");
  a.hk.stop();
  const auto c = a.hk.maus_rueckrufe();
  MouseEvent move;
  move.msg = platform::WM_MOUSEMOVE;
  for (auto _ : state) benchmark::DoNotOptimize(c.filter(move));
  state.SetItemsProcessed(state.iterations());
}

// The same call through an empty callback, for comparison.
void BM_EmptyCallback(benchmark::State& state) {
  const platform::KeyboardHookThread::Callbacks c{
      [](const KeyboardEvent&) { return platform::FilterVerdict::pass; }, [](const KeyboardEvent&) {}, {}};
  const KeyboardEvent druck = taste('A', true), los = taste('A', false);
  for (auto _ : state) {
    ein_ereignis(c, druck);
    ein_ereignis(c, los);
  }
  state.SetItemsProcessed(2 * state.iterations());
}

BENCHMARK(BM_EmptyCallback);
BENCHMARK(BM_KeyOutsideEveryShortcut);
BENCHMARK(BM_PushToTalkKey);
BENCHMARK(BM_MouseMove);

}  // namespace
