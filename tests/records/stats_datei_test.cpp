// The statistics file: loading older and broken forms, saving, the file per
// account, the adoption of device-local figures and the device id.
#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "account/daten_besitz.h"
#include "core/config_appdata.h"
#include "platform/data_protection.h"
#include "schreib_halt.h"
#include "stats_fixture.h"
#include "test_files.h"

namespace quorvel::stats::testhilfe {
namespace {

using ::quorvel::testing::read_file;
using ::quorvel::testing::SchreibHalt;
using ::quorvel::testing::write_file;

TEST_F(StatsTest, AMissingFileStartsEmptyWithARuleAndWritesNothingUntilTheFirstChange) {
  auto s = oeffnen();
  EXPECT_TRUE(s->ist_lesbar());
  EXPECT_EQ(s->streak_rule(), regel(0, "", "2026-03-11"));
  EXPECT_EQ(s->total_words(), 0);
  EXPECT_FALSE(fs::exists(_path_for({})));
  s->record(3, 1.0, jetzt());
  EXPECT_EQ(datei()["days"]["2026-03-11"]["w"], 3);
}

TEST_F(StatsTest, AnOlderFileGetsItsRuleFromTheOlderCountAndKeepsEveryMember) {
  schreiben(Json{{"zukunft", {{"x", 1}}},
                 {"days",
                  {{"2026-03-10", {{"w", 5}, {"d", 1}, {"s", 2.0}}}, {"2026-03-11", {{"w", 4}, {"d", 1}, {"s", 1.0}}}}},
                 {"merker", {"export"}}});
  auto s = oeffnen();
  EXPECT_EQ(geschrieben(), 1);  // the rule is written at once
  const Json f = datei();
  EXPECT_EQ(f.begin().key(), "zukunft");
  EXPECT_EQ(f["zukunft"], (Json{{"x", 1}}));
  EXPECT_EQ(f["streak_rule"], regel(2, "2026-03-11", "2026-03-11"));
  EXPECT_EQ(f["merker"], Json::array({"export"}));
  EXPECT_TRUE(s->ist_lesbar());
}

TEST_F(StatsTest, ABrokenStreakRuleMakesTheFileUnreadableButLoadsTheFigures) {
  struct Fall {
    const char* wie;
    Json regel;
    bool lesbar;
  };
  const Fall faelle[] = {
      {"null", nullptr, false},
      {"version 2", Json{{"version", 2}, {"anchor_day", ""}, {"anchor_count", 0}, {"cutover_day", "2026-03-01"}}, false},
      {"count 2.0", Json{{"version", 1}, {"anchor_day", "2026-03-01"}, {"anchor_count", 2.0}, {"cutover_day", "2026-03-01"}}, false},
      {"count true", Json{{"version", 1}, {"anchor_day", "2026-03-01"}, {"anchor_count", true}, {"cutover_day", "2026-03-01"}}, false},
      {"count text", Json{{"version", 1}, {"anchor_day", "2026-03-01"}, {"anchor_count", "2"}, {"cutover_day", "2026-03-01"}}, false},
      {"count -1", Json{{"version", 1}, {"anchor_day", ""}, {"anchor_count", -1}, {"cutover_day", "2026-03-01"}}, false},
      {"unpadded", Json{{"version", 1}, {"anchor_day", ""}, {"anchor_count", 0}, {"cutover_day", "2026-3-01"}}, false},
      {"anchor two days back", regel(3, "2026-02-27", "2026-03-01"), false},
      {"anchor the day before", regel(3, "2026-02-28", "2026-03-01"), true},
      {"anchor the cutover day", regel(3, "2026-03-01", "2026-03-01"), true},
      {"count 0, any anchor", regel(0, "quatsch", "2026-03-01"), true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.wie);
    schreiben(Json{{"days", {{"2026-03-10", {{"w", 7}, {"d", 1}, {"s", 2.0}}}}}, {"streak_rule", f.regel}});
    const std::string vorher = read_file(_path_for({}));
    auto s = oeffnen();
    EXPECT_EQ(s->ist_lesbar(), f.lesbar);
    EXPECT_EQ(s->total_words(), 7);
    s->record(2, 1.0, jetzt());
    if (!f.lesbar) {
      EXPECT_EQ(read_file(_path_for({})), vorher);
      EXPECT_EQ(s->stoerung(), "");
    }
  }
}

TEST_F(StatsTest, UnreadableFilesAreNeverOverwritten) {
  // An account's file of an older form would be protected again while it is
  // read: one that then reads as unreadable must not be, not even that way.
  const std::string konto = "abcdef0123456789";
  const auto aelter = [](const Json& inhalt) {
    const std::string text = inhalt.dump();
    const auto blob = crypto_store::dpapi(platform::dpapi::as_bytes(text), true, crypto_store::ENTROPY());
    return "QVV1" + std::string(blob->begin(), blob->end());
  };
  const Json kaputte_regel{{"days", Json::object()}, {"streak_rule", {{"version", 2}}}};
  const std::pair<std::string, std::string> faelle[] = {
      {"", std::string("QVV1\x01\x02garbage", 13)},
      {"", "{\"days\": [1, 2]}"},
      {konto, std::string("QVV1\x01\x02garbage", 13)},
      {konto, "{\"days\": [1, 2]}"},
      {konto, kaputte_regel.dump()},
      {konto, aelter(Json{{"days", 5}})},
      {konto, aelter(kaputte_regel)},
  };
  for (const auto& [key, inhalt] : faelle) {
    SCOPED_TRACE(key + ": " + inhalt);
    fs::create_directories(_path_for(key).parent_path());
    write_file(_path_for(key), inhalt);
    auto s = oeffnen(key);
    EXPECT_FALSE(s->ist_lesbar());
    for (int i = 0; i < 3; ++i) s->record(5, 2.0, jetzt());
    (void)s->merker_setzen("x");
    (void)s->beste_serie(jetzt());
    EXPECT_EQ(read_file(_path_for(key)), inhalt);
    EXPECT_EQ(s->total_words(), 15);
  }
}

TEST_F(StatsTest, AnAccountsFileOfAnOlderFormIsProtectedAgainOnceItReadsWhole) {
  const std::string konto = "abcdef0123456789";
  const Json inhalt{{"days", {{"2026-03-10", {{"w", 5}, {"d", 1}, {"s", 2.0}}}}},
                    {"streak_rule", regel(0, "", "2026-03-01")}};
  fs::create_directories(_path_for(konto).parent_path());
  write_file(_path_for(konto), inhalt.dump());
  auto s = oeffnen(konto);
  EXPECT_TRUE(s->ist_lesbar());
  EXPECT_EQ(read_file(_path_for(konto)).substr(0, 4), "QVV1");
  EXPECT_EQ(datei(konto)["days"], inhalt["days"]);
}

TEST_F(StatsTest, KnownMembersLoadLenientlyAndAreWrittenInTheirOwnForm) {
  schreiben(Json{{"days", Json::object()},
                 {"streak_rule", regel(0, "", "2026-03-01")},
                 {"best_streak", nullptr},
                 {"stunden", {{"7", 3}, {"24", 1}, {"x", 2}, {"5", 0}, {"6", 2.9}}},
                 {"tag_stunden", {{"2026-03-01", 16777216}, {"2026-03-02", 16777217}, {"2026-03-03", -4}, {"2026-03-04", "9"}}},
                 {"max_words_dictate", "12"},
                 {"max_duration_dictate", 12.3456},
                 {"max_tempo_dictate", -5},
                 {"merker", {"export", "", "stille", "export"}},
                 {"hoechst", Json::array({1})}});
  auto s = oeffnen();
  ASSERT_TRUE(s->ist_lesbar());
  const auto fan = s->stunden_zaehler();
  EXPECT_EQ(fan[6], 2);
  EXPECT_EQ(fan[7], 3);
  EXPECT_EQ(fan[5] + fan[23], 0);
  ASSERT_TRUE(s->merker_setzen("neu"));
  const Json f = datei();
  EXPECT_EQ(f["best_streak"], 0);
  EXPECT_EQ(f["stunden"].dump(), R"({"6":2,"7":3})");
  EXPECT_EQ(f["tag_stunden"], (Json{{"2026-03-01", 0}, {"2026-03-02", 1}, {"2026-03-04", 9}}));
  EXPECT_EQ(f["max_words_dictate"], 12);
  EXPECT_EQ(f["max_duration_dictate"], 12.35);
  EXPECT_FALSE(f.contains("max_tempo_dictate"));
  EXPECT_FALSE(f.contains("hoechst"));
  EXPECT_EQ(f["merker"], Json::array({"export", "neu", "stille"}));
}

TEST_F(StatsTest, AFileHoldingAListIsReplacedAtConstruction) {
  schreiben(Json::array({1, 2}));
  auto s = oeffnen();
  EXPECT_TRUE(s->ist_lesbar());
  EXPECT_EQ(datei(), (Json{{"days", Json::object()}, {"streak_rule", regel(0, "", "2026-03-11")}}));
}

TEST_F(StatsTest, AFailedSaveKeepsEverythingAndTheFirstFailureTime) {
  auto s = oeffnen("ABCDEF0123456789");
  verweigert.insert(_path_for("abcdef0123456789").filename().string());
  ::testing::internal::CaptureStderr();
  s->record(4, 1.0, jetzt());
  const double erste = s->speicherfehler_seit();
  stellen(jetzt() + 30);
  s->record(6, 1.0, jetzt());
  const std::string zeilen = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(s->stoerung(), "schreibfehler");
  EXPECT_GT(erste, 0.0);
  EXPECT_EQ(s->speicherfehler_seit(), erste);
  // The line names the kind of file, never the account key.
  EXPECT_NE(zeilen.find("[stats] Speichern fehlgeschlagen (stats-<konto>.json), Stand bleibt im Speicher"),
            std::string::npos);
  EXPECT_EQ(zeilen.find("abcdef"), std::string::npos);
  verweigert.clear();
  s->record(1, 1.0, jetzt());
  EXPECT_EQ(s->stoerung(), "");
  EXPECT_EQ(s->speicherfehler_seit(), 0.0);
  EXPECT_EQ(datei("abcdef0123456789")["days"]["2026-03-11"]["w"], 11);
}

TEST_F(StatsTest, AccountKeysChooseTheirOwnFileAndBindOnce) {
  EXPECT_EQ(_path_for(" AbC "), _path_for("abc"));
  EXPECT_EQ(_path_for("abc").filename(), "stats-abc.json");
  EXPECT_EQ(_path_for("a/b").filename(), "stats-a%2Fb.json");
  EXPECT_EQ(_path_for("").filename(), "stats.json");
  set_account("abc");
  const auto erste = get();
  set_account(" ABC ");
  EXPECT_EQ(get(), erste);
  EXPECT_EQ(account_key(), "abc");
  set_account("");
  EXPECT_EQ(get()->path(), STATS_PATH());
}

TEST_F(StatsTest, TheDeviceLocalFiguresGoToTheFirstAccountOnly) {
  oeffnen()->record(9, 3.0, jetzt());
  set_account("");  // binding the empty key adopts nothing
  set_account("aaaa");
  EXPECT_EQ(get()->total_words(), 9);
  EXPECT_TRUE(fs::exists(STATS_PATH()));
  EXPECT_EQ(crypto_store::read_json(_path_for("aaaa"), nullptr, "aaaa")["days"]["2026-03-11"]["w"], 9);
  set_account("bbbb");
  EXPECT_EQ(get()->total_words(), 0);
  // An account with a file of its own keeps it.
  auto a = oeffnen("cccc");
  a->record(1, 1.0, jetzt());
  set_account("cccc");
  EXPECT_EQ(get()->total_words(), 1);
}

TEST_F(StatsTest, AGuestsFiguresGoWithTheGuest) {
  oeffnen()->record(9, 3.0, jetzt());
  oeffnen("gast")->record(4, 1.0, jetzt());
  gast_erbe::merke("gast", "konto");
  set_account("konto");
  EXPECT_EQ(get()->total_words(), 4);
  EXPECT_TRUE(fs::exists(_path_for("gast")));
  // The device-local figures were not taken by this binding.
  EXPECT_EQ(daten_besitz::besitzer("stats", config::appdata_dir()), "");
}

TEST_F(StatsTest, TheDeviceIdIsFormedOnceAndKept) {
  const fs::path id = config::appdata_dir() / "geraet.id";
  struct Fall {
    const char* wie;
    std::optional<std::string> datei;
    std::string fingerabdruck;
    std::optional<std::string> zufall;
    std::string erwartet;
    bool gespeichert;
  };
  const Fall faelle[] = {
      {"a stored id", " 0123456789abcdef\n", "ffff", "eeee", "0123456789ab", false},
      {"from the fingerprint", std::nullopt, " 00112233445566778899 ", "eeee", "001122334455", true},
      {"random", std::nullopt, "", "0a0b0c0d0e0f", "0a0b0c0d0e0f", true},
      {"none at all", std::nullopt, "", std::nullopt, "?", false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.wie);
    _test_zuruecksetzen();
    fs::remove(id);
    if (f.datei) write_file(id, *f.datei);
    _geraet_quellen_setzen([&] { return f.fingerabdruck; }, [&] { return f.zufall; });
    EXPECT_EQ(_geraet_id(), f.erwartet);
    if (f.gespeichert) {
      EXPECT_EQ(read_file(id), f.erwartet);
    }
    if (!f.datei && !f.gespeichert) {
      EXPECT_FALSE(fs::exists(id));
    }
    // Later changes of the sources do not change a formed id.
    _geraet_quellen_setzen([] { return std::string("99999999999999"); }, {});
    EXPECT_EQ(_geraet_id(), f.erwartet == "?" ? "999999999999" : f.erwartet);
  }
}

TEST_F(StatsTest, AnAccountSwitchThereAndBackLosesNoBooking) {
  set_account("aaaa");
  auto a = get();
  for (int i = 0; i < 20; ++i) {
    a->record(1, 1.0, jetzt());
    set_account("bbbb");
    set_account("aaaa");
    a = get();
  }
  EXPECT_EQ(a->total_words(), 20);
}

// Runs `f` on a thread of its own; true when it returned within a minute.
bool kehrt_zurueck(std::thread& faden, std::function<void()> f) {
  auto fertig = std::make_shared<std::promise<void>>();
  auto zurueck = fertig->get_future();
  faden = std::thread([f = std::move(f), fertig] {
    f();
    fertig->set_value();
  });
  return zurueck.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

std::set<std::string> merker_in(const Json& inhalt) {
  return inhalt.contains("merker") ? inhalt["merker"].get<std::set<std::string>>() : std::set<std::string>{};
}

TEST_F(StatsTest, WithItsWriterAMarkerNeverWaitsForTheDiskAndNoDocumentOrEndLosesIt) {
  auto s = oeffnen();
  s->record(3, 1.0, jetzt());
  s->nebenher_schreiben();
  std::thread erster, zweiter, leser;
  std::shared_ptr<Stats> zweites;
  {
    SchreibHalt halt("stats.json");
    ASSERT_TRUE(kehrt_zurueck(erster, [&] { s->merker_setzen("eins"); }));
    halt.drin.wait();
    // The writer hangs on the disk; the next change does not wait for it,
    // and a document opened now waits for both.
    const bool frei = kehrt_zurueck(zweiter, [&] { s->merker_setzen("zwei"); });
    leser = std::thread([&] { zweites = oeffnen(); });
    EXPECT_EQ(merker_in(datei()), std::set<std::string>{}) << "the held write has not replaced the file yet";
    halt.weiter();
    erster.join();
    zweiter.join();
    leser.join();
    ASSERT_TRUE(frei) << "a marker waited for the disk";
  }
  EXPECT_EQ(zweites->merker_alle(), (std::set<std::string>{"eins", "zwei"}));
  s->ausstehendes_schreiben();
  EXPECT_EQ(merker_in(datei()), (std::set<std::string>{"eins", "zwei"}));
  EXPECT_EQ(datei()["days"]["2026-03-11"]["w"], 3);
  // A booking still lands before its call returns.
  s->record(2, 1.0, jetzt());
  EXPECT_EQ(datei()["days"]["2026-03-11"]["w"], 5);
  s->merker_setzen("drei");
  s.reset();
  EXPECT_EQ(merker_in(datei()), (std::set<std::string>{"drei", "eins", "zwei"})) << "the end writes what is left";
}

// The writer copies the days of the state it formed without the lock: the
// figures are read and booked meanwhile, and a booking then changes days
// of its own, never the ones being copied, and reaches the disk.
TEST_F(StatsTest, WhileTheWriterCopiesTheDaysTheFiguresAreReadAndBookedWithoutWaiting) {
  auto s = oeffnen();
  s->record(3, 1.0, jetzt());
  s->nebenher_schreiben();
  std::promise<void> drin_, weiter_;
  auto drin = drin_.get_future();
  std::shared_future<void> tor = weiter_.get_future().share();
  std::atomic<bool> einmal{false};
  s->_set_vor_tage_kopie_for_tests([&, tor] {
    if (einmal.exchange(true)) return;
    drin_.set_value();
    tor.wait();
  });
  std::thread erster, leser, bucher;
  ASSERT_TRUE(kehrt_zurueck(erster, [&] { s->merker_setzen("eins"); }));
  drin.wait();
  long long woerter = 0;
  double dauer = -1.0;
  const bool gelesen = kehrt_zurueck(leser, [&] {
    woerter = s->total_words();
    dauer = s->diktat_bestwerte()["dauer"].get<double>();
  });
  const bool gebucht = kehrt_zurueck(bucher, [&] { s->record(2, 4.0, jetzt()); });
  weiter_.set_value();
  erster.join();
  leser.join();
  bucher.join();
  s->_set_vor_tage_kopie_for_tests({});
  ASSERT_TRUE(gelesen) << "a reader waited for the writer's copy of the days";
  ASSERT_TRUE(gebucht) << "a booking waited for the writer's copy of the days";
  EXPECT_EQ(woerter, 3);
  EXPECT_GE(dauer, 0.0);
  EXPECT_EQ(s->total_words(), 5);
  s->ausstehendes_schreiben();
  EXPECT_EQ(datei()["days"]["2026-03-11"]["w"], 5) << "the held, older state did not put the booking back";
  EXPECT_EQ(datei()["days"]["2026-03-11"]["d"], 2);
  EXPECT_EQ(merker_in(datei()), std::set<std::string>{"eins"});
  // The next state the writer forms holds the booking as well.
  s->merker_setzen("zwei");
  s->ausstehendes_schreiben();
  EXPECT_EQ(datei()["days"]["2026-03-11"]["w"], 5);
  EXPECT_EQ(merker_in(datei()), (std::set<std::string>{"eins", "zwei"}));
}

TEST_F(StatsTest, TheProgramsChoiceOfTheWriterHoldsForEveryBoundObject) {
  nebenher_schreiben();
  set_account("aaaa");
  const std::string name = _path_for("aaaa").filename().string();
  get()->record(1, 1.0, jetzt());
  std::thread faden;
  {
    SchreibHalt halt(name);
    const bool frei = kehrt_zurueck(faden, [] { get()->merker_setzen("eins"); });
    if (frei) halt.drin.wait();
    halt.weiter();
    faden.join();
    ASSERT_TRUE(frei) << "the bound object's marker waited for the disk";
  }
  ausstehendes_schreiben();
  EXPECT_EQ(merker_in(datei("aaaa")), std::set<std::string>{"eins"});
}

}  // namespace
}  // namespace quorvel::stats::testhilfe
