#include "sessions/sitzung_erkennung/erkennung.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "aufnahme_helfer.h"
#include "core/atomic_file.h"

namespace quorvel::sitzung_erkennung {
namespace {

using testing::Ordner;

// A session folder with a two-track recording: the microphone speaks at
// 3 s, the desktop at 9 s; two segments.
struct Sitzung {
  Ordner basis;
  std::filesystem::path ordner = basis.pfad / "sitzung";
  std::filesystem::path datei = ordner / "ton16k.wav";
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::int64_t> gerufen;  // first sample of every segment handed to erkenne
  std::vector<Json> staende;

  Sitzung() {
    std::filesystem::create_directories(ordner);
    testing::wav(datei, 400 * RAHMEN, 2, [](std::int64_t i, int k) -> std::int16_t {
      const auto w = i / RAHMEN;
      return (k == 0 ? (w >= 100 && w < 140) : (w >= 300 && w < 340)) ? 3000 : 0;
    });
  }
  ErkennungOptionen optionen(std::function<Json(const std::vector<float>&)> antwort = {}) {
    ErkennungOptionen o;
    o.erkenne = [this, antwort](const std::vector<float>& ton) -> Json {
      {
        std::lock_guard g(m);
        gerufen.push_back(static_cast<std::int64_t>(ton.size()));
      }
      if (antwort) return antwort(ton);
      return Json::array({{{"start", 0.1}, {"end", 0.5}, {"text", "Satz " + std::to_string(ton.size()) + "."}}});
    };
    o.auf_stand = [this](const Json& s) {
      std::lock_guard g(m);
      staende.push_back(s);
      cv.notify_all();
    };
    o.warte_takt_s = 0.001;
    return o;
  }
  std::size_t rufe() {
    std::lock_guard g(m);
    return gerufen.size();
  }
};

TEST(ErkennungLauf, ARunStoresEverySegmentAndTheSortedResult) {
  Sitzung s;
  Erkennung e(s.datei, s.ordner, s.optionen());
  EXPECT_EQ(e.stand()["abschnitte"], nullptr);
  EXPECT_EQ(e.stand()["fehler"], "");
  e.start();
  ASSERT_TRUE(e.warte(60.0));
  EXPECT_EQ(e.zustand(), "fertig");
  const Json st = e.stand();
  EXPECT_EQ(st["abschnitte"], 2);
  EXPECT_EQ(st["fertig"], 2);
  EXPECT_EQ(st["anteil"], 1.0);
  EXPECT_EQ(st["rest_s"], 0.0);
  EXPECT_EQ(st["sprechzeit_je_spur"].dump(), R"({"mikro":1.8,"desktop":1.8})");
  const auto r = _lies_json(e.ergebnis_datei());
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["fehler_stellen"], 0);
  ASSERT_EQ((*r)["saetze"].size(), 2u);
  EXPECT_EQ((*r)["saetze"][0]["spur"], "mikro");
  EXPECT_DOUBLE_EQ((*r)["saetze"][0]["start_s"].get<double>(), 2.8);  // the segment starts 10 windows early
  EXPECT_TRUE(std::filesystem::exists(e.ordner() / "abschnitt-000000.json"));
  EXPECT_EQ(e.letzter_satz()["spur"], "desktop");
  EXPECT_TRUE(e.soll_halten());
  // Every change was told, and the last report is the end; it may still be
  // on its way when the run stands still.
  std::unique_lock g(s.m);
  EXPECT_TRUE(s.cv.wait_for(g, std::chrono::seconds(30), [&] { return s.staende.back()["zustand"] == "fertig"; }));
}

// A report read on one thread and told after a newer one of another thread
// would leave the listener with a state the run left long ago. The worker's
// first report is held up while the test pauses the run: the pause's report
// must still be the last one heard.
TEST(ErkennungLauf, TheLastReportHeardIsTheRunsLatestState) {
  Sitzung s;
  std::mutex m;
  std::condition_variable cv;
  bool im_bericht = false, pause_zurueck = false;
  std::vector<std::string> gehoert;
  auto o = s.optionen();
  const auto starter = std::this_thread::get_id();
  o.auf_stand = [&](const Json& st) {
    std::unique_lock l(m);
    if (std::this_thread::get_id() != starter && !st["laufend"].is_null() && !im_bericht) {
      im_bericht = true;
      cv.notify_all();
      // Until the pause came back, or, where a pause cannot come back
      // before this report is told, a moment.
      cv.wait_for(l, std::chrono::seconds(1), [&] { return pause_zurueck; });
    }
    gehoert.push_back(st["zustand"].get<std::string>());
  };
  {
    Erkennung e(s.datei, s.ordner, std::move(o));
    e.start();
    {
      std::unique_lock l(m);
      ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(60), [&] { return im_bericht; }));
    }
    e.pause();
    {
      std::lock_guard l(m);
      pause_zurueck = true;
      cv.notify_all();
    }
    EXPECT_EQ(e.zustand(), "pause");
  }
  std::lock_guard l(m);
  ASSERT_FALSE(gehoert.empty());
  EXPECT_EQ(gehoert.back(), "pause");
}

TEST(ErkennungLauf, AnotherObjectCarriesOnWhereTheStoredResultsEnd) {
  Sitzung s;
  {
    Erkennung e(s.datei, s.ordner, s.optionen());
    e.start();
    ASSERT_TRUE(e.warte(60.0));
  }
  EXPECT_EQ(Erkennung(s.datei, s.ordner, s.optionen()).zustand(), "fertig");
  std::filesystem::remove(s.ordner / ORDNER / ERGEBNIS);
  EXPECT_EQ(Erkennung(s.datei, s.ordner, s.optionen()).zustand(), "pause");
  std::filesystem::remove(s.ordner / ORDNER / "abschnitt-000001.json");
  s.gerufen.clear();
  Erkennung e(s.datei, s.ordner, s.optionen());
  EXPECT_EQ(e.zustand(), "pause");
  EXPECT_EQ(e.stand()["fertig"], 1);
  e.weiter();
  ASSERT_TRUE(e.warte(60.0));
  EXPECT_EQ(e.zustand(), "fertig");
  EXPECT_EQ(s.rufe(), 1u);  // only the missing segment
  EXPECT_EQ(e.ergebnis().size(), 2u);
}

TEST(ErkennungLauf, AChangedRecordingOrABentPlanCountsForNothing) {
  Sitzung s;
  {
    Erkennung e(s.datei, s.ordner, s.optionen());
    e.start();
    ASSERT_TRUE(e.warte(60.0));
  }
  // A plan entry past the recording's end is no plan this object wrote.
  auto plan = *_lies_json(s.ordner / ORDNER / PLAN);
  plan["abschnitte"][1]["b"] = 999999999;
  _schreibe_json(s.ordner / ORDNER / PLAN, plan);
  EXPECT_EQ(Erkennung(s.datei, s.ordner, s.optionen()).zustand(), "bereit");
  // A new modification time: the stored state is gone at the next plan.
  std::filesystem::last_write_time(s.datei, std::filesystem::last_write_time(s.datei) + std::chrono::seconds(5));
  Erkennung e(s.datei, s.ordner, s.optionen());
  EXPECT_EQ(e.zustand(), "bereit");
  e.vorbereiten();
  EXPECT_FALSE(std::filesystem::exists(s.ordner / ORDNER / ERGEBNIS));
  EXPECT_FALSE(std::filesystem::exists(s.ordner / ORDNER / "abschnitt-000000.json"));
  EXPECT_EQ(e.stand()["abschnitte"], 2);
  // A second preparation touches nothing.
  const auto zeit = std::filesystem::last_write_time(s.ordner / ORDNER / PLAN);
  e.vorbereiten();
  EXPECT_EQ(std::filesystem::last_write_time(s.ordner / ORDNER / PLAN), zeit);
}

TEST(ErkennungLauf, AFailedSegmentIsStoredAndOnlyItIsComputedAgain) {
  Sitzung s;
  std::atomic<bool> scheitern{true};
  Erkennung e(s.datei, s.ordner, s.optionen([&](const std::vector<float>& ton) -> Json {
    if (scheitern) throw std::runtime_error(std::string(1000, 'x'));
    return "wieder da " + std::to_string(ton.size());
  }));
  e.start();
  ASSERT_TRUE(e.warte(60.0));
  EXPECT_EQ(e.zustand(), "fertig");
  const Json stellen = e.fehler_stellen();
  ASSERT_EQ(stellen.size(), 2u);
  EXPECT_EQ(stellen[0]["fehler"].get<std::string>().size(), 300u);
  EXPECT_EQ(stellen[0]["fehler"].get<std::string>().rfind("Fehler: xxx", 0), 0u);
  EXPECT_EQ((*_lies_json(e.ergebnis_datei()))["fehler_stellen"], 2);
  scheitern = false;
  s.gerufen.clear();
  EXPECT_EQ(e.noch_einmal(), 2);
  ASSERT_TRUE(e.warte(60.0));
  EXPECT_EQ(e.zustand(), "fertig");
  EXPECT_EQ(s.rufe(), 2u);
  EXPECT_EQ(e.noch_einmal(), 0);
  EXPECT_EQ((*_lies_json(e.ergebnis_datei()))["fehler_stellen"], 0);
}

TEST(ErkennungLauf, ADictationFirstThenAPauseInTheEngineComputesTheSegmentOnceMore) {
  Sitzung s;
  std::atomic<int> gefragt{0};
  std::mutex m;
  std::condition_variable cv;
  bool im_motor = false, los = false;
  auto o = s.optionen([&](const std::vector<float>& ton) -> Json {
    std::unique_lock g(m);
    if (s.rufe() == 1) {
      im_motor = true;
      cv.notify_all();
      cv.wait(g, [&] { return los; });
    }
    return "Satz " + std::to_string(ton.size());
  });
  o.darf_weiter = [&] { return ++gefragt > 3; };
  Erkennung e(s.datei, s.ordner, o);
  e.start();
  {
    std::unique_lock g(m);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(60), [&] { return im_motor; }));
  }
  EXPECT_EQ(gefragt.load(), 4);
  int wartend = 0;
  {
    std::lock_guard g(s.m);
    for (const auto& x : s.staende) wartend += x["wartet_auf_diktat"].get<bool>() ? 1 : 0;
  }
  EXPECT_EQ(wartend, 1);  // one report when the wait began
  e.pause();
  EXPECT_EQ(e.zustand(), "pause");
  e.weiter();
  {
    std::lock_guard g(m);
    los = true;
    cv.notify_all();
  }
  ASSERT_TRUE(e.warte(60.0));
  EXPECT_EQ(e.zustand(), "fertig");
  // The first segment went to the engine twice, the paused answer was thrown away.
  EXPECT_EQ(s.rufe(), 3u);
  EXPECT_EQ(e.ergebnis().size(), 2u);
}

TEST(ErkennungLauf, CancellingKeepsThePlanAndANewStartComputesAll) {
  Sitzung s;
  Erkennung e(s.datei, s.ordner, s.optionen());
  e.abbrechen();
  EXPECT_EQ(e.zustand(), "abgebrochen");
  e.start();
  ASSERT_TRUE(e.warte(60.0));
  e.abbrechen();
  EXPECT_TRUE(e.ergebnis().empty());
  EXPECT_TRUE(e.letzter_satz().is_null());
  EXPECT_FALSE(std::filesystem::exists(e.ergebnis_datei()));
  EXPECT_FALSE(std::filesystem::exists(e.ordner() / "abschnitt-000000.json"));
  EXPECT_TRUE(std::filesystem::exists(e.ordner() / PLAN));
  Erkennung neu(s.datei, s.ordner, s.optionen());
  EXPECT_EQ(neu.zustand(), "bereit");
  EXPECT_EQ(neu.stand()["abschnitte"], 2);
  EXPECT_EQ(neu.stand()["rest_s"], neu.stand()["schaetzung_s"]);
}

TEST(ErkennungLauf, AnInterruptedEngineIsAskedAgainAndAResultThatCannotBeWrittenIsAFailure) {
  Sitzung s;
  std::atomic<int> unterbrochen{0};
  Erkennung e(s.datei, s.ordner, s.optionen([&](const std::vector<float>&) -> Json {
    if (unterbrochen++ == 0) throw Unterbrochen();
    return "ok";
  }));
  atomic_file::set_fault_injector([](atomic_file::Step st, const std::filesystem::path& p) {
    return st == atomic_file::Step::Rename && p.filename() == ERGEBNIS ? std::make_error_code(std::errc::no_space_on_device)
                                                                      : std::error_code();
  });
  e.start();
  const bool still = e.warte(60.0);
  atomic_file::set_fault_injector({});
  ASSERT_TRUE(still);
  EXPECT_EQ(e.zustand(), "fehler");
  EXPECT_NE(e.stand()["fehler"].get<std::string>(), "");
  EXPECT_EQ(e.stand()["fertig"], 2);  // both segments stored, once each
  EXPECT_EQ(unterbrochen.load(), 3);
  e.start();
  ASSERT_TRUE(e.warte(60.0));
  EXPECT_EQ(e.zustand(), "fertig");
  EXPECT_EQ(e.stand()["fehler"], "");
}

}  // namespace
}  // namespace quorvel::sitzung_erkennung
