#include "audio/ton_regeln.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel::ton_regeln {
namespace {

using Json = nlohmann::ordered_json;

TEST(TonRegeln, ModesAreNormalisedAndUnknownOnesTouchNothing) {
  const std::vector<std::pair<Json, std::string>> faelle = {
      {"  STUMM ", "stumm"}, {"Leiser", "leiser"}, {"geraet", "geraet"}, {"", "aus"},
      {nullptr, "aus"},      {"laut", "aus"},     {5, "aus"},           {false, "aus"}};
  for (const auto& [wert, erwartet] : faelle) EXPECT_EQ(modus_gueltig(wert), erwartet) << wert.dump();
  EXPECT_FALSE(greift_ein("aus"));
  EXPECT_FALSE(greift_ein("irgendwas"));
  EXPECT_TRUE(greift_ein("PAUSE"));
}

TEST(TonRegeln, JournalAndMediaNeedsFollowTheMode) {
  struct Fall {
    const char* modus;
    bool rest;
    bool journal;
    bool medien;
  };
  for (const Fall& f : {Fall{"pause", false, false, true}, Fall{"pause", true, true, true},
                        Fall{"leiser", false, true, true}, Fall{"stumm", true, true, false},
                        Fall{"geraet", false, true, false}, Fall{"aus", true, false, false}}) {
    EXPECT_EQ(braucht_journal(f.modus, f.rest), f.journal) << f.modus << f.rest;
    EXPECT_EQ(braucht_medien(f.modus, f.rest), f.medien) << f.modus << f.rest;
  }
}

TEST(TonRegeln, TargetLevelCutsThePercentAndClamps) {
  EXPECT_EQ(ziel_lautstaerke(0.8, 20), 0.8 * 0.2);
  EXPECT_DOUBLE_EQ(ziel_lautstaerke(0.5, 20.9), 0.1);
  EXPECT_EQ(ziel_lautstaerke(1.0, 150), 1.0);
  EXPECT_EQ(ziel_lautstaerke(0.5, -10), 0.0);
  EXPECT_EQ(ziel_lautstaerke(1.5, 100), 1.0);
  EXPECT_EQ(ziel_lautstaerke(std::nullopt, 20), 0.0);
  EXPECT_EQ(ziel_lautstaerke(std::numeric_limits<double>::quiet_NaN(), 20), 1.0);
}

TEST(TonRegeln, RampsEndExactlyOnTheTarget) {
  EXPECT_EQ(rampe(1.0, 0.2, 90), (std::vector<double>{0.8, 0.6, 0.3999999999999999, 0.2}));
  const auto hoch = rampe(0.2, 1.0, 300);
  ASSERT_EQ(hoch.size(), 15U);
  EXPECT_EQ(hoch.back(), 1.0);
  for (long long dauer : {0LL, 39LL, -5LL}) EXPECT_EQ(rampe(0.3, 0.7, dauer), (std::vector<double>{0.7}));
  EXPECT_EQ(rampe(0.0, 1.0, 40), (std::vector<double>{0.5, 1.0}));
  EXPECT_EQ(rampe(0.0, 1.0, 100, 0).size(), 100U);
  EXPECT_TRUE(rampe(std::nullopt, 1.0, 90).empty());
}

TEST(TonRegeln, ProgramKeysAndMediaSourcesMatchWholeNamesOnly) {
  EXPECT_EQ(_stamm("C:/Program Files/Player/Player.EXE  "), "player.exe");
  EXPECT_EQ(_stamm(""), "");
  EXPECT_EQ(_ohne_endung("App.EXE"), "app");
  EXPECT_EQ(_ohne_endung("a.exe.exe"), "a.exe");
  EXPECT_EQ(_ohne_endung(".exe"), "");
  EXPECT_EQ(_ohne_endung("tool.com"), "tool.com");
  EXPECT_TRUE(passt_zu_medienquelle("Player.exe", "C:\\Apps\\player.exe"));
  EXPECT_TRUE(passt_zu_medienquelle("Player", "player.exe"));
  EXPECT_FALSE(passt_zu_medienquelle("Player", "playerhost.exe"));
  EXPECT_FALSE(passt_zu_medienquelle("", ""));
}

TEST(TonRegeln, SessionChoiceByMode) {
  const SitzungsDaten musik{10, "C:\\M\\player.exe", ZUSTAND_AKTIV};
  const SitzungsDaten chat{11, "C:\\C\\chat.exe", ZUSTAND_AKTIV};
  const std::vector<std::string> quellen{"Player"};
  struct Fall {
    const char* modus;
    bool rest;
    bool musik;
    bool chat;
  };
  for (const Fall& f : {Fall{"stumm", false, true, true}, Fall{"leiser", false, true, false},
                        Fall{"pause", false, false, false}, Fall{"pause", true, false, true},
                        Fall{"geraet", false, false, false}, Fall{"aus", false, false, false}}) {
    EXPECT_EQ(sitzung_anfassen(musik, f.modus, {}, {}, quellen, f.rest), f.musik) << f.modus << f.rest;
    EXPECT_EQ(sitzung_anfassen(chat, f.modus, {}, {}, quellen, f.rest), f.chat) << f.modus << f.rest;
  }
  EXPECT_FALSE(sitzung_anfassen(musik, "leiser", {}, {}, {}));
  // Never touched, whatever the mode: our own process, no name, not active,
  // the system's audio host, the user's exceptions in any spelling.
  EXPECT_FALSE(sitzung_anfassen(chat, "stumm", {}, {11}));
  EXPECT_FALSE(sitzung_anfassen({12, "", ZUSTAND_AKTIV}, "stumm"));
  EXPECT_FALSE(sitzung_anfassen({12, "x.exe", ZUSTAND_ABGELAUFEN}, "stumm"));
  EXPECT_FALSE(sitzung_anfassen({12, "x.exe", std::nullopt}, "stumm"));
  EXPECT_FALSE(sitzung_anfassen({12, "C:\\Windows\\AUDIODG.EXE", ZUSTAND_AKTIV}, "stumm"));
  EXPECT_FALSE(sitzung_anfassen(chat, "stumm", {"D:/Other/CHAT.exe"}));
}

TEST(TonRegeln, PausesOnlyPlayingPlayersThatCanPause) {
  EXPECT_TRUE(medien_pausieren({4, true}));
  EXPECT_FALSE(medien_pausieren({5, true}));
  EXPECT_FALSE(medien_pausieren({4, false}));
  EXPECT_FALSE(medien_pausieren({std::nullopt, true}));
}

TEST(TonRegeln, EarEndpointIsWhereTheMixerPlays) {
  const EndpunktZeile a{"a", "Speakers", "HDAUDIO", {"C:\\x\\game.exe"}};
  const EndpunktZeile b{"b", "Headset", "USB", {"C:\\VB\\voicemeeter8x64.exe"}};
  const EndpunktZeile c{"c", "Cable", "ROOT", {"banana.exe"}};
  EXPECT_EQ(waehle_ohren_endpunkt({a, b, c}, "a")->id, "b");
  EXPECT_EQ(waehle_ohren_endpunkt({a, c, b}, "a")->id, "c");
  EXPECT_EQ(waehle_ohren_endpunkt({a, {"d", "", "", {}}}, "d")->id, "d");
  EXPECT_FALSE(waehle_ohren_endpunkt({a}, ""));
  EXPECT_FALSE(waehle_ohren_endpunkt({}, "a"));
  EXPECT_TRUE(ist_virtuell(" Root "));
  EXPECT_FALSE(ist_virtuell(""));
  EXPECT_FALSE(ist_virtuell("USB"));
}

TEST(TonRegeln, GuardTellsTheCurrentRestoreFromAnOvertakenOne) {
  Wache w;
  EXPECT_EQ(w.absenken(), std::make_pair(1LL, true));
  EXPECT_EQ(w.absenken(), std::make_pair(2LL, false));
  EXPECT_FALSE(w.darf_zurueck(1));
  EXPECT_TRUE(w.darf_zurueck(2));
  EXPECT_FALSE(w.zurueck(1));
  EXPECT_TRUE(w.zurueck(2));
  EXPECT_FALSE(w.zurueck(2));
  EXPECT_EQ(w.absenken(), std::make_pair(3LL, true));
}

TEST(TonRegeln, JournalRecordKeepsPlainValuesWithTheirDefaults) {
  const Json j = baue_journal(4711.9, 0, " Leiser ",
                              Json::array({Json{{"exe", "p.exe"}}, Json{{"pid", 7}, {"alt", 0.5}, {"mute", true},
                                                                         {"s", "live object"}}}),
                              Json::object(), 12.5);
  EXPECT_EQ(j.dump(), R"({"fassung":1,"pid":4711,"startzeit":0,"zeit":12.5,"modus":"leiser","sitzungen":[)"
                      R"({"pid":0,"exe":"p.exe","alt":1.0,"mute":false},{"pid":7,"exe":"","alt":0.5,"mute":true}],)"
                      R"("geraet":null})");
  EXPECT_EQ(baue_journal(1, 5, "nix")["modus"], "aus");
  EXPECT_THROW(baue_journal("abc", 0, "stumm"), nlohmann::json::exception);
  EXPECT_THROW(baue_journal(1, 0, "stumm", Json::array({Json{{"alt", "laut"}}})), nlohmann::json::exception);
}

TEST(TonRegeln, OnlyAStrictlyFitJournalIsUsable) {
  const Json gut = Json::parse(R"({"fassung": 1, "pid": 5, "sitzungen": [{"pid": 3}], "geraet": null})");
  EXPECT_TRUE(journal_brauchbar(gut));
  EXPECT_TRUE(journal_brauchbar(Json::parse(R"({"fassung": 1.0, "pid": 5, "sitzungen": [], "geraet": {"id": "x"}})")));
  for (const char* schlecht :
       {R"(null)", R"([1])", R"({"pid": 5, "sitzungen": [{}]})", R"({"fassung": 2, "pid": 5, "sitzungen": [{}]})",
        R"({"fassung": "1", "pid": 5, "sitzungen": [{}]})", R"({"fassung": 1, "pid": 0, "sitzungen": [{}]})",
        R"({"fassung": 1, "pid": -1, "sitzungen": [{}]})", R"({"fassung": 1, "pid": 5.0, "sitzungen": [{}]})",
        R"({"fassung": 1, "pid": "5", "sitzungen": [{}]})", R"({"fassung": 1, "pid": 5})",
        R"({"fassung": 1, "pid": 5, "sitzungen": {}})", R"({"fassung": 1, "pid": 5, "sitzungen": [], "geraet": null})",
        R"({"fassung": 1, "pid": 5, "sitzungen": [], "geraet": {}})",
        // A truth value is no number here, though it compares equal to 1.
        R"({"fassung": true, "pid": 5, "sitzungen": [{}]})", R"({"fassung": 1, "pid": true, "sitzungen": [{}]})"}) {
    EXPECT_FALSE(journal_brauchbar(Json::parse(schlecht))) << schlecht;
  }
}

}  // namespace
}  // namespace quorvel::ton_regeln
