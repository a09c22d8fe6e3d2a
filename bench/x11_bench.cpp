// The X11 desktop's cost against XTest sent raw: per character, per
// dictation of 200 characters, and the hook's share of each raw event
// (goal: at most 5 µs). Needs an X server: DISPLAY names it (Xvfb will do).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <vector>

#include "platform/x11/raw_listener.h"
#include "platform/x11/x11_input.h"

namespace {

using namespace quorvel::platform;

constexpr int DICTATION = 200;

bool have_display(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return true;
  state.SkipWithError("no X display: set DISPLAY (an Xvfb will do)");
  return false;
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
  auto input = x11::X11Input::open("");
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
  Display* d = XOpenDisplay(nullptr);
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
  XCloseDisplay(d);
}

void BM_X11CharacterThroughBackend(benchmark::State& state) { through_backend(state, 1); }
void BM_X11CharacterSentRaw(benchmark::State& state) { sent_raw(state, 1); }
void BM_X11DictationThroughBackend(benchmark::State& state) { through_backend(state, DICTATION); }
void BM_X11DictationSentRaw(benchmark::State& state) { sent_raw(state, DICTATION); }

void BM_X11HookPerRawEvent(benchmark::State& state) {
  if (!have_display(state)) return;
  auto listener = x11::RawListener::start("", nullptr);
  if (!listener) {
    state.SkipWithError("the X display does not answer");
    return;
  }
  std::uint64_t seen = 0;
  listener->add_keyboard([&](std::uint32_t, const KBDLLHOOKSTRUCT& data) {
    seen += data.vkCode;
    return HookAnswer::pass;
  });
  const x11::RawListener::Raw press{XI_RawKeyPress, 38, 5, 0};
  for (auto _ : state) listener->dispatch(press);
  benchmark::DoNotOptimize(seen);
}

BENCHMARK(BM_X11CharacterThroughBackend);
BENCHMARK(BM_X11CharacterSentRaw);
BENCHMARK(BM_X11DictationThroughBackend);
BENCHMARK(BM_X11DictationSentRaw);
BENCHMARK(BM_X11HookPerRawEvent);

}  // namespace
