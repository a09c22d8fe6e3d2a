#include "account/legal_acceptance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "account/konstanten.h"
#include "account/rechtsstand_sperre.h"
#include "account/zustand_intern.h"
#include "core/paths.h"
#include "konto_fixture.h"
#include "scoped_env.h"

namespace quorvel::account::legal_acceptance {
namespace {

using quorvel::testing::KontoTest;

const std::string NEUER = "2026-10-17-v5";

// The server's memory of an account lasts the process: every test its own.
std::string frisches_konto() {
  static int n = 0;
  return "konto" + std::to_string(++n) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class LegalTest : public KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    name = frisches_konto();
    subject = "u-" + name;
    st = angemeldet(name);
  }
  void TearDown() override {
    stop_development_preview();
    rechtsstand_sperre::freigeben();
    KontoTest::TearDown();
  }
  // By default a pair newer than the build's: it counts offline without the
  // build's digests.
  Json claims(const std::string& terms = NEUER, const std::string& privacy = PRIVACY_VERSION) const {
    Json c{{"purpose", "legal-proof"}, {"sub", subject},       {"accepted_at", 1766000000},
           {"terms_version", terms},   {"privacy_version", privacy}};
    if (!DOCUMENT_HASH_PAIRS().empty()) {
      c["terms_sha256"] = DOCUMENT_HASH_PAIRS().front().first;
      c["privacy_sha256"] = DOCUMENT_HASH_PAIRS().front().second;
    }
    return c;
  }
  AccountState mit_nachweis(const Json& c) const {
    AccountState s = st;
    s.legal_proof = server.token(c);
    return s;
  }

  std::string name;
  std::string subject;
  AccountState st;
};

TEST(LegalVersions, OrderComparesDateTextThenNumberAndRejectsAnythingElse) {
  EXPECT_TRUE(_nicht_aelter("2026-10-17-v10", "2026-10-17-v9"));
  EXPECT_FALSE(_nicht_aelter("2026-10-17-v9", "2026-10-17-v10"));
  EXPECT_TRUE(_nicht_aelter("2026-10-18-v1", "2026-10-17-v9"));
  EXPECT_TRUE(_nicht_aelter("2026-10-17-v4", "2026-10-17-v4"));
  EXPECT_TRUE(_nicht_aelter("2026-10-17-v004", "2026-10-17-v4"));
  for (const char* falsch : {"", "2026-10-17", "2026-10-17-v4 ", " 2026-10-17-v4", "2026-1-17-v4", "2026-10-17-V4",
                             "2026-10-17-v4-beta", "v4", "2026-10-10-ms-v1", "2026-10-17-v", "2026-10-17-v٤",
                             "2026-10-17-v+4"}) {
    EXPECT_FALSE(_nicht_aelter(falsch, "2026-10-17-v4")) << falsch;
    EXPECT_FALSE(_nicht_aelter("2026-10-17-v4", falsch)) << falsch;
    EXPECT_FALSE(_nicht_aelter(falsch, falsch)) << falsch;
  }
}

TEST(LegalVersions, BuildPairAndAddressesUntilTheServerSpeaks) {
  EXPECT_EQ(soll_fassung("niemand"), (Paar{"2026-10-17-v4", "2026-10-17-v6"}));
  EXPECT_EQ(urls("de"), (Paar{TERMS_URL, PRIVACY_URL}));
  for (const char* andere : {"en", "fr", ""}) EXPECT_EQ(urls(andere), (Paar{TERMS_URL_EN, PRIVACY_URL_EN})) << andere;
  EXPECT_TRUE(TERMS_URL.ends_with("/de/legal/agb-2026-10-17-v4.html"));
  EXPECT_TRUE(PRIVACY_URL_EN.ends_with("/legal/datenschutz-2026-10-17-v6.html"));
  EXPECT_FALSE(_server_verlangt_annahme("niemand"));
  EXPECT_FALSE(_server_verlangt_annahme(""));
  EXPECT_EQ(_deployment_error(404),
            "Die neue Rechtsbestätigung ist auf dem Server noch nicht veröffentlicht. Es wurde keine Bestätigung "
            "gespeichert.");
  for (std::optional<int> code : {std::optional<int>(403), std::optional<int>(500), std::optional<int>()}) {
    EXPECT_EQ(_deployment_error(code), "");
  }
}

TEST(LegalVersions, ServerStandIsPerAccountAndKeepsAddressesOfOtherLanguages) {
  const Paar de{"https://x/de-agb", "https://x/de-ds"};
  _merke_server_stand("a1", "2026-09-01-v3", "2026-10-17-v6", true, "de", de, annahmen());
  EXPECT_EQ(soll_fassung("a1"), (Paar{"2026-09-01-v3", "2026-10-17-v6"}));
  EXPECT_EQ(soll_fassung("a2"), (Paar{TERMS_VERSION, PRIVACY_VERSION}));
  EXPECT_TRUE(_server_verlangt_annahme("a1"));
  _merke_server_stand("a1", "2026-09-01-v3", "2026-10-17-v6", false, "en", {"https://x/en-agb", ""}, annahmen());
  EXPECT_EQ(urls("de", "a1"), de);
  EXPECT_EQ(urls("en", "a1"), (Paar{TERMS_URL_EN, PRIVACY_URL_EN})) << "one address alone does not count";
  EXPECT_FALSE(_server_verlangt_annahme("a1"));

}

TEST(LegalVersions, ProtectionNoticeHasTwoParagraphsAndItsDigest) {
  for (const char* sprache : {"de", "en"}) {
    const std::string& t = microsoft_protection_text(sprache);
    EXPECT_EQ(t.find("\n\n"), t.rfind("\n\n")) << sprache;
    EXPECT_NE(t.find("\n\n"), std::string::npos) << sprache;
    EXPECT_NE(t.front(), '\n');
    EXPECT_NE(t.back(), '\n');
    EXPECT_EQ(microsoft_protection_hash(sprache).size(), 64u);
  }
  EXPECT_TRUE(microsoft_protection_text("de").starts_with("Die in Quorvel enthaltenen Microsoft-Laufzeit"));
  EXPECT_TRUE(microsoft_protection_text("fr").starts_with("The Microsoft runtime components"));
  EXPECT_NE(microsoft_protection_hash("de"), microsoft_protection_hash("en"));
}

TEST_F(LegalTest, DigestPairsAreTwoUpperCasePairs) {
  if (DOCUMENT_HASH_PAIRS().empty()) GTEST_SKIP() << "the service's digest header is not in this build";
  ASSERT_EQ(DOCUMENT_HASH_PAIRS().size(), 2u);
  for (const auto& [t, p] : DOCUMENT_HASH_PAIRS()) {
    for (const std::string& d : {t, p}) {
      EXPECT_EQ(d.size(), 64u);
      EXPECT_EQ(d.find_first_not_of("0123456789ABCDEF"), std::string::npos) << d;
    }
  }
}

TEST_F(LegalTest, ProofTable) {
  testing::Signierer fremd;
  struct Fall {
    const char* was;
    std::function<void(Json&)> aendern;
    bool gilt;
  };
  const std::vector<Fall> faelle = {
      {"a newer pair, offline, no digests", [](Json&) {}, true},
      {"another purpose", [](Json& c) { c["purpose"] = "sync-proof"; }, false},
      {"no purpose", [](Json& c) { c.erase("purpose"); }, false},
      {"another account", [](Json& c) { c["sub"] = "u-jemand"; }, false},
      {"accepted_at missing", [](Json& c) { c.erase("accepted_at"); }, false},
      {"accepted_at 0", [](Json& c) { c["accepted_at"] = 0; }, false},
      {"accepted_at negative", [](Json& c) { c["accepted_at"] = -5; }, false},
      {"accepted_at as text", [](Json& c) { c["accepted_at"] = "1766000000"; }, false},
      {"accepted_at as true", [](Json& c) { c["accepted_at"] = true; }, false},
      {"the build pair without digests",
       [](Json& c) {
         c["terms_version"] = TERMS_VERSION;
         c.erase("terms_sha256");
       },
       false},
      {"older terms", [](Json& c) { c["terms_version"] = "2026-09-01-v3"; }, false},
      {"newer privacy", [](Json& c) { c["privacy_version"] = "2026-11-01-v1"; }, true},
      {"terms label as number", [](Json& c) { c["terms_version"] = 4; }, false},
  };
  for (const Fall& f : faelle) {
    Json c = claims();
    f.aendern(c);
    const AccountState s = mit_nachweis(c);
    EXPECT_EQ(cached_accepted(&s), f.gilt) << f.was;
    EXPECT_EQ(local_access_allowed(&s), f.gilt) << f.was;
  }

  // Tokens that are no proof at all.
  const std::string gut = server.token(claims());
  const auto punkt = gut.find('.');
  std::string veraendert = gut;
  veraendert[punkt + 3] = veraendert[punkt + 3] == 'A' ? 'B' : 'A';
  for (const std::string& kein : {std::string(), gut + ".x", veraendert, fremd.token(claims()),
                                  server.token_roh("kein json")}) {
    AccountState s = st;
    s.legal_proof = kein;
    EXPECT_FALSE(cached_accepted(&s)) << kein;
  }
  AccountState abgemeldet = mit_nachweis(claims());
  abgemeldet.refresh_token.clear();
  EXPECT_FALSE(cached_accepted(&abgemeldet));
  EXPECT_EQ(sperrgrund(&abgemeldet), "");
}

TEST_F(LegalTest, TheBuildPairCountsOnlyWithItsPublishedDigests) {
  if (DOCUMENT_HASH_PAIRS().empty()) GTEST_SKIP() << "the service's digest header is not in this build";
  const AccountState bau = mit_nachweis(claims(TERMS_VERSION));
  EXPECT_TRUE(cached_accepted(&bau));
  Json klein = claims(TERMS_VERSION);
  std::string t = klein["terms_sha256"];
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  klein["terms_sha256"] = t;
  const AccountState k = mit_nachweis(klein);
  EXPECT_FALSE(cached_accepted(&k)) << "lower-case digests";
  Json gemischt = claims(TERMS_VERSION);
  gemischt["privacy_sha256"] = DOCUMENT_HASH_PAIRS().back().first;
  const AccountState g = mit_nachweis(gemischt);
  EXPECT_FALSE(cached_accepted(&g)) << "digests of two pairs";

  // Once the server named a newer pair, the build pair no longer reaches it.
  _merke_server_stand(subject, "2026-10-17-v6", PRIVACY_VERSION, false, "de", {}, annahmen());
  EXPECT_FALSE(cached_accepted(&bau));
  _merke_server_stand(subject, "2026-09-01-v3", PRIVACY_VERSION, false, "de", {}, annahmen());
  EXPECT_TRUE(cached_accepted(&bau)) << "not older than an older named pair";
}

TEST_F(LegalTest, ServerNamedPairDecidesOnceItAnswered) {
  const AccountState v5 = mit_nachweis(claims("2026-10-17-v5"));
  const AccountState v7 = mit_nachweis(claims("2026-10-17-v7"));
  ASSERT_TRUE(cached_accepted(&v5));

  _merke_server_stand(subject, "2026-10-17-v6", PRIVACY_VERSION, false, "de", {}, annahmen());
  EXPECT_FALSE(cached_accepted(&v5)) << "older than the named pair";
  EXPECT_TRUE(cached_accepted(&v7)) << "newer than both";
  Json genau = claims("2026-10-17-v6");
  genau.erase("terms_sha256");
  const AccountState v6 = mit_nachweis(genau);
  EXPECT_TRUE(cached_accepted(&v6)) << "exactly the named pair needs no digests";

  _merke_server_stand(subject, "2026-09-01-v3", PRIVACY_VERSION, false, "de", {}, annahmen());
  const AccountState alt = mit_nachweis(claims("2026-09-01-v3"));
  EXPECT_TRUE(cached_accepted(&alt)) << "an older pair the server names counts";
  EXPECT_TRUE(cached_accepted(&v5));

  _merke_server_stand(subject, NEUER, PRIVACY_VERSION, true, "de", {}, annahmen());
  EXPECT_FALSE(cached_accepted(&v5)) << "while the server requires it, no proof counts";
  EXPECT_EQ(sperrgrund(&v5), "annehmen");
}

TEST_F(LegalTest, AStatusThatLeftBeforeAnAcceptanceCannotBringTheRequirementBack) {
  save_state(st);
  const std::uint64_t vorher = annahmen();
  _merke_server_stand(subject, NEUER, PRIVACY_VERSION, true, "de", {}, vorher);
  ASSERT_TRUE(_mark_accepted(NEUER, PRIVACY_VERSION, subject, server.token(claims())));
  EXPECT_FALSE(_server_verlangt_annahme(subject));
  _merke_server_stand(subject, NEUER, PRIVACY_VERSION, true, "de", {}, vorher);
  EXPECT_FALSE(_server_verlangt_annahme(subject)) << "the late answer keeps required false";
  EXPECT_TRUE(local_access_allowed());
  _merke_server_stand(subject, "2026-10-17-v7", PRIVACY_VERSION, true, "de", {}, vorher);
  EXPECT_TRUE(_server_verlangt_annahme(subject)) << "another pair takes the answer's value";
  _merke_server_stand(subject, NEUER, PRIVACY_VERSION, false, "de", {}, annahmen());
  _merke_server_stand(subject, NEUER, PRIVACY_VERSION, true, "de", {}, annahmen());
  EXPECT_TRUE(_server_verlangt_annahme(subject));
}

TEST_F(LegalTest, StoredProofCountsOfflineAndTheReasonFollowsTheLock) {
  save_state(st);
  EXPECT_FALSE(local_access_allowed());
  EXPECT_EQ(sperrgrund(), "annehmen");
  EXPECT_FALSE(store_proof(server.token(claims()), "access_token", "legal-proof", subject));
  EXPECT_FALSE(store_proof(server.token(claims()), "legal_proof", "legal-proof", "u-jemand"));
  EXPECT_FALSE(store_proof(server.token(claims()), "legal_proof", "sync-proof", subject));
  EXPECT_FALSE(store_proof(server.token(claims()), "legal_proof", "legal-proof", ""));
  EXPECT_EQ(load_state_strict()->legal_proof, "");

  rechtsstand_sperre::melden();
  EXPECT_FALSE(_mark_accepted(NEUER, PRIVACY_VERSION, subject, server.token(claims())))
      << "only the required pair is taken over";
  _merke_server_stand(subject, NEUER, PRIVACY_VERSION, false, "de", {}, annahmen());
  EXPECT_TRUE(_mark_accepted(NEUER, PRIVACY_VERSION, subject, server.token(claims())));
  EXPECT_FALSE(rechtsstand_sperre::gesperrt()) << "a counted acceptance opens the server paths";
  EXPECT_TRUE(local_access_allowed());
  EXPECT_TRUE(cached_accepted());
  EXPECT_EQ(sperrgrund(), "");
  rechtsstand_sperre::melden();
  EXPECT_EQ(sperrgrund(), "aktualisieren");

  // An expired but signed token still names the account offline.
  AccountState abgelaufen = angemeldet(name, -7200);
  abgelaufen.legal_proof = server.token(claims());
  EXPECT_EQ(subject_id(abgelaufen), subject);
  EXPECT_TRUE(local_access_allowed(&abgelaufen));
}

// The verdict on the stored proof is drawn from account.bin once and kept
// while the file, this process's writes and the wall clock stay where they
// were; a dropped read cache then shows whether the file was read again.
TEST_F(LegalTest, TheKeptVerdictIsDrawnAgainWhenTheFileOrTheClockMoves) {
  namespace fs = std::filesystem;
  const double start = testing::jetzt_s();
  auto uhr = std::make_shared<std::atomic<double>>(start);
  setze_uhren(nullptr, [uhr] { return uhr->load(); });
  struct Zurueck {
    ~Zurueck() { setze_uhren(nullptr, {}); }
  } zurueck;
  // The token of `st` runs out an hour after `start`.
  const AccountState mit = mit_nachweis(claims());
  save_state(st);
  std::string ohne_nachweis;
  ASSERT_FALSE(file_ops::read(datei(), ohne_nachweis));
  const auto ersetzen = [&](const std::string& inhalt) {
    const fs::path neu = datei().string() + ".fremd";
    std::ofstream(neu, std::ios::binary) << inhalt;
    fs::rename(neu, datei());
  };

  struct Fall {
    const char* was;
    std::function<void()> aendern;
    bool neu_gelesen;
    bool gilt;
  };
  const std::vector<Fall> faelle = {
      {"nothing moved", [] {}, false, true},
      {"file replaced by another program", [&] { ersetzen(ohne_nachweis); }, true, false},
      {"file touched with the same content",
       [&] { fs::last_write_time(datei(), fs::last_write_time(datei()) + std::chrono::seconds(2)); }, true, true},
      {"clock a minute on, the token still valid", [&] { *uhr = start + 60; }, false, true},
      {"clock moved back", [&] { *uhr = start - 60; }, true, true},
      {"clock past the token's expiry", [&] { *uhr = start + 3601; }, true, true},
  };
  for (const Fall& f : faelle) {
    *uhr = start;
    save_state(mit);
    ASSERT_TRUE(local_access_allowed()) << f.was;
    f.aendern();
    account::intern::zs_verwerfen();
    const int vorher = lesungen.load();
    EXPECT_EQ(local_access_allowed(), f.gilt) << f.was;
    EXPECT_EQ(cached_accepted(), f.gilt) << f.was;
    EXPECT_EQ(lesungen.load() > vorher, f.neu_gelesen) << f.was;
  }
}

TEST_F(LegalTest, PreviewOnlyInTheLiveRunAndForThisSignIn) {
  save_state(st);
  struct Fall {
    std::optional<std::string> live;
    bool verpackt;
    bool verfuegbar;
  };
  for (const Fall& f : std::vector<Fall>{{"1", false, true},
                                         {"1", true, false},
                                         {"true", false, false},
                                         {" 1", false, false},
                                         {"", false, false},
                                         {std::nullopt, false, false}}) {
    testing::ScopedEnv env("QUORVEL_LIVE", f.live);
    paths::set_frozen_for_tests(f.verpackt);
    EXPECT_EQ(development_preview_available(), f.verfuegbar) << f.live.value_or("<unset>") << f.verpackt;
    EXPECT_EQ(start_development_preview(subject), f.verfuegbar) << f.live.value_or("<unset>") << f.verpackt;
    EXPECT_EQ(local_access_allowed(), f.verfuegbar) << f.live.value_or("<unset>") << f.verpackt;
    stop_development_preview();
  }
  paths::set_frozen_for_tests(std::nullopt);

  testing::ScopedEnv env("QUORVEL_LIVE", "1");
  EXPECT_FALSE(start_development_preview("u-jemand"));
  ASSERT_TRUE(start_development_preview(subject));
  EXPECT_TRUE(development_preview_active());
  EXPECT_TRUE(local_access_allowed());
  EXPECT_EQ(sperrgrund(), "annehmen") << "server paths stay closed";
  EXPECT_FALSE(cached_accepted());

  EXPECT_FALSE(start_development_preview("u-jemand")) << "a refused start keeps the owner";
  EXPECT_TRUE(development_preview_active());

  AccountState neu_angemeldet = st;
  neu_angemeldet.access_token = server.token({{"sub", subject}, {"sid", "s-neu"}, {"exp", testing::jetzt_s() + 600}});
  EXPECT_FALSE(development_preview_active(&neu_angemeldet)) << "a new sign-in ends it";
  const AccountState anderer = angemeldet("jemand");
  EXPECT_FALSE(local_access_allowed(&anderer));

  AccountState ohne_sid = st;
  ohne_sid.access_token = server.token({{"sub", subject}, {"exp", testing::jetzt_s() + 600}});
  save_state(ohne_sid);
  EXPECT_FALSE(start_development_preview(subject));

  file_ops::set_fault_injector([this](file_ops::Op op, const std::filesystem::path& ziel) {
    return op == file_ops::Op::Read && ziel == datei() ? std::make_error_code(std::errc::io_error)
                                                       : std::error_code();
  });
  EXPECT_FALSE(development_preview_active()) << "an unreadable account file";
}

}  // namespace
}  // namespace quorvel::account::legal_acceptance
