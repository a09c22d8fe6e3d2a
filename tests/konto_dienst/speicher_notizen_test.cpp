// The notes cloud in the store, on every backend.

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "speicher_suite.h"

namespace quorvel::konto::speicher::testing {
namespace {

const std::string PC = "AAAAAAAAAAAAAAAAAAAAAA";
const std::string PC_2 = "BBBBBBBBBBBBBBBBBBBBBB";

// Notes hang on an account, so every test first makes the ones it names.
void konten(Speicher& s, std::initializer_list<const char*> ids) {
  for (const char* id : ids) {
    Konto k;
    k.id = id;
    k.email = k.email_norm = std::string(id) + "@example.org";
    k.passwort_hash = "$argon2id$x";
    k.einstellungen = "{}";
    ASSERT_TRUE(s.konto_anlegen(k));
  }
}

std::vector<std::string> ids(const std::vector<NotizZeile>& liste) {
  std::vector<std::string> aus;
  for (const auto& z : liste) aus.push_back(z.id);
  return aus;
}

TEST_P(SpeicherTest, APcIsBoundToOneAccountAtATimeAndGoesWithItsBox) {
  konten(s(), {"k1", "k2"});
  ASSERT_TRUE(s().handy_box_anlegen(HandyBox{PC, "h", 100, 1}));
  ASSERT_TRUE(s().handy_box_anlegen(HandyBox{PC_2, "h", 100, 1}));
  EXPECT_FALSE(s().notiz_pc_konto(PC));
  s().notiz_pc_binden(PC, "k1", 100);
  s().notiz_pc_binden(PC_2, "k1", 100);
  EXPECT_EQ(s().notiz_pcs("k1"), 2);
  // Signing in with another account moves the PC over.
  s().notiz_pc_binden(PC, "k2", 200);
  neu_oeffnen();
  EXPECT_EQ(s().notiz_pc_konto(PC), "k2");
  EXPECT_EQ(s().notiz_pcs("k1"), 1);
  EXPECT_EQ(s().notiz_pcs("k2"), 1);
}

TEST_P(SpeicherTest, EveryNoteWriteCountsTheAccountOnAndAStaleOneChangesNothing) {
  konten(s(), {"k", "andere"});
  EXPECT_EQ(s().notiz_stand("k"), 0);
  ASSERT_TRUE(s().notiz_schreiben("k", 0, NotizZeile{"n1", "{\"titel\":\"a\"}", 0, ""}));
  ASSERT_TRUE(s().notiz_schreiben("k", 1, NotizZeile{"n2", "{}", 0, "d1"}));
  // Another PC read the account at 1 before the second write landed.
  EXPECT_FALSE(s().notiz_schreiben("k", 1, NotizZeile{"n1", "{\"titel\":\"alt\"}", 0, ""}));
  EXPECT_FALSE(s().notiz_schreiben("k", 0, NotizZeile{"n3", "{}", 0, ""}));
  ASSERT_TRUE(s().notiz_schreiben("k", 2, NotizZeile{"n1", "{\"titel\":\"b\"}", 0, ""}));
  neu_oeffnen();
  EXPECT_EQ(s().notiz_stand("k"), 3);
  EXPECT_EQ(s().notiz("k", "n1")->daten, "{\"titel\":\"b\"}");
  EXPECT_EQ(s().notiz("k", "n1")->rev, 3);
  EXPECT_FALSE(s().notiz("k", "n3"));
  EXPECT_EQ(s().notizen_anzahl("k"), 2);
  // The list after a counter holds what was written later, in that order.
  EXPECT_EQ(ids(s().notizen_seit("k", 0)), (std::vector<std::string>{"n2", "n1"}));
  EXPECT_EQ(ids(s().notizen_seit("k", 2)), std::vector<std::string>{"n1"});
  EXPECT_TRUE(s().notizen_seit("k", 3).empty());
  EXPECT_EQ(s().notiz_nach_diktat("k", "d1")->id, "n2");
  EXPECT_FALSE(s().notiz_nach_diktat("k", "d2"));
  // Accounts stay apart.
  EXPECT_FALSE(s().notiz("andere", "n1"));
  EXPECT_EQ(s().notiz_stand("andere"), 0);
  EXPECT_TRUE(s().notizen_seit("andere", 0).empty());
}

TEST_P(SpeicherTest, WritersRacingOnOneAccountLoseNoWrite) {
  konten(s(), {"k"});
  constexpr int FAEDEN = 4;
  constexpr int JE = 10;
  std::atomic<int> fehler{0};
  std::vector<std::thread> faeden;
  for (int f = 0; f < FAEDEN; ++f) {
    faeden.emplace_back([&, f] {
      try {
        for (int i = 0; i < JE; ++i) {
          const NotizZeile z{"f" + std::to_string(f) + "-" + std::to_string(i), "{}", 0, ""};
          while (!s().notiz_schreiben("k", s().notiz_stand("k"), z)) {
          }
        }
      } catch (...) {
        ++fehler;
      }
    });
  }
  for (auto& t : faeden) t.join();
  EXPECT_EQ(fehler.load(), 0);
  EXPECT_EQ(s().notiz_stand("k"), FAEDEN * JE);
  const auto alle = s().notizen_seit("k", 0);
  ASSERT_EQ(alle.size(), static_cast<size_t>(FAEDEN * JE));
  for (size_t i = 0; i < alle.size(); ++i) EXPECT_EQ(alle[i].rev, static_cast<int64_t>(i + 1));
}

TEST_P(SpeicherTest, WaitingRecordingsComeInOrderAndGoOnce) {
  konten(s(), {"k", "andere"});
  ASSERT_TRUE(s().wartend_ablegen("k", Wartend{"w2", "audio/ogg", 20, "QUJD"}));
  ASSERT_TRUE(s().wartend_ablegen("k", Wartend{"w1", "audio/wav", 10, "REVG"}));
  // An id already waiting keeps its recording.
  EXPECT_FALSE(s().wartend_ablegen("k", Wartend{"w1", "audio/mp4", 5, "WFla"}));
  neu_oeffnen();
  const auto liste = s().wartende("k");
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0].id, "w1");
  EXPECT_EQ(liste[0].typ, "audio/wav");
  EXPECT_EQ(liste[0].seit, 10);
  EXPECT_EQ(liste[0].daten, "");
  EXPECT_EQ(liste[1].id, "w2");
  EXPECT_EQ(s().wartend("k", "w1")->daten, "REVG");
  EXPECT_FALSE(s().wartend("andere", "w1"));
  EXPECT_TRUE(s().wartend_entfernen("k", "w1"));
  EXPECT_FALSE(s().wartend_entfernen("k", "w1"));
  EXPECT_FALSE(s().wartend("k", "w1"));
  EXPECT_EQ(s().wartende("k").size(), 1u);
}

TEST_P(SpeicherTest, ARemovedAccountTakesItsNotesRecordingsAndBindingsAlong) {
  konten(s(), {"weg", "bleibt"});
  ASSERT_TRUE(s().handy_box_anlegen(HandyBox{PC, "h", 100, 1}));
  ASSERT_TRUE(s().handy_box_anlegen(HandyBox{PC_2, "h", 100, 1}));
  for (const char* k : {"weg", "bleibt"}) {
    ASSERT_TRUE(s().notiz_schreiben(k, 0, NotizZeile{"n", "{}", 0, "d"}));
    ASSERT_TRUE(s().wartend_ablegen(k, Wartend{"w", "audio/wav", 1, "QQ=="}));
  }
  s().notiz_pc_binden(PC, "weg", 100);
  s().notiz_pc_binden(PC_2, "bleibt", 100);
  s().konto_entfernen("weg");
  neu_oeffnen();
  EXPECT_FALSE(s().notiz("weg", "n"));
  EXPECT_EQ(s().notiz_stand("weg"), 0);
  EXPECT_TRUE(s().wartende("weg").empty());
  EXPECT_FALSE(s().notiz_pc_konto(PC));
  // The PC's box stays: it still receives phone notes.
  EXPECT_TRUE(s().handy_box(PC));
  EXPECT_TRUE(s().notiz("bleibt", "n"));
  EXPECT_EQ(s().wartende("bleibt").size(), 1u);
  EXPECT_EQ(s().notiz_pc_konto(PC_2), "bleibt");
}

}  // namespace
}  // namespace quorvel::konto::speicher::testing
