#include "account/sitzung.h"

#include <gtest/gtest.h>

#include "account/anfragen.h"
#include "account/gast_erbe.h"
#include "account/konto_stand.h"
#include "account/zustand_intern.h"
#include "account/kontoablage.h"
#include "core/atomic_file.h"
#include "platform/data_protection.h"
#include "account/abmeldung.h"
#include "sitzung_fixture.h"

namespace quorvel::account {
namespace {

class SitzungAnnahmeTest : public testing::SitzungTest {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector({});
    gast_erbe::vergessen();
    SitzungTest::TearDown();
  }

  // A stored session of `name` carrying statistics and proofs of its own.
  AccountState mit_allem(const std::string& name) const {
    AccountState st = angemeldet(name);
    st.srv_words_total = 900;
    st.srv_stats_at = 5.0;
    st.srv_streak = 3;
    st.korrektur_text = "hinweis";
    st.korrektur_offen = 2;
    st.legal_proof = "lp";
    st.diagnostic_proof = "dp";
    st.diagnostic_disabled_locally = false;
    st.microsoft_protection_record = {{"v", 1}};
    return st;
  }
  void schreibfehler() {
    // Mirror and main place alike.
    atomic_file::set_fault_injector([](atomic_file::Step, const std::filesystem::path& ziel) {
      return ziel.filename() == "account.bin" ? std::make_error_code(std::errc::io_error) : std::error_code();
    });  }
};

struct Mitnahme {
  const char* name;
  std::string email;  // of the answer
  std::string sub;
  double stats_at;
  bool statistik;
  bool zustimmung;
};

class MitnahmeTest : public SitzungAnnahmeTest, public ::testing::WithParamInterface<Mitnahme> {};

TEST_P(MitnahmeTest, StatistikFolgtDerAdresseZustimmungDemKonto) {
  const Mitnahme& f = GetParam();
  AccountState alt = mit_allem("anna");
  alt.srv_stats_at = f.stats_at;
  save_state(alt);
  Json antwort = {{"access", server.token({{"sub", f.sub}, {"sid", "neu"}, {"exp", wand.load() + 3600}})},
                  {"refresh", "r-neu"},
                  {"email", f.email},
                  {"stats", {{"words_total", 850}, {"day_key", "d"}, {"day_words", 1}}}};
  const AccountState neu = _from_tokens(antwort);
  ASSERT_EQ(neu.refresh_token, "r-neu");
  // The answer's block goes on top: over a carried base it cannot lower.
  EXPECT_EQ(neu.srv_words_total, f.statistik ? 900 : 850);
  EXPECT_EQ(neu.srv_streak, f.statistik ? 3 : 0);
  EXPECT_EQ(neu.korrektur_text, f.statistik ? "hinweis" : "");
  EXPECT_EQ(neu.korrektur_offen, f.statistik ? 2 : 0);
  EXPECT_EQ(neu.legal_proof, f.zustimmung ? "lp" : "");
  EXPECT_EQ(neu.diagnostic_proof, f.zustimmung ? "dp" : "");
  EXPECT_EQ(neu.diagnostic_disabled_locally, !f.zustimmung);
  EXPECT_EQ(neu.microsoft_protection_record, (f.zustimmung ? Json{{"v", 1}} : Json::object()));
  EXPECT_EQ(neu, load_state());
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, MitnahmeTest,
    ::testing::Values(Mitnahme{"GleichesKontoAndereSchreibung", "Anna@Example.org", "u-anna", 5.0, true, true},
                      Mitnahme{"GleicheAdresseNeuesKonto", "anna@example.org", "u-anna-neu", 5.0, false, false},
                      Mitnahme{"StatistikNieErhalten", "anna@example.org", "u-anna", 0.0, false, true},
                      Mitnahme{"AnderesKonto", "bert@example.org", "u-bert", 5.0, false, false}),
    testing::NachName());

TEST_F(SitzungAnnahmeTest, AnmeldungHebtDieGenerationUndVergisstDieDrosseln) {
  save_state(angemeldet("anna"));
  _refresh_failure({"u-x", "s-x"});
  const auto vorher = _state_generation.load();
  AccountState stored = load_state();
  stored.refresh_next = std::string(43, 'N');
  save_state(stored);

  const AccountState neu = _from_tokens(token_antwort("bert", "r-bert"));
  EXPECT_EQ(neu.status, "active");
  EXPECT_EQ(neu.email, "bert@example.org");
  EXPECT_EQ(neu.refresh_next, "");
  EXPECT_EQ(_state_generation.load(), vorher + 1);
  EXPECT_DOUBLE_EQ(_rueckhalt_frist({"u-x", "s-x"}), 0.0);
  EXPECT_EQ(neu, load_state());
}

TEST_F(SitzungAnnahmeTest, NichtGespeichertHeisstKeineNeueGeneration) {
  const AccountState alt = angemeldet("anna");
  save_state(alt);
  _refresh_failure({"u-x", "s-x"});
  const auto vorher = _state_generation.load();
  schreibfehler();
  const AccountState neu = _from_tokens(token_antwort("bert", "r-bert"));
  EXPECT_EQ(neu, alt);
  EXPECT_EQ(_state_generation.load(), vorher);
  EXPECT_GT(_rueckhalt_frist({"u-x", "s-x"}), 0.0);
}

TEST_F(SitzungAnnahmeTest, OhneDatenschutzGiltDieAnmeldungBisZumProgrammende) {
  platform::dpapi::set_knob(platform::dpapi::Knob::NoDpapi);
  const auto vorher = _state_generation.load();
  const AccountState neu = _from_tokens(token_antwort("bert", "r-bert"));
  EXPECT_TRUE(neu.is_logged_in());
  EXPECT_EQ(neu.email, "bert@example.org");
  EXPECT_EQ(_state_generation.load(), vorher + 1);
  EXPECT_EQ(load_state(), neu);
  EXPECT_TRUE(anmeldung_nur_im_lauf());
  // Never a readable account.bin.
  EXPECT_FALSE(std::filesystem::exists(intern::state_path()));
  EXPECT_FALSE(std::filesystem::exists(kontoablage::spiegel_von(intern::state_path())));

  // Signing out ends it like a file.
  EXPECT_TRUE(logout(load_state()));
  EXPECT_FALSE(load_state().is_logged_in());
  EXPECT_FALSE(anmeldung_nur_im_lauf());
  platform::dpapi::set_knob(platform::dpapi::Knob::Works);
}

TEST_F(SitzungAnnahmeTest, ErneuerungBehaeltNachfolgerUndGeneration) {
  AccountState alt = angemeldet("anna");
  alt.refresh_next = std::string(43, 'N');
  save_state(alt);
  _refresh_failure({"u-anna", "s-anna"});
  const auto generation = _state_generation.load();
  // The server kept the refresh token: the proposed successor stays pending.
  const AccountState neu = _from_tokens(token_antwort("anna", "r-anna"), session_identity(alt), generation);
  EXPECT_NE(neu.access_token, alt.access_token);
  EXPECT_EQ(neu.refresh_next, std::string(43, 'N'));
  EXPECT_EQ(_state_generation.load(), generation);
  EXPECT_GT(_rueckhalt_frist({"u-anna", "s-anna"}), 0.0);  // not this Part's to clear
  // A rotated refresh token drops it.
  EXPECT_EQ(_from_tokens(token_antwort("anna", "r-2"), session_identity(alt), generation).refresh_next, "");
}

TEST_F(SitzungAnnahmeTest, SpaeteOderFremdeErneuerungsantwortBleibtLiegen) {
  const AccountState alt = angemeldet("anna");
  save_state(alt);
  const auto generation = _state_generation.load();
  const auto stand = intern::schreibstand();
  // Another session answered, or a sign-in or sign-out came in between.
  EXPECT_EQ(_from_tokens(token_antwort("anna", "r-x", 3600, "s-fremd"), session_identity(alt), generation), alt);
  EXPECT_EQ(_from_tokens(token_antwort("anna", "r-x"), session_identity(alt), generation + 1), alt);
  EXPECT_EQ(_from_tokens(token_antwort("anna", "r-x"), std::pair<std::string, std::string>{"u-bert", "s-bert"},
                         generation),
            alt);
  EXPECT_EQ(intern::schreibstand(), stand);
}

TEST_F(SitzungAnnahmeTest, AdresseAusDemTokenUndOhneRefreshKeineSitzung) {
  Json antwort = {{"access", server.token({{"sub", "u"}, {"sid", "s"}, {"email", "tok@example.org"},
                                           {"exp", wand.load() + 60}})}};
  AccountState st = _from_tokens(antwort);
  EXPECT_EQ(st.email, "tok@example.org");
  EXPECT_FALSE(st.is_logged_in());
  EXPECT_DOUBLE_EQ(st.access_exp, wand.load() + 60);
  antwort["access"] = server.token({{"sub", "u"}, {"sid", "s"}, {"exp", wand.load() + 60}});
  antwort["refresh"] = "r";
  EXPECT_EQ(_from_tokens(antwort).email, "");
}

TEST_F(SitzungAnnahmeTest, NachEigenerUhrAbgelaufenGiltFuenfMinuten) {
  const AccountState st = _from_tokens(token_antwort("anna", "r-anna", -7200));
  EXPECT_TRUE(st.is_logged_in());
  EXPECT_DOUBLE_EQ(st.access_exp, wand.load() + 300.0);
  EXPECT_EQ(zeilen_mit("Zugangsnachweis laut eigener Uhr abgelaufen (Uhrversatz) - angenommen, keine Abmeldung"), 1);
}

TEST_F(SitzungAnnahmeTest, UngueltigeOderFremdeTokenAendernNichts) {
  const AccountState alt = angemeldet("anna");
  save_state(alt);
  const auto stand = intern::schreibstand();
  testing::Signierer fremd;
  // A foreign key, and signed tokens of other kinds, expired by the local
  // clock or not: none may become the session.
  for (const std::string& access : std::vector<std::string>{
           fremd.token({{"sub", "u"}, {"sid", "s"}, {"exp", wand.load() + 60}}),
        server.token({{"sub", "u"}, {"sid", "s"}, {"purpose", "2fa"}, {"exp", wand.load() - 60}}),
        server.token({{"sub", "u"}, {"sid", "s"}, {"typ", "refresh"}, {"exp", wand.load() - 60}}),
        server.token({{"sub", "u"}, {"sid", "s"}, {"purpose", "legal-proof"}, {"exp", wand.load() + 60}}),
        std::string("kein.token")}) {
    EXPECT_EQ(_from_tokens({{"access", access}, {"refresh", "r-fremd"}}), alt);
  }
  EXPECT_EQ(intern::schreibstand(), stand);
  EXPECT_EQ(load_state(), alt);

  ASSERT_TRUE(kontoablage::entfernen(datei()));
  const AccountState fehler = _from_tokens({{"access", "kein.token"}, {"refresh", "r"}});
  EXPECT_EQ(fehler.status, "error");
  EXPECT_FALSE(fehler.is_logged_in());
}

TEST_F(SitzungAnnahmeTest, GastWirdKontoUndErbtSeineDaten) {
  AccountState gast = angemeldet("gast-1");
  gast.email = std::string("gast-1") + GAST_MAIL_ENDUNG;
  save_state(gast);
  // Guest after guest passes nothing on.
  Json zweiter_gast = token_antwort("gast-2", "r-g2");
  zweiter_gast["email"] = std::string("gast-2") + GAST_MAIL_ENDUNG;
  _from_tokens(zweiter_gast);
  EXPECT_EQ(gast_erbe::vorgaenger(account_key(zweiter_gast["email"].get<std::string>())), "");

  _from_tokens(token_antwort("anna", "r-anna"));
  EXPECT_EQ(gast_erbe::vorgaenger(account_key("anna@example.org")), account_key(zweiter_gast["email"].get<std::string>()));
}

}  // namespace
}  // namespace quorvel::account
