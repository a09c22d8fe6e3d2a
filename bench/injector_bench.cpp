#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/text/utf.h"
#include "dictation/injection/injector/bilanz.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/rueckgabe_laeufer.h"
#include "dictation/injection/injector/tastatur_eingabe.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/injection/injector/tippen.h"
#include "dictation/triggers/zwischenablage/rueckgabe.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"

// A 200-character dictation into an edit field of the simulated desktop, per
// output path, against the same text sent raw in one SendInput: real time is
// the chain's own cost, `virtuell_ms` the waits and pacing the path adds on
// the desktop's clock, `erstes_*` the time to the first character in the
// field.
namespace {

using quorvel::platform::Micros;
namespace injector = quorvel::injector;
namespace sim = quorvel::platform::sim;

const std::string TEXT = [] {
  std::string t;
  while (t.size() < 200) t += "Das Protokoll der Sitzung geht morgen an alle. ";
  return t.substr(0, 200);
}();

struct Szene {
  std::shared_ptr<sim::Desktop> desktop = std::make_shared<sim::Desktop>();
  quorvel::platform::SimulatedDesktopScope scope{desktop};
  quorvel::platform::Hwnd feld = desktop->add_window({});
  std::optional<Micros> erstes_virtuell;
  std::optional<std::chrono::steady_clock::time_point> erstes_echt;

  Szene() {
    injector::setze_protokoll([](const std::string&) {});
    desktop->user_activates(feld);
    desktop->input()->set_keyboard_hook([this](std::uint32_t, const quorvel::platform::KBDLLHOOKSTRUCT&) {
      if (!erstes_echt) {
        erstes_echt = std::chrono::steady_clock::now();
        erstes_virtuell = desktop->clock().now();
      }
      return quorvel::platform::HookAnswer::pass;
    });
  }
  ~Szene() { injector::setze_protokoll({}); }
};

// `danach` runs untimed after each measured pass.
void messen(benchmark::State& state, Szene& szene, const std::function<void()>& weg,
            const std::function<void()>& danach = {}) {
  double virtuell = 0, erstes_virtuell = 0, erstes_echt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    szene.desktop->set_text(szene.feld, "");
    szene.erstes_echt.reset();
    injector::_neue_bilanz("insert");
    const Micros start_virtuell = szene.desktop->clock().now();
    state.ResumeTiming();
    const auto start_echt = std::chrono::steady_clock::now();
    weg();
    state.PauseTiming();
    if (szene.desktop->text_of(szene.feld) != TEXT || !szene.erstes_echt) {
      state.SkipWithError("text did not arrive whole");
      return;
    }
    virtuell += static_cast<double>((szene.desktop->clock().now() - start_virtuell).count()) / 1000.0;
    erstes_virtuell += static_cast<double>((*szene.erstes_virtuell - start_virtuell).count()) / 1000.0;
    erstes_echt += std::chrono::duration<double, std::micro>(*szene.erstes_echt - start_echt).count();
    if (danach) danach();
    state.ResumeTiming();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["virtuell_ms"] = virtuell / n;
  state.counters["erstes_virtuell_ms"] = erstes_virtuell / n;
  state.counters["erstes_echt_us"] = erstes_echt / n;
}

void BM_RohEinSendInput(benchmark::State& state) {
  Szene szene;
  injector::Ereignisse ereignisse;
  for (const char32_t ch : quorvel::text::from_utf8(TEXT)) {
    for (const bool hoch : {false, true}) {
      ereignisse.push_back(*injector::_tasten_ereignis(
          0, static_cast<std::uint16_t>(ch), injector::KEYEVENTF_UNICODE | (hoch ? injector::KEYEVENTF_KEYUP : 0)));
    }
  }
  messen(state, szene, [&] { injector::_sende_roh(ereignisse); });
}
BENCHMARK(BM_RohEinSendInput)->Unit(benchmark::kMicrosecond);

void BM_Tippen(benchmark::State& state) {
  Szene szene;
  injector::TextInjector injektor({.method = "type"});
  messen(state, szene, [&] { injektor._type(TEXT); });
}
BENCHMARK(BM_Tippen)->Unit(benchmark::kMicrosecond);

// The user's text lies in the clipboard; its hand-back waits until the pass
// is measured, so only the paste moves the virtual clock.
void BM_Einfuegen(benchmark::State& state) {
  Szene szene;
  namespace ablage = quorvel::zwischenablage;
  ablage::setze_schnittstelle(std::make_shared<ablage::WindowsAblage>(szene.desktop->clipboard()));
  ablage::setze_schreib_schnittstelle(
      std::make_shared<ablage::WindowsAblageRueckgabe>(szene.desktop->clipboard(), szene.desktop->windows()));
  const auto quelle = szene.desktop->add_window({.class_name = "Quelle"});
  szene.desktop->program_copy(quelle, {sim::ClipItem::text("Nutzertext")});
  injector::TextInjector injektor;
  std::unique_ptr<injector::RueckgabenAngehalten> halt;
  messen(
      state, szene,
      [&] {
        halt = std::make_unique<injector::RueckgabenAngehalten>();
        injektor._paste(TEXT);
      },
      [&] {
        halt.reset();
        injector::rueckgaben_abwarten();
      });
  ablage::setze_schreib_schnittstelle(nullptr);
  ablage::setze_schnittstelle(nullptr);
}
BENCHMARK(BM_Einfuegen)->Unit(benchmark::kMicrosecond);

void BM_Bloecke(benchmark::State& state) {
  Szene szene;
  injector::TextInjector injektor({.method = "sendinput"});
  messen(state, szene, [&] { injektor._sendinput_safe(TEXT); });
}
BENCHMARK(BM_Bloecke)->Unit(benchmark::kMicrosecond);

void BM_Zeichenweise(benchmark::State& state) {
  Szene szene;
  const std::u32string text = quorvel::text::from_utf8(TEXT);
  messen(state, szene, [&] { injector::_tippe_zeichenweise(text); });
}
BENCHMARK(BM_Zeichenweise)->Unit(benchmark::kMicrosecond);

}  // namespace
