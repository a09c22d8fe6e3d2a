// The voice bot window's bridge on the interface thread: handling 1000 bot
// events (transcripts, answers and state words, delivered as the event
// reader delivers them) against the same number of empty queued calls, the
// queue's own cost, in the same run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <memory>

#include "../tests/discord/bot/qt/fake_dienst.h"
#include "discord/bot/qt/discord_bot_app.h"

namespace {

using quorvel::discord_bot::bruecke::BotDienst;
using quorvel::discord_bot::bruecke::DiscordBotApp;
using quorvel::discord_bot::bruecke::testing::FakeDienst;

constexpr int EREIGNISSE = 1000;

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "discord_bot_app_bench";
  static char* argv[] = {name, nullptr};
  static auto* a = new QCoreApplication(argc, argv);
  return *a;
}

template <class F>
void warten(F fertig) {
  QDeadlineTimer frist(30000);
  while (!fertig() && !frist.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Laufender {
  std::shared_ptr<FakeDienst> dienst = std::make_shared<FakeDienst>();
  std::unique_ptr<DiscordBotApp> bruecke;
  BotDienst::Ruf ruf;

  Laufender() {
    app();
    DiscordBotApp::Optionen o;
    o.dienst_fabrik = [d = dienst] { return std::static_pointer_cast<BotDienst>(d); };
    bruecke = std::make_unique<DiscordBotApp>(nullptr, nullptr, nullptr, std::move(o));
    bruecke->starten();
    warten([&] { return bruecke->auftraege().isEmpty(); });
    dienst->melder()({{"phase", "bereit"}, {"schritt", "Der Bot ist bereit."}});
    QCoreApplication::sendPostedEvents();
    warten([&] { return bruecke->auftraege().isEmpty() && dienst->ruf(); });
    ruf = dienst->ruf();
  }
};

void BM_TausendEreignisse(benchmark::State& state) {
  Laufender lauf;
  const QVariantMap abschrift{{"art", "transcript"}, {"text", "Wie wird das Wetter morgen?"}, {"userName", "Mia"}};
  const QVariantMap antwort{{"art", "answer"}, {"text", "Morgen wird es sonnig."}};
  const QVariantMap zustand{{"art", "status"}, {"state", "speaking"}, {"online", true}};
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < EREIGNISSE; ++i) lauf.ruf(i % 3 == 0 ? abschrift : (i % 3 == 1 ? antwort : zustand));
    state.ResumeTiming();
    QCoreApplication::sendPostedEvents();
  }
  state.counters["us_je_ereignis"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * EREIGNISSE,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_TausendEreignisse)->Unit(benchmark::kMicrosecond);

// The baseline: the same number of queued calls that do nothing.
void BM_TausendLeereAufrufe(benchmark::State& state) {
  app();
  QObject ziel;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < EREIGNISSE; ++i) QMetaObject::invokeMethod(&ziel, [&n] { ++n; }, Qt::QueuedConnection);
    state.ResumeTiming();
    QCoreApplication::sendPostedEvents();
  }
  benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_TausendLeereAufrufe)->Unit(benchmark::kMicrosecond);

}  // namespace
