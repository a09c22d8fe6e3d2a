#include <gtest/gtest.h>

#include "audio/ducking/journal.h"
#include "core/json_text.h"
#include "test_files.h"
#include "ton_fixture.h"

namespace quorvel::daempfung::testing {
namespace {

// A process id no process has: the writer of such a journal is dead.
constexpr long long TOT = 999999999;

class TonJournal : public TonFixture {
 protected:
  void schreiben(const Json& j) { ASSERT_TRUE(_schreib_journal(pfad, j)); }
};

TEST_F(TonJournal, ACrashLeavesAJournalThatTheNextStartHeals) {
  const int player = musik(101);
  sim.add_media({.source = "player", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
  auto& t = steuerung({{"ton_modus", "leiser"}});
  t.absenken();
  abwarten();
  // The program dies here: its journal stays, the music stays low.
  auto journal = lies_journal(pfad);
  ASSERT_TRUE(journal);
  Json ohne_zeit = *journal;
  EXPECT_TRUE(ohne_zeit["zeit"].is_number_float());
  ohne_zeit.erase("zeit");
  EXPECT_EQ(ohne_zeit.dump(), R"({"fassung":1,"pid":)" + std::to_string(platform::current_process_id()) +
                                  R"(,"startzeit":)" + std::to_string(_startzeit(platform::current_process_id())) +
                                  R"(,"modus":"leiser","sitzungen":[{"pid":101,"exe":"C:\\Apps\\Player\\player.exe",)"
                                  R"("alt":1.0,"mute":false}],"geraet":null})");
  EXPECT_EQ(nachstart_heilen(pfad), "alte Instanz lebt noch, nichts getan");
  (*journal)["pid"] = TOT;
  const std::string text = json_text::dump(*journal);
  ton.reset();  // the regular end puts the level back and removes the journal...
  ASSERT_FALSE(std::filesystem::exists(pfad));
  sim.add_session({.pid = 101, .exe = "player.exe", .state = platform::com::AudioSessionStateActive, .volume = 0.2F, .mute = true,
                   .endpoint = ""});
  sim.end_session(player);
  ::quorvel::testing::write_file(pfad, text);  // ...so the crash's journal is laid back
  EXPECT_EQ(nachstart_heilen(pfad), "1 Eintraege zurueckgesetzt");
  EXPECT_FLOAT_EQ(sim.volume_of(player + 1), 1.0F);
  EXPECT_FALSE(sim.muted(player + 1));
  EXPECT_FALSE(std::filesystem::exists(pfad));
  EXPECT_EQ(sim.open_handles(), 0U);
}

TEST_F(TonJournal, TheJournalsBytesAreFixed) {
  // Another process reads these bytes: the guardian and the next start.
  schreiben(ton_regeln::baue_journal(
      4711, 133, "stumm",
      Json::array({Json{{"pid", 7}, {"exe", "C:\\M\u00fcsik\\Spieler.exe"}, {"alt", 1.0}, {"mute", false}}}),
      Json{{"id", "{0.0.0.00000000}.{e1}"}, {"alt", 0.25}, {"mute", true}}, 1700000000.5));
  EXPECT_EQ(::quorvel::testing::read_file(pfad),
            R"({"fassung": 1, "pid": 4711, "startzeit": 133, "zeit": 1700000000.5, "modus": "stumm", )"
            R"("sitzungen": [{"pid": 7, "exe": "C:\\M\u00fcsik\\Spieler.exe", "alt": 1.0, "mute": false}], )"
            R"("geraet": {"id": "{0.0.0.00000000}.{e1}", "alt": 0.25, "mute": true}})");
  EXPECT_FALSE(std::filesystem::exists(neben(pfad, ".neu")));
}

TEST_F(TonJournal, NothingUsableIsLeftAloneOrThrownAway) {
  EXPECT_EQ(nachstart_heilen(pfad), "");
  EXPECT_FALSE(std::filesystem::exists(pfad));
  for (const char* leer : {"{}", "{nicht json"}) {
    ::quorvel::testing::write_file(pfad, leer);
    EXPECT_EQ(nachstart_heilen(pfad), "") << leer;
    EXPECT_TRUE(std::filesystem::exists(pfad)) << leer;
  }
  for (const char* schlecht : {R"({"fassung": 2, "pid": 5, "sitzungen": [{}]})",
                               R"({"fassung": 1, "pid": "5", "sitzungen": [{}]})",
                               R"({"fassung": 1, "pid": 5, "sitzungen": [], "geraet": null})"}) {
    ::quorvel::testing::write_file(pfad, schlecht);
    EXPECT_EQ(nachstart_heilen(pfad), "Journal unbrauchbar, verworfen") << schlecht;
    EXPECT_FALSE(std::filesystem::exists(pfad)) << schlecht;
  }
}

TEST_F(TonJournal, AtStartTheTrialRunsJournalIsHealedToo) {
  // No guardian watches the trial run's journal: only this net brings its
  // values back.
  const std::string tot = R"({"fassung": 1, "pid": )" + std::to_string(TOT) + R"(, "sitzungen": [{"pid": 101}]})";
  struct Fall {
    std::string journal;
    std::string probe;
    std::string text;
  };
  for (const Fall& f : {Fall{"", "", ""}, Fall{tot, "", "1 Eintraege zurueckgesetzt"},
                        Fall{"", tot, "1 Eintraege zurueckgesetzt"},
                        Fall{R"({"fassung": 2})", tot, "Journal unbrauchbar, verworfen; 1 Eintraege zurueckgesetzt"}}) {
    const int s = musik(101, 0.1F);
    for (const auto& [datei, inhalt] : {std::pair{journal_pfad(), f.journal}, std::pair{probe_pfad(), f.probe}}) {
      if (!inhalt.empty()) ::quorvel::testing::write_file(datei, inhalt);
    }
    EXPECT_EQ(nachstart_heilen(), f.text);
    EXPECT_FLOAT_EQ(sim.volume_of(s), f.text.empty() ? 0.1F : 1.0F) << f.text;
    EXPECT_FALSE(std::filesystem::exists(journal_pfad()));
    EXPECT_FALSE(std::filesystem::exists(probe_pfad()));
    sim.end_session(s);
  }
}

TEST_F(TonJournal, HealingMatchesByProcessAndCountsWhatArrived) {
  const int a1 = musik(101, 0.1F);
  const int a2 = musik(101, 0.1F);
  const int taub = musik(102, 0.1F);
  sim.make_session_deaf(taub);
  sim.add_endpoint({.id = "spk", .name = "", .enumerator = "", .volume = 0.1F, .mute = true, .has_volume = true});
  schreiben({{"fassung", 1},
             {"pid", TOT},
             {"sitzungen", Json::array({Json{{"pid", 101}}, Json{{"pid", 102}, {"alt", 0.5}}})},
             {"geraet", Json{{"id", "spk"}, {"alt", 0.8}}}});
  EXPECT_EQ(nachstart_heilen(pfad), "3 Eintraege zurueckgesetzt");
  EXPECT_FLOAT_EQ(sim.volume_of(a1), 1.0F);
  EXPECT_FLOAT_EQ(sim.volume_of(a2), 1.0F);
  EXPECT_FLOAT_EQ(sim.endpoint_volume_of("spk"), 0.8F);
  EXPECT_FALSE(sim.endpoint_muted("spk"));

  // A program that is not running now: nothing counted, the journal stays
  // for a later start.
  schreiben({{"fassung", 1}, {"pid", TOT}, {"sitzungen", Json::array({Json{{"pid", 555}}})}, {"geraet", nullptr}});
  EXPECT_EQ(nachstart_heilen(pfad), "0 Eintraege zurueckgesetzt");
  EXPECT_TRUE(std::filesystem::exists(pfad));

  // An entry of the wrong shape: reported, and the journal stays.
  schreiben({{"fassung", 1}, {"pid", TOT}, {"sitzungen", Json::array({7})}, {"geraet", nullptr}});
  EXPECT_EQ(nachstart_heilen(pfad).rfind("Fehler: ", 0), 0U);
  EXPECT_TRUE(std::filesystem::exists(pfad));
  EXPECT_EQ(sim.open_handles(), 0U);
}

// A damaged journal never makes a program louder than it can have been:
// levels come back within the control's own 0 to 1, and an entry without a
// level that is a number is left out.
TEST_F(TonJournal, ADamagedLevelIsNeverRestoredLouderThanFull) {
  const int fuenffach = musik(101, 0.1F);
  const int riesig = musik(102, 0.1F);
  const int wort = musik(103, 0.1F);
  const int negativ = musik(104, 0.1F);
  sim.add_endpoint({.id = "spk", .name = "", .enumerator = "", .volume = 0.1F, .mute = false, .has_volume = true});
  schreiben({{"fassung", 1},
             {"pid", TOT},
             {"sitzungen", Json::array({Json{{"pid", 101}, {"alt", 5.0}}, Json{{"pid", 102}, {"alt", 1e9}},
                                        Json{{"pid", 103}, {"alt", "laut"}}, Json{{"pid", 104}, {"alt", -0.5}}})},
             {"geraet", Json{{"id", "spk"}, {"alt", 7}}}});
  EXPECT_EQ(nachstart_heilen(pfad), "4 Eintraege zurueckgesetzt");
  for (const auto& c : sim.calls()) EXPECT_LE(c.value, 1.0) << c.what << " " << c.target;
  EXPECT_FLOAT_EQ(sim.volume_of(fuenffach), 1.0F);
  EXPECT_FLOAT_EQ(sim.volume_of(riesig), 1.0F);
  EXPECT_FLOAT_EQ(sim.volume_of(wort), 0.1F);
  EXPECT_FLOAT_EQ(sim.volume_of(negativ), 0.0F);
  EXPECT_FLOAT_EQ(sim.endpoint_volume_of("spk"), 1.0F);
  EXPECT_FALSE(std::filesystem::exists(pfad));
}

TEST_F(TonJournal, AReusedProcessIdCountsAsDead) {
  const int s = musik(101, 0.3F);
  const long long ich = platform::current_process_id();
  schreiben({{"fassung", 1},
             {"pid", ich},
             {"startzeit", _startzeit(ich) + 1},
             {"sitzungen", Json::array({Json{{"pid", 101}, {"alt", 0.9}}})},
             {"geraet", nullptr}});
  EXPECT_EQ(nachstart_heilen(pfad), "1 Eintraege zurueckgesetzt");
  EXPECT_FLOAT_EQ(sim.volume_of(s), 0.9F);
}

}  // namespace
}  // namespace quorvel::daempfung::testing
