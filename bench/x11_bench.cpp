// The X11 desktop's cost against XTest sent raw: per character, per
// dictation of 200 characters (goal: at most 3x raw), the same dictation
// one character at a time with a look at the focus between characters (as
// delivery does on X11), and the shortcut listener's real callback per raw
// key event, key naming and key state included (goal: at most 5 µs). Needs
// an X server: DISPLAY names it (Xvfb will do).
#include <benchmark/benchmark.h>

// Qt before Xlib, whose macros break its headers.
#include "dictation/triggers/hotkeys/global_hotkeys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <vector>

#include "platform/x11/raw_listener.h"
#include "platform/x11/x11_input.h"
#include "platform/x11/x11_windows.h"

namespace {

using namespace quorvel;
using namespace quorvel::platform;

constexpr int DICTATION = 200;

bool have_display(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return true;
  state.SkipWithError("no X display: set DISPLAY (an Xvfb will do)");
  return false;
}

// One desktop for every row: a server busy with the rows' input keeps new
// clients waiting at its door, and a row that opened its own would fail
// with "try again".
std::shared_ptr<x11::X11Input> shared_input() {
  static const auto input = x11::X11Input::open("");
  return input;
}

std::shared_ptr<x11::X11Windows> shared_windows() {
  static const auto windows = x11::X11Windows::open("");
  return windows;
}

std::vector<INPUT> typed(int characters) {
  std::vector<INPUT> events;
  for (int i = 0; i < characters; ++i) {
    for (bool down : {true, false}) {
      INPUT e{};
      e.type = INPUT_KEYBOARD;
      e.u.ki.wScan = static_cast<std::uint16_t>(u'a' + i % 26);
      e.u.ki.dwFlags = KEYEVENTF_UNICODE | (down ? 0 : KEYEVENTF_KEYUP);
      events.push_back(e);
    }
  }
  return events;
}

void through_backend(benchmark::State& state, int characters) {
  if (!have_display(state)) return;
  const auto input = shared_input();
  if (!input) {
    state.SkipWithError("the X display does not answer");
    return;
  }
  const auto events = typed(characters);
  for (auto _ : state) {
    const auto sent = input->send_input(static_cast<std::uint32_t>(events.size()), events.data(), sizeof(INPUT));
    benchmark::DoNotOptimize(sent.value);
  }
  state.SetItemsProcessed(state.iterations() * characters);
}

void sent_raw(benchmark::State& state, int characters) {
  if (!have_display(state)) return;
  static Display* const d = XOpenDisplay(nullptr);
  if (!d) {
    state.SkipWithError("the X display does not answer");
    return;
  }
  std::vector<KeyCode> codes;
  for (int i = 0; i < characters; ++i) codes.push_back(XKeysymToKeycode(d, 'a' + i % 26));
  for (auto _ : state) {
    for (KeyCode code : codes) {
      XTestFakeKeyEvent(d, code, True, CurrentTime);
      XTestFakeKeyEvent(d, code, False, CurrentTime);
    }
    XSync(d, False);
  }
  state.SetItemsProcessed(state.iterations() * characters);
}

void BM_X11CharacterThroughBackend(benchmark::State& state) { through_backend(state, 1); }
void BM_X11CharacterSentRaw(benchmark::State& state) { sent_raw(state, 1); }
void BM_X11DictationThroughBackend(benchmark::State& state) { through_backend(state, DICTATION); }
void BM_X11DictationSentRaw(benchmark::State& state) { sent_raw(state, DICTATION); }

// One character per call, and the foreground asked between characters.
void BM_X11DictationPerCharacterWithFocusLook(benchmark::State& state) {
  if (!have_display(state)) return;
  const auto input = shared_input();
  const auto windows = shared_windows();
  if (!input || !windows) {
    state.SkipWithError("the X display does not answer");
    return;
  }
  const auto events = typed(DICTATION);
  for (auto _ : state) {
    for (std::size_t i = 0; i < events.size(); i += 2) {
      benchmark::DoNotOptimize(windows->get_foreground_window().value);
      benchmark::DoNotOptimize(input->send_input(2, events.data() + i, sizeof(INPUT)).value);
    }
  }
  state.SetItemsProcessed(state.iterations() * DICTATION);
}

// The listener's callbacks as the program installs them, called where the
// hook calls them (its thread hand-over aside), on a letter's press and
// release: the key's names and what it types are asked of the desktop.
void BM_X11HookCallbackPerKeyEvent(benchmark::State& state) {
  if (!have_display(state)) return;
  const auto input = shared_input();
  if (!input || !input->listener()) {
    state.SkipWithError("the X display does not answer");
    return;
  }
  hotkeys::Umgebung umgebung;
  umgebung.input = input;
  hotkeys::GlobalHotkeys listener{"left windows+left alt", "left windows+space", umgebung};
  const auto callbacks = listener.tasten_rueckrufe();
  const HookId hook = input->listener()->add_keyboard([&](std::uint32_t msg, const KBDLLHOOKSTRUCT& data) {
    const platform::KeyboardEvent e{msg, data};
    if (callbacks.filter(e) == platform::FilterVerdict::pass) callbacks.on_event(e);
    return HookAnswer::pass;
  });
  const x11::RawListener::Raw press{XI_RawKeyPress, 38, 3, 0, {}};
  const x11::RawListener::Raw release{XI_RawKeyRelease, 38, 3, 0, {}};
  for (auto _ : state) {
    input->listener()->dispatch(press);
    input->listener()->dispatch(release);
  }
  input->listener()->remove(hook);
  state.SetItemsProcessed(2 * state.iterations());
}

BENCHMARK(BM_X11CharacterThroughBackend);
BENCHMARK(BM_X11CharacterSentRaw);
BENCHMARK(BM_X11DictationThroughBackend);
BENCHMARK(BM_X11DictationSentRaw);
BENCHMARK(BM_X11DictationPerCharacterWithFocusLook);
BENCHMARK(BM_X11HookCallbackPerKeyEvent);

}  // namespace
