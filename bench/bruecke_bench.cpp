// The main bridge's work on the interface thread after every dictation and
// every ranking answer, each against the bare work it cannot avoid in the
// same run:
// - `refresh` over a full history, against copying the same store's entries
//   (`items()`). The device history keeps its newest 50 dictations, so a
//   larger store cannot occur: the bench asks for more and reports what the
//   store really holds;
// - applying a 100-row leaderboard answer, against decoding the same JSON;
// - applying an account data sync (history and a three-year day map),
//   against the history and statistics merges of the same data alone;
// - one synced setting changed with its stamped upload started, against the
//   same change without an upload: the upload may cost the interface thread
//   a copy, never a request;
// - the clipboard's 3840 x 2160 screen clip as the feedback attachment,
//   against Qt's own scaling and PNG encoding of the same picture;
// - `accountInfo` with the account state the bridge keeps, against one read
//   and decryption of account.bin;
// - one live word report of the running dictation with every value its
//   change signals announce read again, over 50,000 booked dictations
//   against 100;
// - the settings page's save of its whole record, against writing the same
//   record as one patch through the settings writer: what the page's own
//   rules and announcements add to the write.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QMetaProperty>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "daten_ordner.h"
#include "account/account.h"
#include "account/konto_stand.h"
#include "account/konto_sync.h"
#include "account/signatur_ring.h"
#include "account/sync/merge_history.h"
#include "account/zustand_intern.h"
#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/zwischenablage_bild.h"
#include "core/config.h"
#include "fake_server/konto_server.h"
#include "records/history/history.h"
#include "records/stats.h"
#include "records/stats_abgleich.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using quorvel::fenster::Hauptbruecke;

// Set before anything asks for a folder; removed when the run ends.
const quorvel::bench::DatenOrdner ORDNER("bruecke-bench");

QApplication& app() {
  static int argc = 1;
  static char name[] = "bruecke_bench";
  static char* argv[] = {name, nullptr};
  static QApplication instanz(argc, argv);
  return instanz;
}

// A device-local history of `n` dictations, newest last as the store keeps them.
std::unique_ptr<quorvel::history::History> verlauf_mit(long long n) {
  auto h = std::make_unique<quorvel::history::History>([] { return 1.8e9; });
  Json eintraege = Json::array();
  for (long long i = 0; i < n; ++i) {
    eintraege.push_back(Json{{"ts", 1.7e9 + static_cast<double>(i) * 60.0},
                             {"text", "Diktat Nummer " + std::to_string(i) + " mit ein paar Woertern darin."},
                             {"language", "de"},
                             {"duration", 4.2},
                             {"words", 8}});
  }
  h->set_raw(eintraege, Json::array());
  return h;
}

struct Bruecke {
  Bruecke() {
    app();
    b = std::make_unique<Hauptbruecke>();
    b->set_config(&cfg);
  }
  quorvel::config::Config cfg;
  std::unique_ptr<Hauptbruecke> b;
};

void BM_RefreshUeberDemVerlauf(benchmark::State& state) {
  Bruecke br;
  const auto verlauf = verlauf_mit(state.range(0));
  br.b->set_history(verlauf.get());
  state.counters["eintraege"] = static_cast<double>(verlauf->items().size());
  for (auto _ : state) {
    br.b->refresh();
    QCoreApplication::processEvents();
  }
  br.b->set_history(nullptr);
}
BENCHMARK(BM_RefreshUeberDemVerlauf)->Arg(50)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_VerlaufKopieren(benchmark::State& state) {
  const auto verlauf = verlauf_mit(state.range(0));
  state.counters["eintraege"] = static_cast<double>(verlauf->items().size());
  for (auto _ : state) benchmark::DoNotOptimize(verlauf->items());
}
BENCHMARK(BM_VerlaufKopieren)->Arg(50)->Arg(10000)->Unit(benchmark::kMillisecond);

// One page of the weekly ranking: 100 rows and the user's own block.
std::string ranglisten_antwort() {
  Json top = Json::array();
  for (int i = 0; i < 100; ++i) {
    top.push_back(Json{{"rank", i + 1},
                       {"user_id", "u" + std::to_string(i)},
                       {"handle", "schreiber_" + std::to_string(i)},
                       {"words", 100000 - i * 37},
                       {"avatar", "fuchs"}});
  }
  return Json{{"data", {{"top", top}, {"you", {{"rank", 140}, {"words", 900}, {"user_id", "ich"}}}}}}.dump();
}

void BM_RanglisteAnwenden(benchmark::State& state) {
  Bruecke br;
  const std::string antwort = ranglisten_antwort();
  for (auto _ : state) {
    br.b->_apply_leaderboard_page("woche", Json::parse(antwort));
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_RanglisteAnwenden)->Unit(benchmark::kMicrosecond);

void BM_RanglisteDekodieren(benchmark::State& state) {
  const std::string antwort = ranglisten_antwort();
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(antwort));
}
BENCHMARK(BM_RanglisteDekodieren)->Unit(benchmark::kMicrosecond);

// Three years of days, each with the shares of two devices; `versatz`
// shifts the words, so the server's copy differs from the device's.
Json drei_jahre(int versatz) {
  Json tage = Json::object();
  const auto start = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
  for (int i = 0; i < 3 * 365; ++i) {
    const std::chrono::year_month_day d{start + std::chrono::days{i}};
    char name[16];
    std::snprintf(name, sizeof name, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    const int w = 100 + (i + versatz) % 50;
    Json g = Json{{"A", {{"w", w}, {"d", 3}, {"s", 20.5}}}, {"B", {{"w", versatz}, {"d", 1}, {"s", 2.0}}}};
    tage[name] = Json{{"w", w + versatz}, {"d", 4}, {"s", 22.5}, {"g", g}};
  }
  return tage;
}

// The server's history: `n` dictations, every second one also on the device.
Json server_verlauf(long long n) {
  Json items = Json::array();
  for (long long i = 0; i < n; ++i) {
    items.push_back(Json{{"ts", 1.7e9 + static_cast<double>(i) * 30.0},
                         {"text", "Vom Server " + std::to_string(i)},
                         {"language", "de"},
                         {"duration", 3.0},
                         {"words", 3}});
  }
  return Json{{"items", items}, {"trash", Json::array()}};
}

struct Abgleich {
  Abgleich() : verlauf(verlauf_mit(50)) {
    quorvel::history::setze_aktuelle_grenzen(10000, 50);
    stats = std::make_shared<quorvel::stats::Stats>(ORDNER.wurzel / "stats-bench.json", "bench@example.org");
    quorvel::stats::binden(stats);
    daten = Json{{quorvel::account::sync::BUENDEL_HISTORY, server_verlauf(10000)},
                 {quorvel::account::sync::BUENDEL_STATS, {{"days", drei_jahre(7)}}}};
  }
  ~Abgleich() {
    quorvel::stats::_test_zuruecksetzen();
    quorvel::history::setze_aktuelle_grenzen(50, 50);
  }
  // Before every round: the device's own day map again.
  void zuruecksetzen() { stats->set_raw_days(drei_jahre(0)); }
  std::unique_ptr<quorvel::history::History> verlauf;
  std::shared_ptr<quorvel::stats::Stats> stats;
  Json daten;
};

void BM_DatenAbgleichAnwenden(benchmark::State& state) {
  Bruecke br;
  Abgleich a;
  br.b->set_history(a.verlauf.get());
  for (auto _ : state) {
    state.PauseTiming();
    a.zuruecksetzen();
    state.ResumeTiming();
    br.b->_apply_data_sync(a.daten);
    QCoreApplication::processEvents();
  }
  br.b->set_history(nullptr);
}
BENCHMARK(BM_DatenAbgleichAnwenden)->Unit(benchmark::kMillisecond);

void BM_VerlaufUndStatistikZusammenfuehren(benchmark::State& state) {
  Abgleich a;
  const Json lokal_verlauf = Json{{"items", Json(a.verlauf->raw_items())}, {"trash", Json::array()}};
  const Json lokal_tage = Json{{"days", drei_jahre(0)}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorvel::account::sync::merge_history_bundle(
        lokal_verlauf, a.daten[quorvel::account::sync::BUENDEL_HISTORY], quorvel::history::aktuelle_grenzen()));
    benchmark::DoNotOptimize(
        quorvel::stats::abgleich::merge_stats_bundle(lokal_tage, a.daten[quorvel::account::sync::BUENDEL_STATS]));
  }
}
BENCHMARK(BM_VerlaufUndStatistikZusammenfuehren)->Unit(benchmark::kMillisecond);

// A signed-in account whose settings are bound to this device; the upload
// itself only notes that it was asked for.
struct Gebunden {
  Gebunden() {
    quorvel::signatur_ring::setze_schluessel({ring.public_b64()});
    quorvel::account::AccountState st;
    st.status = "active";
    st.email = "bench@example.org";
    st.access_token = ring.token({{"sub", "u-bench"}, {"sid", "s-bench"}, {"exp", 4.0e9}});
    st.refresh_token = "r-bench";
    quorvel::account::save_state(st);
    br.cfg.set("settings_account", quorvel::account::account_key(st.email));
    br.b->set_settings_upload([this](const Json&, long long) {
      ++hochgeladen;
      return true;
    });
  }
  ~Gebunden() {
    br.b->arbeit_beenden(std::chrono::seconds(10));
    quorvel::account::save_state(quorvel::account::AccountState{});
    quorvel::signatur_ring::setze_schluessel({});
  }
  quorvel::testing::TestRing ring;
  Bruecke br;
  std::atomic<long long> hochgeladen{0};
};

// Arg 1: with its upload; Arg 0: the same change kept local.
void BM_SynchronisierteEinstellungAendern(benchmark::State& state) {
  Gebunden g;
  const bool hochladen = state.range(0) != 0;
  long long n = 0;
  for (auto _ : state) {
    g.br.b->_set_prefs(Json{{"sound_theme", (++n % 2) ? "klick" : "tropfen"}}, hochladen);
    QCoreApplication::processEvents();
  }
  state.counters["uploads"] = static_cast<double>(g.hochgeladen.load());
}
BENCHMARK(BM_SynchronisierteEinstellungAendern)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A screen clip of a 4K display: a window-like picture with some detail,
// not a flat fill that PNG would squeeze to nothing.
QImage bildschirmfoto() {
  QImage bild(3840, 2160, QImage::Format_ARGB32);
  bild.fill(QColor(245, 245, 247));
  QPainter maler(&bild);
  for (int i = 0; i < 120; ++i) {
    maler.fillRect(40 + (i % 12) * 310, 60 + (i / 12) * 205, 280, 170, QColor::fromHsv((i * 37) % 360, 90, 230));
    maler.drawText(60 + (i % 12) * 310, 90 + (i / 12) * 205, QStringLiteral("Zeile %1 mit etwas Text").arg(i));
  }
  return bild;
}

void BM_ZwischenablageBild4K(benchmark::State& state) {
  Bruecke br;
  QGuiApplication::clipboard()->setImage(bildschirmfoto());
  for (auto _ : state) benchmark::DoNotOptimize(br.b->grabClipboardImage());
  QGuiApplication::clipboard()->clear();
}
BENCHMARK(BM_ZwischenablageBild4K)->Unit(benchmark::kMillisecond);

void BM_QtSkalierenUndPngKodieren4K(benchmark::State& state) {
  app();
  const QImage bild = bildschirmfoto();
  for (auto _ : state) {
    QByteArray png;
    QBuffer puffer(&png);
    puffer.open(QIODevice::WriteOnly);
    bild.scaledToWidth(quorvel::fenster::zwischenablage_bild::BILD_BREITE_MAX, Qt::SmoothTransformation)
        .save(&puffer, "PNG");
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_QtSkalierenUndPngKodieren4K)->Unit(benchmark::kMillisecond);

// The account page's getter with the account state the bridge keeps,
// against what it saves: one read and decryption of account.bin.
void BM_KontoInfoZwischengespeichert(benchmark::State& state) {
  Gebunden g;
  benchmark::DoNotOptimize(g.br.b->accountInfo());
  for (auto _ : state) benchmark::DoNotOptimize(g.br.b->accountInfo());
}
BENCHMARK(BM_KontoInfoZwischengespeichert)->Unit(benchmark::kMicrosecond);

void BM_KontoDateiLesenUndEntschluesseln(benchmark::State& state) {
  Gebunden g;
  for (auto _ : state) {
    quorvel::account::intern::zs_verwerfen();
    benchmark::DoNotOptimize(quorvel::account::load_state());
  }
}
BENCHMARK(BM_KontoDateiLesenUndEntschluesseln)->Unit(benchmark::kMicrosecond);

// Booked dictations, fifty a day up to today, as a statistics store holds them.
Json gebuchte_tage(long long diktate) {
  Json tage = Json::object();
  const auto heute = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  for (long long i = 0; i * 50 < diktate; ++i) {
    const std::chrono::year_month_day d{heute - std::chrono::days{i}};
    char name[16];
    std::snprintf(name, sizeof name, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    tage[name] = Json{{"w", 400}, {"d", 50}, {"s", 250.0}, {"a", true}};
  }
  return tage;
}

// One live word report of the running dictation, with every property its
// change signals announce read again, as the start page, the ranking and
// the battle card do. Arg: booked dictations in the statistics store.
void BM_VorlaeufigeWoerterMitAllenAngezeigtenWerten(benchmark::State& state) {
  Bruecke br;
  auto stats = std::make_shared<quorvel::stats::Stats>(ORDNER.wurzel / "stats-woerter.json", "");
  stats->set_raw_days(gebuchte_tage(state.range(0)));
  quorvel::stats::binden(stats);
  std::vector<QMetaProperty> gelesen;
  const QMetaObject& mo = Hauptbruecke::staticMetaObject;
  for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
    const QMetaProperty p = mo.property(i);
    const QByteArray signal = p.hasNotifySignal() ? p.notifySignal().name() : QByteArray();
    if (signal == "statsChanged" || signal == "leaderboardChanged" || signal == "battleMeinChanged")
      gelesen.push_back(p);
  }
  br.b->refresh();
  QCoreApplication::processEvents();
  int woerter = 0;
  for (auto _ : state) {
    br.b->meldeVorlaeufigeWoerter(++woerter % 400 + 1, 1.7e9);
    for (const QMetaProperty& p : gelesen) benchmark::DoNotOptimize(p.read(br.b.get()));
  }
  state.counters["eigenschaften"] = static_cast<double>(gelesen.size());
  quorvel::stats::binden(nullptr);
}
BENCHMARK(BM_VorlaeufigeWoerterMitAllenAngezeigtenWerten)->Arg(100)->Arg(50000)->Unit(benchmark::kMicrosecond);
// The page's record as it loads, without the login entry: a save must not
// touch this machine's autostart. One value changes every round, so each
// round really writes.
QVariantMap einstellungssatz(Hauptbruecke& b) {
  QVariantMap satz = b.loadSettings().toMap();
  satz.remove(QStringLiteral("autostart"));
  return satz;
}

void BM_EinstellungsseiteSpeichern(benchmark::State& state) {
  Bruecke br;
  QVariantMap satz = einstellungssatz(*br.b);
  long long n = 0;
  for (auto _ : state) {
    satz[QStringLiteral("sound_theme")] = (++n % 2) ? QStringLiteral("klick") : QStringLiteral("tropfen");
    br.b->saveSettings(satz);
    QCoreApplication::processEvents();
  }
  state.counters["schluessel"] = static_cast<double>(satz.size());
}
BENCHMARK(BM_EinstellungsseiteSpeichern)->Unit(benchmark::kMicrosecond);

void BM_EinstellungenAlsEinPatch(benchmark::State& state) {
  Bruecke br;
  Json patch = quorvel::fenster::qml_json(einstellungssatz(*br.b));
  long long n = 0;
  for (auto _ : state) {
    patch["sound_theme"] = (++n % 2) ? "klick" : "tropfen";
    br.b->_set_prefs(patch);
    QCoreApplication::processEvents();
  }
  state.counters["schluessel"] = static_cast<double>(patch.size());
}
BENCHMARK(BM_EinstellungenAlsEinPatch)->Unit(benchmark::kMicrosecond);

}  // namespace
