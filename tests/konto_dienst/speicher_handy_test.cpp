// The phone-notes relay boxes in the store, on every backend.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "speicher_suite.h"

namespace quorvel::konto::speicher::testing {
namespace {

const std::string PC = "AAAAAAAAAAAAAAAAAAAAAA";

HandyFach fach(std::string art, std::string schluessel, std::string wert = {}, int64_t ablauf_at = 0) {
  return HandyFach{std::move(art), std::move(schluessel), std::move(wert), 0, ablauf_at};
}

std::vector<std::string> schluessel(const std::vector<HandyFach>& liste) {
  std::vector<std::string> aus;
  for (const auto& f : liste) aus.push_back(f.schluessel);
  return aus;
}

TEST_P(SpeicherTest, ABoxIsCreatedOnceAndKeepsItsKeyHash) {
  EXPECT_FALSE(s().handy_box(PC));
  ASSERT_TRUE(s().handy_box_anlegen(HandyBox{PC, "hash-1", 100, 1}));
  EXPECT_FALSE(s().handy_box_anlegen(HandyBox{PC, "hash-2", 200, 1}));
  neu_oeffnen();
  const auto box = s().handy_box(PC);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->lese_hash, "hash-1");
  EXPECT_EQ(box->erstellt_at, 100);
  EXPECT_EQ(box->version, 1);
}

TEST_P(SpeicherTest, EveryBoxWriteCountsTheVersionAndAStaleOneChangesNothing) {
  ASSERT_TRUE(s().handy_box_anlegen(HandyBox{PC, "h", 100, 1}));
  ASSERT_TRUE(s().handy_fach_schreiben(PC, 1, fach("geraet", "a"), false, 100));
  EXPECT_EQ(s().handy_box(PC)->version, 2);
  // A writer that read the box before the first write landed.
  EXPECT_FALSE(s().handy_fach_schreiben(PC, 1, fach("geraet", "b"), false, 100));
  EXPECT_FALSE(s().handy_fach_schreiben(PC, 1, fach("geraet", "a"), true, 100));
  EXPECT_EQ(schluessel(s().handy_faecher(PC, "geraet", 100, true)), std::vector<std::string>{"a"});
  EXPECT_EQ(s().handy_box(PC)->version, 2);
  // No box, no write.
  EXPECT_FALSE(s().handy_fach_schreiben("BBBBBBBBBBBBBBBBBBBBBB", 1, fach("geraet", "a"), false, 100));
  EXPECT_EQ(GetParam().zeilen(ort_, "handy_faecher"), 1);
}

TEST_P(SpeicherTest, BoxEntriesKeepTheirOrderAndKindsStayApart) {
  ASSERT_TRUE(s().handy_box_anlegen(HandyBox{PC, "h", 100, 1}));
  int64_t v = 1;
  for (const auto& f : {fach("eingang", "n2", "zwei"), fach("eingang", "n1", "eins"), fach("quittung", "n2"),
                        fach("eingang", "n3", "drei")}) {
    ASSERT_TRUE(s().handy_fach_schreiben(PC, v++, f, false, 100));
  }
  // A replaced entry keeps its place and takes the new value and size.
  auto neu = fach("eingang", "n2", "ZWEI");
  neu.groesse = 4;
  ASSERT_TRUE(s().handy_fach_schreiben(PC, v++, neu, false, 100));
  const auto liste = s().handy_faecher(PC, "eingang", 100, true);
  EXPECT_EQ(schluessel(liste), (std::vector<std::string>{"n2", "n1", "n3"}));
  EXPECT_EQ(liste[0].wert, "ZWEI");
  EXPECT_EQ(liste[0].groesse, 4);
  // A list without values reads no value.
  for (const auto& f : s().handy_faecher(PC, "eingang", 100, false)) EXPECT_EQ(f.wert, "") << f.schluessel;
  EXPECT_EQ(schluessel(s().handy_faecher(PC, "quittung", 100, true)), std::vector<std::string>{"n2"});
  ASSERT_TRUE(s().handy_fach_schreiben(PC, v++, fach("eingang", "n1"), true, 100));
  EXPECT_FALSE(s().handy_fach(PC, "eingang", "n1", 100));
  EXPECT_EQ(s().handy_fach(PC, "eingang", "n3", 100)->wert, "drei");
  EXPECT_TRUE(s().handy_fach(PC, "quittung", "n2", 100));
}

TEST_P(SpeicherTest, AnEntryLivesUntilItsExpiryAndTheNextWriteForgetsIt) {
  ASSERT_TRUE(s().handy_box_anlegen(HandyBox{PC, "h", 100, 1}));
  ASSERT_TRUE(s().handy_fach_schreiben(PC, 1, fach("token", "t", "{}", 1000), false, 100));
  EXPECT_TRUE(s().handy_fach(PC, "token", "t", 999));
  EXPECT_FALSE(s().handy_fach(PC, "token", "t", 1000));
  EXPECT_TRUE(s().handy_faecher(PC, "token", 1000, true).empty());
  EXPECT_EQ(GetParam().zeilen(ort_, "handy_faecher"), 1);
  ASSERT_TRUE(s().handy_fach_schreiben(PC, 2, fach("geraet", "g"), false, 1000));
  EXPECT_EQ(GetParam().zeilen(ort_, "handy_faecher"), 1);
  EXPECT_TRUE(s().handy_fach(PC, "geraet", "g", 5'000'000'000));
}

TEST_P(SpeicherTest, OfWritesToOneBoxAtOnceEachLandsOnceThroughItsVersion) {
  ASSERT_TRUE(s().handy_box_anlegen(HandyBox{PC, "h", 100, 1}));
  constexpr int FAEDEN = 4;
  constexpr int JE = 5;
  std::atomic<int> fehler{0};
  std::vector<std::thread> faeden;
  for (int t = 0; t < FAEDEN; ++t) {
    faeden.emplace_back([&, t] {
      for (int i = 0; i < JE; ++i) {
        // Read, write at the version read, and read again when overtaken.
        bool geschrieben = false;
        for (int versuch = 0; versuch < 200 && !geschrieben; ++versuch) {
          const auto box = s().handy_box(PC);
          geschrieben = box && s().handy_fach_schreiben(PC, box->version,
                                                        fach("eingang", std::to_string(t) + "-" + std::to_string(i)),
                                                        false, 100);
        }
        if (!geschrieben) ++fehler;
      }
    });
  }
  for (auto& f : faeden) f.join();
  EXPECT_EQ(fehler.load(), 0);
  EXPECT_EQ(s().handy_faecher(PC, "eingang", 100, false).size(), static_cast<size_t>(FAEDEN * JE));
  EXPECT_EQ(s().handy_box(PC)->version, 1 + FAEDEN * JE);
}

}  // namespace
}  // namespace quorvel::konto::speicher::testing
