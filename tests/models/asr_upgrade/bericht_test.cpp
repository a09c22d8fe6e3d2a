#include <new>

#include "upgrade_fixture.h"
#include "models/downloader/fehler.h"

namespace quorvel::asr_upgrade::testhilfe {
namespace {

using Bericht = UpgradeTest;
using std::chrono::milliseconds;

TEST_F(Bericht, ReportsOfOneStateAreThrottledWhileTheCountersMove) {
  bauen();
  uhr->advance(std::chrono::seconds(1));
  svc->_progress(10, 100);
  EXPECT_EQ(states(), (std::vector<std::string>{"download"}));
  uhr->advance(milliseconds(100));
  svc->_progress(20, 100);
  EXPECT_EQ(states().size(), 1u);
  EXPECT_EQ(svc->info().done, 20) << "the counters move anyway";
  uhr->advance(milliseconds(100));
  svc->_progress(30, 100);
  EXPECT_EQ(states().size(), 2u) << "0.2 s after the last published report";
  EXPECT_EQ(letzte.done, 30);

  // Reaching the total changes the state and is never throttled.
  svc->_progress(100, 100);
  EXPECT_EQ(states().back(), "verifying");
  // The next file still shows "verifying" until its download phase.
  uhr->advance(milliseconds(200));
  svc->_progress(5, 50);
  EXPECT_EQ(states().back(), "verifying");
  svc->_phase("download");
  EXPECT_EQ(states().back(), "download");
  EXPECT_NE(log().find("modell idle -> download geladen=10/100\n"), std::string::npos);
  EXPECT_NE(log().find("modell download -> verifying geladen=100/100\n"), std::string::npos);
}

TEST_F(Bericht, ChecksumProgressShowsForLargeFilesOnly) {
  bauen();
  svc->_phase("verifying");
  const std::size_t vorher = states().size();
  svc->_verify_progress(100, PRUEFBALKEN_AB - 1);
  EXPECT_EQ(svc->info().verify_total, 0);
  svc->_verify_progress(100, PRUEFBALKEN_AB);
  EXPECT_EQ(svc->info().verify_done, 100);
  EXPECT_EQ(states().size(), vorher) << "intermediate values ride along with the next report";
  svc->_verify_progress(PRUEFBALKEN_AB, PRUEFBALKEN_AB);
  EXPECT_EQ(states().size(), vorher + 1);
  EXPECT_EQ(letzte.verify_done, PRUEFBALKEN_AB);

  svc->_phase("download");
  EXPECT_EQ(letzte.verify_total, 0) << "a phase starts the checksum bar afresh";
  const std::string log_vorher = log();
  for (const char* name : {"", "loading", "Download", "entpacken"}) svc->_phase(name);
  EXPECT_EQ(states().back(), "download");
  EXPECT_EQ(log(), log_vorher);
}

TEST_F(Bericht, APublicationLogsChangesOnlyAndAlwaysReplacesTheError) {
  bauen();
  svc->_publish("error", "erst");
  svc->_publish("error", "dann");
  EXPECT_EQ(letzte.error, "dann");
  svc->_publish();
  EXPECT_EQ(letzte.state, "error");
  EXPECT_EQ(letzte.error, "");
  EXPECT_EQ(states().size(), 3u) << "every publication notifies";
  svc->_publish("idle");
  const std::string text = log();
  EXPECT_NE(text.find("modell idle -> error geladen=0/0 fehler=erst\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("fehler=dann"), std::string::npos);
  EXPECT_NE(text.find("modell error -> idle geladen=0/0\n"), std::string::npos);
  EXPECT_NE(text.find("[----] update: "), std::string::npos);
}

TEST_F(Bericht, ACancelOrAChangedTargetStopsTheNextReportBeforeItCounts) {
  bauen();
  svc->cancel();
  EXPECT_THROW(svc->_progress(5, 10), model_manager::Abgebrochen);
  EXPECT_EQ(svc->info().done, 0);

  // A preparation records its target; a changed setting cancels it.
  hooks.provision = [this](const Json&, const downloader::Progress& report) {
    report.report(1, 10);
    cfg->set("model_size", "large-v3");
    report.report(2, 10);
  };
  bauen();
  svc->prepare_inline();
  EXPECT_EQ(letzte.state, "idle");
  EXPECT_EQ(letzte.done, 1);
  EXPECT_THROW(svc->_progress(3, 10), model_manager::Abgebrochen) << "the event stays set";
}

TEST_F(Bericht, FailuresNameTheirCodeAndTheTranslatedSentence) {
  bauen();
  struct Fall {
    std::exception_ptr fehler;
    std::function<std::string(std::string_view)> t;
    std::string text;
  };
  const auto uebersetzt = [](std::string_view key) { return "T:" + std::string(key); };
  const Fall faelle[] = {
      {std::make_exception_ptr(std::bad_alloc()), uebersetzt, "T:pelko.upgrade.memory (E-201)"},
      {std::make_exception_ptr(downloader::DownloadError("voll", downloader::GRUND_PLATTE_VOLL)), uebersetzt,
       "T:pelko.upgrade.error (E-104)"},
      {std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category())), nullptr,
       std::string(FEHLER_SATZ) + " (E-104)"},
      {std::make_exception_ptr(std::runtime_error("")), nullptr, std::string(FEHLER_SATZ) + " (E-201)"},
  };
  for (const Fall& f : faelle) {
    hooks.t = f.t;
    bauen();
    svc->_failure(f.fehler);
    EXPECT_EQ(letzte.state, "error");
    EXPECT_EQ(letzte.error, f.text);
  }
}

TEST_F(Bericht, TheContextDescribesTheUpgradeOrTheReturnTarget) {
  bauen(legacy({{"model", ""}}));
  Kontext k = svc->_context();
  EXPECT_EQ(k[0], "whisper-large-v3");
  EXPECT_EQ(k[1], "whispercpp");
  EXPECT_EQ(k[2], "cuda");
  EXPECT_EQ(k[5], "") << "no model_size set";
  EXPECT_EQ(k[6], "legacy");

  cfg->set("asr_profile", "full_v3");
  laden_halten = true;
  ASSERT_TRUE(svc->rollback(Patch{{"asr_profile", "legacy"}}));
  k = svc->_context();
  EXPECT_EQ(k[0], "whisper-large-v3-turbo-german");
  EXPECT_EQ(k[6], "full_v3") << "the rest comes from the live settings";
  svc->cancel();
  loslassen();
}

TEST_F(Bericht, ALostLogLineChangesNothing) {
  bauen();
  std::filesystem::create_directories(config::appdata_dir() / "quorvel.log");
  protokoll("modell test");
  svc->_publish("download");
  EXPECT_EQ(letzte.state, "download");
}

}  // namespace
}  // namespace quorvel::asr_upgrade::testhilfe
