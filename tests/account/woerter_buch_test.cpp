#include "account/woerter_buch.h"

#include <gtest/gtest.h>

#include "account/konto_stand.h"
#include "core/file_ops.h"
#include "data_folders.h"

namespace quorvel::woerter_buch {
namespace {

class WoerterBuch : public testing::DataFolderTest {
 protected:
  std::filesystem::path datei() const { return work() / DATEI_NAME; }
  Buch neues_buch() {
    return Buch([this] { return datei(); }, [this] { return jetzt; });
  }
  double jetzt = 1000.0;
};

TEST(WoerterBuchCodes, OnlyShortCodesEnterTheLedger) {
  struct Fall {
    const char* roh;
    const char* sicher;
  };
  for (const auto& f : {Fall{"", ""}, Fall{"  HTTP 500 ", "HTTP 500"}, Fall{"HTTP 600", "fehler"},
                        Fall{"ConnectionError", "ConnectionError"}, Fall{"ReadTimeout", "ReadTimeout"},
                        Fall{"IOError", "fehler"}, Fall{"konto_gewechselt", "konto_gewechselt"},
                        Fall{"Hallo Welt", "fehler"}, Fall{"a", "fehler"}, Fall{"user@example.org", "fehler"}}) {
    EXPECT_EQ(sicherer_fehler(std::string_view(f.roh)), f.sicher) << f.roh;
  }
}

// A row from booking to receipt: due at once, not due while being sent,
// waiting longer after each counted failure, not after a row left standing.
TEST_F(WoerterBuch, ARowFromBookingToReceipt) {
  Buch buch = neues_buch();
  EXPECT_FALSE(buch.buchen("k", 0));
  const auto zeile = buch.buchen("k", 5);
  ASSERT_TRUE(zeile);
  const std::string id = (*zeile)["id"];
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ((*zeile)["z"], OFFEN);
  EXPECT_EQ(buch.faellig("k").size(), 1u);
  EXPECT_TRUE(buch.faellig("anders").empty());

  buch.beginne_senden(id);
  EXPECT_TRUE(buch.faellig("k").empty());
  buch.fehlgeschlagen(id, "HTTP 503");
  EXPECT_TRUE(buch.faellig("k").empty());
  jetzt += Buch::wartezeit(1);
  EXPECT_EQ(buch.faellig("k").size(), 1u);
  // Left standing: the attempt is not counted, so the wait does not grow.
  buch.fehlgeschlagen(id, "rechtsstand", false);
  jetzt += Buch::wartezeit(1);
  EXPECT_EQ(buch.faellig("k").size(), 1u);
  EXPECT_GT(Buch::wartezeit(2), Buch::wartezeit(1));

  const auto zu = buch.gemeldet(id, true);
  ASSERT_TRUE(zu);
  EXPECT_EQ((*zu)["z"], GEMELDET);
  EXPECT_EQ((*zu)["grund"], "doublette");
  EXPECT_EQ((*zu)["versuche"], 1);
  EXPECT_TRUE(buch.offene("k").empty());
}

// The file is the truth: a new process sees each row's last state, skips a
// torn line, and a row booked again under its identifier is not doubled.
TEST_F(WoerterBuch, RowsSurviveARestart) {
  std::string id;
  {
    Buch buch = neues_buch();
    id = (*buch.buchen("k", 4))["id"];
    buch.buchen("k", 2);
    buch.fehlgeschlagen(id, "HTTP 500");
    ASSERT_FALSE(file_ops::append(datei(), "{\"id\": \"halb"));
  }
  Buch neu = neues_buch();
  const auto offen = neu.offene("k");
  ASSERT_EQ(offen.size(), 2u);
  EXPECT_EQ(offen[0]["versuche"], 1);
  EXPECT_EQ(offen[0]["fehler"], "HTTP 500");
  EXPECT_EQ((*neu.buchen("k", 4, {.nachtrag = false, .kennung = id, .tag = {}, .diktat_at = std::nullopt}))["versuche"], 1);
  EXPECT_EQ(neu.offene("k").size(), 2u);
  EXPECT_EQ(neu.diktat_zeit(id), 1000.0);
}

// Rows without an account are never sent, nor are words that do not count;
// rows an earlier version set aside come back for their own account only.
TEST_F(WoerterBuch, RowsThatAreNeverSent) {
  Buch buch = neues_buch();
  const auto ohne = buch.buchen("", 3, {.nachtrag = true, .kennung = std::nullopt, .tag = {}, .diktat_at = 0.0});
  EXPECT_EQ((*ohne)["z"], OHNE);
  EXPECT_EQ((*ohne)["grund"], "kein_konto");
  EXPECT_EQ(buch.diktat_zeit((*ohne)["id"]), 0.0);
  EXPECT_FALSE(buch.notieren("k", 0, "vorschau"));
  EXPECT_EQ((*buch.notieren("k", 2, "vorschau"))["z"], NICHT_GEZAEHLT);
  EXPECT_TRUE(buch.offene("k").empty());

  ASSERT_FALSE(file_ops::append(datei(), "{\"id\": \"alt\", \"konto\": \"k\", \"woerter\": 9, \"t\": 1.0, \"z\": \"verfallen\"}\n"));
  Buch neu = neues_buch();
  EXPECT_EQ(neu.altlasten_wiederbeleben("anders"), 0);
  EXPECT_EQ(neu.altlasten_wiederbeleben("k"), 1);
  EXPECT_EQ(neu.faellig("k").size(), 1u);
}

TEST(KontoSchluessel, TheKeyOfAnAddress) {
  EXPECT_EQ(account::account_key(""), "");
  EXPECT_EQ(account::account_key("  A@Example.org "), account::account_key("a@example.org"));
  EXPECT_EQ(account::account_key("a@example.org").size(), 16u);
}

}  // namespace
}  // namespace quorvel::woerter_buch
