#include "notes/verbrauch/verlauf.h"

#include <gtest/gtest.h>

#include "probe_bau.h"

#include <string>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

using testbau::mit_wert;
using testbau::probe;

constexpr const char* BEISPIEL_EIMER =
    "[220.0,400.0,6.0,0.0,0.0],[120.0,200.0,3.5,null,null],1,[120.0,200.0,3.5,0.0,0.0]]";

Verlauf beispiel() {
  Verlauf v;
  v.probe(probe(61.2, 1.0, Werte{100.0, 200.0, 2.5, std::nullopt, std::nullopt}));
  v.probe(probe(62.2, 2.0, Werte{120.0, 200.0, 3.5, std::nullopt, std::nullopt}, true));
  return v;
}

TEST(VerbrauchVerlauf, TwoSamplesGiveTheGoldenLine) {
  const Verlauf v = beispiel();
  EXPECT_EQ(v.als_json(), std::string("{\"version\":1,\"minuten\":[[60,2,") + BEISPIEL_EIMER + "],\"stunden\":[[0,2," +
                              BEISPIEL_EIMER + "]}");
  const Eimer& e = v.minuten().at(60);
  EXPECT_FALSE(e.m[GPU]);
  EXPECT_EQ(e.dn, 1);
  EXPECT_EQ(v.eintraege().size(), 2u);
}

TEST(VerbrauchVerlauf, SumsAreWrittenToThreeDecimalsAndPeaksAsHeld) {
  Verlauf v;
  v.probe(mit_wert(0.0, 0.0, CPU, 0.1234567));
  v.probe(mit_wert(1.0, 1.0, CPU, 0.0000004));
  const std::string text = v.als_json();
  EXPECT_NE(text.find("[0.0,0.0,0.123,0.0,0.0],[0.0,0.0,0.1234567,null,null]"), std::string::npos) << text;
}

TEST(VerbrauchVerlauf, ATextWrittenByOneLoadsIntoAnother) {
  Verlauf quelle;
  for (int i = 0; i < 200; ++i) {
    Werte w{1e9 + i * 0.3337, 2e9, 1.0 / 3.0 + i, i % 3 ? std::optional<double>(i * 0.1111) : std::nullopt, 5.5};
    quelle.probe(probe(1.7e9 + i * 37.0, i, w, i % 4 == 0));
  }
  Verlauf ziel;
  ziel.laden(quelle.als_json());
  EXPECT_TRUE(ziel.eintraege().empty());
  for (const bool stunden : {false, true}) {
    const auto& a = stunden ? quelle.stunden() : quelle.minuten();
    const auto& b = stunden ? ziel.stunden() : ziel.minuten();
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [k, e] : a) {
      const Eimer& f = b.at(k);
      EXPECT_EQ(e.n, f.n);
      EXPECT_EQ(e.dn, f.dn);
      EXPECT_EQ(e.m, f.m);
      for (int g : GROESSEN) {
        EXPECT_NEAR(e.s[g], f.s[g], 0.0005 + 1e-9);
        EXPECT_NEAR(e.dsum[g], f.dsum[g], 0.0005 + 1e-9);
      }
    }
  }
}

TEST(VerbrauchVerlauf, BucketsAlignToWholeMinutesAndHours) {
  Verlauf v;
  v.probe(mit_wert(120.0, 0.0, CPU, 1.0));
  v.probe(mit_wert(3719.9, 1.0, CPU, 1.0));
  EXPECT_EQ(v.minuten().count(120), 1u);
  EXPECT_EQ(v.minuten().count(3660), 1u);
  EXPECT_EQ(v.stunden().count(0), 1u);
  EXPECT_EQ(v.stunden().count(3600), 1u);
}

TEST(VerbrauchVerlauf, TrimsOnlyWhenABucketOpensAndFromThatSample) {
  Verlauf v;
  v.probe(mit_wert(0.0, 0.0, CPU, 1.0));
  v.probe(mit_wert(60.0, 1.0, CPU, 1.0));
  v.probe(mit_wert(172860.0, 2.0, CPU, 1.0));
  EXPECT_EQ(v.minuten().count(0), 0u);
  EXPECT_EQ(v.minuten().count(60), 1u) << "a start equal to the limit stays";

  // A bucket opened earlier than the newest one trims nothing newer.
  v.probe(mit_wert(120.0, 3.0, CPU, 1.0));
  EXPECT_EQ(v.minuten().size(), 3u);

  // Landing in an existing bucket trims nothing, even when old ones are due.
  v.probe(mit_wert(172800.0 + 172800.0 + 130.0, 4.0, CPU, 1.0));
  const auto vorher = v.minuten().size();
  v.probe(mit_wert(172800.0 + 172800.0 + 135.0, 5.0, CPU, 1.0));
  EXPECT_EQ(v.minuten().size(), vorher);
  EXPECT_EQ(vorher, 1u) << "a jump of more than two days leaves only the new minute";
}

TEST(VerbrauchVerlauf, AnAbsentQuantityCountsTheSampleButAddsNothing) {
  Verlauf v;
  v.probe(mit_wert(10.0, 0.0, GPU, std::nullopt, true));
  v.probe(mit_wert(11.0, 1.0, GPU, 40.0));
  const Eimer& e = v.minuten().at(0);
  EXPECT_EQ(e.n, 2);
  EXPECT_EQ(e.dn, 1);
  EXPECT_EQ(e.s[GPU], 40.0);
  EXPECT_EQ(e.m[GPU], 40.0);
  EXPECT_EQ(e.dsum[GPU], 0.0);
  EXPECT_FALSE(e.m[VRAM]);
}

TEST(VerbrauchVerlauf, TheRingKeepsTheLastHourOfSamples) {
  Verlauf v;
  for (int i = 0; i < static_cast<int>(RING) + 5; ++i) v.probe(mit_wert(i, i, CPU, 1.0));
  ASSERT_EQ(v.eintraege().size(), RING);
  EXPECT_EQ(v.eintraege().front().sek, 5.0);
  EXPECT_EQ(v.eintraege().back().sek, RING + 4.0);
}

struct Ablehnung {
  const char* name;
  std::string text;
  LadeFehler::Art art;
};

TEST(VerbrauchVerlauf, RefusesTextsThatAreNoHistoryAndChangesNothing) {
  const Ablehnung faelle[] = {
      {"kein JSON", "{\"version\":1,", LadeFehler::Art::KeinJson},
      {"BOM", "\xEF\xBB\xBF{\"version\":1}", LadeFehler::Art::KeinJson},
      {"kein UTF-8", "{\"version\":1,\"x\":\"\xC3\x28\"}", LadeFehler::Art::KeinJson},
      {"Liste", "[1]", LadeFehler::Art::AndereVersion},
      {"Version 2", "{\"version\":2,\"minuten\":[[0,1,[1,1,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0]]]}",
       LadeFehler::Art::AndereVersion},
      {"ohne Version", "{\"minuten\":[]}", LadeFehler::Art::AndereVersion},
      {"Version als Text", "{\"version\":\"1\"}", LadeFehler::Art::AndereVersion},
  };
  for (const auto& f : faelle) {
    Verlauf v = beispiel();
    const std::string vorher = v.als_json();
    try {
      v.laden(f.text);
      ADD_FAILURE() << f.name << " was accepted";
    } catch (const LadeFehler& e) {
      EXPECT_EQ(e.art(), f.art) << f.name;
      if (f.art == LadeFehler::Art::AndereVersion) {
        EXPECT_STREQ(e.what(), "andere Version");
      }
    }
    EXPECT_EQ(v.als_json(), vorher) << f.name;
  }
}

TEST(VerbrauchVerlauf, ABadHourMemberFailsAfterTheMinutesWereMerged) {
  Verlauf v;
  EXPECT_THROW(v.laden("{\"version\":1,\"minuten\":[[60,1,[1,1,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0]]],\"stunden\":true}"),
               LadeFehler);
  EXPECT_EQ(v.minuten().count(60), 1u);
  EXPECT_THROW(v.laden("{\"version\":1,\"minuten\":5}"), LadeFehler);
}

TEST(VerbrauchVerlauf, EmptyishMembersGiveNoEntries) {
  for (const char* leer : {"null", "false", "0", "0.0", "\"\"", "[]", "{}", "\"abc\"", "{\"a\":1}"}) {
    Verlauf v;
    EXPECT_NO_THROW(v.laden(std::string("{\"version\":1.0,\"minuten\":") + leer + "}")) << leer;
    EXPECT_TRUE(v.minuten().empty()) << leer;
  }
}

TEST(VerbrauchVerlauf, SkipsMalformedEntriesAndKeepsTheRest) {
  const struct {
    const char* eintrag;
    bool bleibt;
  } faelle[] = {
      {"[100,1,[1,1,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0]]", true},
      {"[100,1,[1,1,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0],7]", false},
      {"[100,1,[1,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0]]", false},
      {"[100,-1,[1,1,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0]]", false},
      {"[100,1,[1,null,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0]]", false},
      {"[100,1,[1,1,1,1,1],[1,1,1,1],0,[0,0,0,0,0]]", false},
      {"[100,1,[1,1,1,1,1],[1,1,1,1,1],0,{}]", false},
      {"[1e400,1,[1,1,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0]]", false},
      {"[100,1,[1e400,1,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0]]", false},
      {"[100,1,[1,1,1,1,1],[NaN,1,1,1,1],0,[0,0,0,0,0]]", false},
      {"[100,\"x\",[1,1,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0]]", false},
      {"[100,0,[1,1,1,1,1],[null,null,null,null,null],0,[0,0,0,0,0]]", true},
      {"[101,1,[1,1,1,1,1],[1,1,1,1,1],3,[0,0,0,0,0]]", true},
      {"[\"100\",\"2\",[\"1.5\",1,1,1,1],[1,1,1,1,1],true,[0,0,0,0,0]]", true},
      {"[100.9,2.7,[1,1,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0]]", true},
  };
  for (const auto& f : faelle) {
    Verlauf v;
    v.laden(std::string("{\"version\":1,\"minuten\":[") + f.eintrag +
            ",[7,1,[1,1,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0]]]}");
    EXPECT_EQ(v.minuten().size(), f.bleibt ? 2u : 1u) << f.eintrag;
    EXPECT_EQ(v.minuten().count(7), 1u) << f.eintrag;
  }
}

TEST(VerbrauchVerlauf, ConvertsTextsAndTruncatesNumbers) {
  Verlauf v;
  v.laden("{\"version\":1,\"stunden\":[[\"100\",\"2\",[\"1.5\",1,1,1,1],[1,1,1,1,1],true,[0,0,0,0,0]],"
          "[-200.9,2.7,[1,1,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0]]]}");
  const Eimer& e = v.stunden().at(100);
  EXPECT_EQ(e.n, 2);
  EXPECT_EQ(e.dn, 1);
  EXPECT_EQ(e.s[RAM], 1.5);
  EXPECT_EQ(v.stunden().at(-200).n, 2);
}

TEST(VerbrauchVerlauf, LoadingMergesAndTheLaterSameStartWins) {
  Verlauf v = beispiel();
  v.laden("{\"version\":1,\"minuten\":[[60,5,[1,1,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0]],"
          "[60,9,[1,1,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0]],[600,1,[1,1,1,1,1],[1,1,1,1,1],0,[0,0,0,0,0]]]}");
  EXPECT_EQ(v.minuten().at(60).n, 9);
  EXPECT_EQ(v.minuten().size(), 2u);
  EXPECT_EQ(v.stunden().at(0).n, 2) << "buckets the text does not name stay";
}

}  // namespace
}  // namespace quorvel::sprachnotizen::verbrauch
