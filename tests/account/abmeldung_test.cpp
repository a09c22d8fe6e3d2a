#include "account/abmeldung.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "account/konstanten.h"
#include "account/kontoablage.h"
#include "konto_ops_fixture.h"

namespace quorvel::testing {
namespace {

using account::Json;

class Abmeldung : public KontoOpsTest {};

TEST_F(Abmeldung, ResetSendsTheAddressAndTokenTrimmedAndThePasswordAsTypedAndNamesTheOutcome) {
  skript("/reset/start", {{200, {{"message", "mail sent to a@b.example"}}}, {400}});
  skript("/reset/finish", {{200}, {400, {{"code", "reset_bad_input"}}}, {400, {{"error", "link_invalid"}}}});
  EXPECT_EQ(account::reset_start(" a@b.example "),
            (account::Bescheid{true, "Falls ein Konto existiert, wurde eine E-Mail geschickt."}));
  EXPECT_EQ(account::reset_start("a@b.example"), (account::Bescheid{false, "Anfrage fehlgeschlagen."}));
  EXPECT_EQ(account::reset_finish(" a@b.example", " tok \n", "  neu pw "),
            (account::Bescheid{true, "Passwort geändert. Bitte neu anmelden."}));
  EXPECT_EQ(account::reset_finish("a@b.example", "tok", "kurz"),
            (account::Bescheid{false, "Token und neues Passwort (min. 8 Zeichen) nötig."}));
  EXPECT_EQ(account::reset_finish("a@b.example", "tok", "kurz"),
            (account::Bescheid{false, "Link ungültig oder abgelaufen."}));
  const auto start = bodies("/reset/start");
  const auto finish = bodies("/reset/finish");
  ASSERT_EQ(finish.size(), 3U);
  EXPECT_EQ(start.at(0), (Json{{"email", "a@b.example"}}));
  EXPECT_EQ(finish[0], (Json{{"email", "a@b.example"}, {"token", "tok"}, {"password", "  neu pw "}}));
  account::setze_basis(ohne_server());
  EXPECT_EQ(account::reset_start("a@b.example"), (account::Bescheid{false, "Keine Verbindung zum Konto-Server."}));
  EXPECT_EQ(account::reset_finish("a@b.example", "t", "p"),
            (account::Bescheid{false, "Keine Verbindung zum Konto-Server."}));
}

TEST_F(Abmeldung, TheSessionIsGoneFromDiskBeforeTheServerHearsOfItAndBothTokensAreInvalidated) {
  account::AccountState st = angemeldet("anna");
  st.refresh_next = "r-nachfolger";
  account::save_state(st);
  st = account::load_state();
  const auto generation = account::_state_generation.load();
  std::vector<bool> noch_da;
  fake.bei_anfrage([&](const FakeKontoServer::Anfrage&) {
    noch_da.push_back(std::filesystem::exists(datei()) || kontoablage::spiegel_liegt(datei()) ||
                      account::load_state().is_logged_in());
  });
  EXPECT_TRUE(account::logout(st, generation));
  fake.bei_anfrage({});
  EXPECT_EQ(noch_da, (std::vector<bool>{false, false}));
  EXPECT_EQ(account::_state_generation.load(), generation + 1);
  const auto gesendet = bodies("/logout");
  ASSERT_EQ(gesendet.size(), 2U);
  EXPECT_EQ(gesendet[0], (Json{{"refresh", "r-anna"}, {"next_refresh", "r-nachfolger"}}));
  EXPECT_EQ(gesendet[1], (Json{{"refresh", "r-nachfolger"}}));
  EXPECT_EQ(zeilen_mit("abgemeldet: account.bin entfernt"), 1);
  // The session on disk is no longer the caller's.
  EXPECT_FALSE(account::logout(st));
  EXPECT_EQ(bodies("/logout").size(), 2U);
}

TEST_F(Abmeldung, WithoutASuccessorOneRequestGoesAndTheNetworkDownStillSignsOut) {
  const account::AccountState st = anmelden("anna");
  account::setze_basis(ohne_server());
  EXPECT_TRUE(account::logout(st));
  EXPECT_FALSE(std::filesystem::exists(datei()));
  account::setze_basis(fake.basis());
  const account::AccountState bert = anmelden("bert");
  EXPECT_TRUE(account::logout(bert));
  EXPECT_EQ(bodies("/logout"), (std::vector<Json>{Json{{"refresh", "r-bert"}}}));
}

TEST_F(Abmeldung, AnotherSessionOrALaterGenerationOnDiskRefusesAndLeavesEverything) {
  const account::AccountState anna = angemeldet("anna");
  const account::AccountState bert = anmelden("bert");
  const std::string vorher = datei_bytes();
  const auto generation = account::_state_generation.load();
  EXPECT_FALSE(account::logout(anna));
  EXPECT_FALSE(account::logout(bert, generation - 1));
  EXPECT_EQ(datei_bytes(), vorher);
  EXPECT_EQ(account::_state_generation.load(), generation);
  EXPECT_TRUE(bodies("/logout").empty());
  EXPECT_TRUE(account::logout(bert, generation));
}

TEST_F(Abmeldung, NothingStoredAndAnEmptyStateSignsOutLocallyAndSendsNothing) {
  const auto generation = account::_state_generation.load();
  EXPECT_TRUE(account::logout(account::AccountState{}));
  EXPECT_EQ(account::_state_generation.load(), generation + 1);
  EXPECT_EQ(zeilen_mit("abgemeldet: account.bin entfernt"), 1);
  EXPECT_TRUE(fake.anfragen().empty());
}

}  // namespace
}  // namespace quorvel::testing
