#include <thread>

#include "account/daten_besitz.h"
#include "history_fixture.h"

namespace quorvel::history::testhilfe {
namespace {

class HistoryAccount : public HistoryTest {
 protected:
  // Device-local history, trash and emergency line, as a user leaves them before signing in.
  void lokale_daten() {
    ASSERT_TRUE(crypto_store::write_json_atomic(datei("history.json"), J::array({eintrag(1, "lokal")})));
    J geloescht = eintrag(2, "lokal weg");
    geloescht["deleted_ts"] = jetzt;
    ASSERT_TRUE(crypto_store::write_json_atomic(datei("history_trash.json"), J::array({geloescht})));
    ASSERT_TRUE(crypto_store::zeile_anhaengen(datei("history_notfall.jsonl"), eintrag(3, "lokal notfall")));
  }
  static std::vector<std::string> texte(const Liste& l) {
    std::vector<std::string> out;
    for (const auto& e : l) out.push_back(e["text"]);
    return out;
  }
};

TEST_F(HistoryAccount, TheFirstAccountAdoptsACopyAndASecondAccountStartsEmpty) {
  lokale_daten();
  auto h = neu();
  ASSERT_EQ(texte(h->raw_items()), (std::vector<std::string>{"lokal", "lokal notfall"}));
  h->set_account("Erster");
  EXPECT_EQ(texte(h->raw_items()), (std::vector<std::string>{"lokal", "lokal notfall"}));
  EXPECT_EQ(texte(h->raw_trash()), std::vector<std::string>{"lokal weg"});
  EXPECT_EQ(crypto_store::read_json(datei("history-erster.json"), nullptr, "erster").size(), 2u);
  EXPECT_EQ(h->stoerung(), "");

  h->set_account("zweiter");
  EXPECT_TRUE(h->raw_items().empty());
  EXPECT_TRUE(h->raw_trash().empty());
  h->set_account("");
  EXPECT_EQ(texte(h->raw_items()), (std::vector<std::string>{"lokal", "lokal notfall"}));
}

// The program binds its history to the signed-in account as it builds it;
// the result is the binding's, the first account's copy included.
TEST_F(HistoryAccount, BoundAtConstructionItHoldsWhatTheBindingGives) {
  lokale_daten();
  const History h(" Erster ", [this] { return jetzt; });
  EXPECT_EQ(h.account_key(), "erster");
  EXPECT_EQ(texte(h.raw_items()), (std::vector<std::string>{"lokal", "lokal notfall"}));
  EXPECT_EQ(texte(h.raw_trash()), std::vector<std::string>{"lokal weg"});
  EXPECT_EQ(crypto_store::read_json(datei("history-erster.json"), nullptr, "erster").size(), 2u);
  const History niemand("", [this] { return jetzt; });
  EXPECT_EQ(niemand.account_key(), "");
  EXPECT_EQ(texte(niemand.raw_items()), (std::vector<std::string>{"lokal", "lokal notfall"}));
}

TEST_F(HistoryAccount, TheAdoptionLeavesTheDeviceLocalFilesByteForByte) {
  lokale_daten();
  auto h = neu();
  // Written again after the start, as a failed save in another run would leave them.
  ASSERT_TRUE(crypto_store::zeile_anhaengen(datei("history_notfall.jsonl"), eintrag(4, "spaet")));
  const std::string history = inhalt(datei("history.json")), trash = inhalt(datei("history_trash.json"));
  const std::string notfall = inhalt(datei("history_notfall.jsonl"));
  h->set_account("erster");
  EXPECT_EQ(texte(h->raw_items()), (std::vector<std::string>{"lokal", "lokal notfall", "spaet"}));
  EXPECT_EQ(inhalt(datei("history.json")), history);
  EXPECT_EQ(inhalt(datei("history_trash.json")), trash);
  EXPECT_EQ(inhalt(datei("history_notfall.jsonl")), notfall);
  EXPECT_FALSE(fs::exists(datei("history-erster_notfall.jsonl")));  // merged and saved
}

TEST_F(HistoryAccount, TheSameKeyInOtherCaseOrBlanksReloadsNothing) {
  auto h = neu();
  h->set_account("ab");
  ASSERT_TRUE(crypto_store::write_json_atomic(datei("history-ab.json"), J::array({eintrag(9)}), "ab"));
  h->set_account(" AB ");
  EXPECT_TRUE(h->raw_items().empty());
  h->set_account("");
  h->set_account("ab");
  EXPECT_EQ(h->raw_items().size(), 1u);
}

TEST_F(HistoryAccount, AnAccountWithAHistoryOfItsOwnAdoptsNothing) {
  lokale_daten();
  ASSERT_TRUE(crypto_store::write_json_atomic(datei("history-ab.json"), J::array({eintrag(9, "eigen")}), "ab"));
  auto h = neu();
  h->set_account("ab");
  EXPECT_EQ(texte(h->raw_items()), std::vector<std::string>{"eigen"});
  EXPECT_TRUE(h->raw_trash().empty());
  EXPECT_FALSE(fs::exists(datei("history_trash-ab.json")));
}

TEST_F(HistoryAccount, OnlyTheEmergencyLinesOfADeviceWithoutHistoryReachTheAccount) {
  verweigert = {"history.json"};
  {
    auto h = neu();
    ASSERT_TRUE(h->add("gerettet", "de", 0, {}, {.ts = 5.0}));
  }
  auto h = neu();  // the disk is still full: the line stays where it is
  ASSERT_FALSE(fs::exists(datei("history.json")));
  ASSERT_TRUE(fs::exists(datei("history_notfall.jsonl")));
  verweigert.clear();
  h->set_account("konto");
  EXPECT_EQ(texte(h->raw_items()), std::vector<std::string>{"gerettet"});
  EXPECT_FALSE(fs::exists(datei("history-konto_notfall.jsonl")));
  EXPECT_TRUE(fs::exists(datei("history_notfall.jsonl")));
}

TEST_F(HistoryAccount, AnUnreadableDeviceHistoryIsReportedAndTriedAgainAtTheNextBinding) {
  auto h = neu();
  atomic_file::replace_or_throw(datei("history.json"), "QVV1 kaputt");
  J geloescht = eintrag(2);
  geloescht["deleted_ts"] = jetzt;
  ASSERT_TRUE(crypto_store::write_json_atomic(datei("history_trash.json"), J::array({geloescht})));
  h->set_account("konto");
  EXPECT_EQ(h->stoerung(), "uebernahme");
  EXPECT_EQ(h->stoerung_datei(), "history.json");
  EXPECT_TRUE(h->raw_trash().empty());
  EXPECT_FALSE(fs::exists(datei("history_trash-konto.json")));

  ASSERT_TRUE(crypto_store::write_json_atomic(datei("history.json"), J::array({eintrag(1, "lesbar")})));
  h->set_account("");
  h->set_account("konto");
  EXPECT_EQ(texte(h->raw_items()), std::vector<std::string>{"lesbar"});
  EXPECT_EQ(h->raw_trash().size(), 1u);
}

TEST_F(HistoryAccount, AGuestTurnedAccountBringsItsOwnHistoryAndLeavesTheDeviceLocalOne) {
  lokale_daten();
  ASSERT_TRUE(crypto_store::write_json_atomic(datei("history-gast-1.json"), J::array({eintrag(7, "gast")}), "gast-1"));
  J geloescht = eintrag(8);
  geloescht["deleted_ts"] = jetzt;
  ASSERT_TRUE(crypto_store::write_json_atomic(datei("history_trash-gast-1.json"), J::array({geloescht}), "gast-1"));
  gast_erbe::merke("gast-1", "konto");
  auto h = neu();
  h->set_account("konto");
  EXPECT_EQ(texte(h->raw_items()), std::vector<std::string>{"gast"});
  EXPECT_EQ(h->raw_trash().size(), 1u);
  // The device-local data were not even asked for.
  EXPECT_FALSE(fs::exists(datei(daten_besitz::DATEI_NAME)));
}

TEST_F(HistoryAccount, AGuestWithAnEmptyHistoryDoesNotBlockTheDeviceLocalAdoption) {
  lokale_daten();
  // The account took the device-local data in an earlier run, whose copy failed.
  ASSERT_TRUE(daten_besitz::darf_erben("history", "konto"));
  ASSERT_TRUE(crypto_store::write_json_atomic(datei("history-gast-1.json"), J::array(), "gast-1"));
  gast_erbe::merke("gast-1", "konto");
  auto h = neu();
  h->set_account("konto");
  EXPECT_EQ(texte(h->raw_items()), (std::vector<std::string>{"lokal", "lokal notfall"}));
}

TEST_F(HistoryAccount, ADictationOfTheOldOwnerArrivingDuringTheSwitchIsRefused) {
  auto h = neu();
  h->set_account("a");
  std::optional<std::optional<Eintrag>> ergebnis;
  std::thread spaet;
  beim_lesen = [&](const fs::path& pfad) {
    if (pfad.filename() != "history-b.json" || spaet.joinable()) return;
    spaet = std::thread([&] { ergebnis = h->add("von a", "de", 0, {}, {.expected_account = "a", .ts = 4.0}); });
  };
  ASSERT_TRUE(crypto_store::write_json_atomic(datei("history-b.json"), J::array({eintrag(1, "b")}), "b"));
  h->set_account("b");
  spaet.join();
  beim_lesen = nullptr;
  ASSERT_TRUE(ergebnis);
  EXPECT_FALSE(*ergebnis);
  EXPECT_EQ(texte(h->raw_items()), std::vector<std::string>{"b"});
  EXPECT_EQ(crypto_store::read_json(datei("history-b.json"), nullptr, "b").size(), 1u);
  EXPECT_FALSE(fs::exists(datei("history-a.json")));
}

}  // namespace
}  // namespace quorvel::history::testhilfe
