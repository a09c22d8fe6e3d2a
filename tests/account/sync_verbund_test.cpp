// Cloud sync end to end against the real account service, in-process on a
// free loopback port: consent on at one PC, its history, usage figures and
// dictionary go up, a second PC (a data folder of its own) signs in to the same account,
// takes the consent over from the server, and merges the cloud copy into
// its own; then it switches sync off for the account.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "account/account.h"
#include "account/anfragen.h"
#include "account/anmeldung.h"
#include "account/erneuerung.h"
#include "account/konto_export.h"
#include "account/legal_acceptance.h"
#include "account/signatur_ring.h"
#include "account/sync/merge_dict.h"
#include "account/sync/merge_history.h"
#include "account/sync/sync.h"
#include "account/sync_consent.h"
#include "core/file_ops.h"
#include "core/paths.h"
#include "data_folders.h"
#include "laufender_dienst.h"
#include "records/stats_abgleich.h"

namespace quorvel::testing {
namespace {

namespace la = account::legal_acceptance;
namespace sc = account::sync_consent;
using account::Json;

constexpr const char* PASSWORT = "lange-genug-1";
constexpr const char* ADRESSE = "sync@example.org";

class SyncVerbund : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::nutzerordner_vergessen();
    sc::_vergessen();
    auto e = testing::sofort_bestaetigend(work() / "konto-dienst");
    e.uhr = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    dienst_ = std::make_unique<testing::LaufenderDienst>(std::move(e));
  }
  void TearDown() override {
    dienst_.reset();
    sc::_vergessen();
    paths::nutzerordner_vergessen();
    DataFolderTest::TearDown();
  }

  // Signed in with the current terms accepted; the subject.
  std::string anmelden_und_annehmen() {
    const auto st = account::login(ADRESSE, PASSWORT);
    EXPECT_EQ(st.status, "active") << st.message;
    const auto stand = la::status();
    if (stand.status != "accepted") {
      const auto [terms, privacy] = la::soll_fassung(la::subject_id(account::load_state_strict()));
      EXPECT_EQ(la::accept(terms, privacy, "de", la::subject_id(account::load_state_strict())).status, "accepted");
    }
    EXPECT_TRUE(la::cached_accepted());
    return la::subject_id(account::load_state_strict());
  }

  std::unique_ptr<testing::LaufenderDienst> dienst_;
};

TEST_F(SyncVerbund, ConsentOnPushOnOnePcPullAndMergeOnAnotherThenOff) {
  ASSERT_TRUE(account::signup(ADRESSE, PASSWORT).ok);
  const std::string subject = anmelden_und_annehmen();
  ASSERT_FALSE(subject.empty());
  EXPECT_FALSE(sc::allowed());

  // Consent on: the server's state first, then the choice on it.
  ASSERT_TRUE(sc::refresh().ok);
  const auto snap = sc::choice_snapshot();
  ASSERT_TRUE(snap);
  const auto an = sc::update(true, "de", subject, snap);
  ASSERT_TRUE(an.ok) << an.error;
  ASSERT_TRUE(sc::allowed());
  const auto a = sc::capture_authority();
  ASSERT_TRUE(a);

  const Json verlauf_a = {{"items", Json::array({Json{{"ts", 100.0}, {"text", "vom Rechner A"}}})},
                          {"trash", Json::array()}};
  const Json woerter_a = {{"replacements", Json::object()}, {"terms", Json::array({"Quorvel"})},
                          {"blockwords", Json::array()}};
  const auto verlauf_merge = [](const Json& l, const Json& s) {
    return account::sync::merge_history_bundle(l, s, {50, 50});
  };
  // One day of figures per PC, each under its own device id.
  const double jetzt = 1'798'113'600.0;
  const std::string tag = "2026-12-24";
  const auto zahlen = [&](const char* geraet, long long woerter) {
    return Json{{"days", {{tag, {{"g", {{geraet, {{"w", woerter}, {"d", 1}, {"s", 2.0}}}}}}}}}};
  };
  const auto zahlen_merge = [&](const Json& l, const Json& s) {
    return stats::abgleich::merge_stats_bundle(l, s, jetzt);
  };
  auto e = account::sync::pull_merge_push("history", verlauf_a, verlauf_merge, subject, a);
  EXPECT_TRUE(e.ok);
  EXPECT_FALSE(e.server_gelesen);
  e = account::sync::pull_merge_push("dict", woerter_a, account::sync::merge_dict_bundle, subject, a);
  EXPECT_TRUE(e.ok);
  e = account::sync::pull_merge_push("stats", zahlen("A", 40), zahlen_merge, subject, a);
  EXPECT_TRUE(e.ok);

  // The second PC: its own data folders, the same account.
  point_data_folders_at(work() / "rechner-b");
  paths::nutzerordner_vergessen();
  sc::_vergessen();
  EXPECT_EQ(anmelden_und_annehmen(), subject);
  EXPECT_FALSE(sc::allowed()) << "nothing is believed before the server's proof is here";
  ASSERT_TRUE(sc::refresh().ok);
  ASSERT_TRUE(sc::allowed());
  const auto b = sc::capture_authority();
  ASSERT_TRUE(b);

  const Json verlauf_b = {{"items", Json::array({Json{{"ts", 200.0}, {"text", "vom Rechner B"}}})},
                          {"trash", Json::array()}};
  e = account::sync::pull_merge_push("history", verlauf_b, verlauf_merge, subject, b);
  ASSERT_TRUE(e.ok && e.merged);
  EXPECT_TRUE(e.server_gelesen);
  ASSERT_EQ((*e.merged)["items"].size(), 2u);
  EXPECT_EQ((*e.merged)["items"][0]["text"], "vom Rechner A");
  EXPECT_EQ((*e.merged)["items"][1]["text"], "vom Rechner B");
  e = account::sync::pull_merge_push("dict", {{"terms", Json::array({"Daza"})}}, account::sync::merge_dict_bundle,
                                      subject, b);
  ASSERT_TRUE(e.ok && e.merged);
  EXPECT_EQ((*e.merged)["terms"], Json::array({"Quorvel", "Daza"}));
  e = account::sync::pull_merge_push("stats", zahlen("B", 7), zahlen_merge, subject, b);
  ASSERT_TRUE(e.ok && e.merged);
  const Json& tag_b = (*e.merged)["days"][tag];
  EXPECT_EQ(tag_b["g"]["A"]["w"], 40);
  EXPECT_EQ(tag_b["g"]["B"]["w"], 7);
  EXPECT_EQ(tag_b["w"], 47) << "the day is the sum of both PCs";
  // Exchanged once more, the same figures count nothing twice.
  e = account::sync::pull_merge_push("stats", zahlen("B", 7), zahlen_merge, subject, b);
  ASSERT_TRUE(e.ok && e.merged);
  EXPECT_EQ((*e.merged)["days"][tag]["w"], 47);

  // Off for the account: this PC stops at once, and the old proof opens
  // nothing at the server any more.
  const auto aus = sc::update(false, "de", subject);
  EXPECT_TRUE(aus.ok) << aus.error;
  EXPECT_FALSE(sc::allowed());
  EXPECT_FALSE(account::load_state_strict()->sync_revocation_pending);
  e = account::sync::pull_merge_push("dict", Json::object(), account::sync::merge_dict_bundle, subject, b);
  EXPECT_FALSE(e.ok);
  const auto frisch = account::load_state_strict();
  const auto alt = account::_req("GET", "/sync?name=dict", nullptr, frisch->access_token, 8.0,
                                 account::ReqOptions{b->proof});
  EXPECT_EQ(alt.status, 403);
}

// After a switch-off, switching on again starts with an empty cloud: the
// older dictionary is offered and comes back only by the explicit take-over.
TEST_F(SyncVerbund, AfterASwitchOffTheOlderCloudDataComeBackOnlyByTheTakeOver) {
  ASSERT_TRUE(account::signup(ADRESSE, PASSWORT).ok);
  const std::string subject = anmelden_und_annehmen();
  ASSERT_TRUE(sc::refresh().ok);
  ASSERT_TRUE(sc::update(true, "de", subject, sc::choice_snapshot()).ok);
  EXPECT_FALSE(sc::legacy_archive_available());
  const Json woerter = {{"terms", Json::array({"Quorvel"})}};
  ASSERT_TRUE(
      account::sync::pull_merge_push("dict", woerter, account::sync::merge_dict_bundle, subject, sc::capture_authority())
          .ok);
  ASSERT_TRUE(sc::update(false, "de", subject).ok);
  EXPECT_TRUE(sc::legacy_archive_available()) << "the switch-off's signed state offers the data kept";

  // On again without the take-over: the cloud copy is empty.
  ASSERT_TRUE(sc::update(true, "de", subject, sc::choice_snapshot()).ok);
  ASSERT_TRUE(sc::allowed());
  EXPECT_TRUE(sc::legacy_archive_available());
  auto e = account::sync::pull_merge_push("dict", {{"terms", Json::array({"Daza"})}}, account::sync::merge_dict_bundle,
                                          subject, sc::capture_authority());
  ASSERT_TRUE(e.ok);
  EXPECT_FALSE(e.server_gelesen);

  // The new generation has data now, so nothing older is offered; a take-over
  // asked for all the same is refused before anything is sent.
  ASSERT_TRUE(sc::refresh().ok);
  EXPECT_FALSE(sc::legacy_archive_available());
  const auto verweigert = sc::update(true, "de", subject, sc::choice_snapshot(), true);
  EXPECT_FALSE(verweigert.ok);
  EXPECT_EQ(verweigert.error, "Keine bestätigten Cloud-Bestandsdaten verfügbar.");

  // Off and on with the take-over: the newest older copy comes back.
  ASSERT_TRUE(sc::update(false, "de", subject).ok);
  ASSERT_TRUE(sc::legacy_archive_available());
  const auto uebernommen = sc::update(true, "de", subject, sc::choice_snapshot(), true);
  ASSERT_TRUE(uebernommen.ok) << uebernommen.error;
  EXPECT_FALSE(sc::legacy_archive_available());
  e = account::sync::pull_merge_push("dict", Json::object(), account::sync::merge_dict_bundle, subject,
                                     sc::capture_authority());
  ASSERT_TRUE(e.ok && e.merged);
  EXPECT_TRUE(e.server_gelesen);
  EXPECT_EQ((*e.merged)["terms"], Json::array({"Daza"}));
}

// The account's data export, fetched from the real service and written by
// the program, holds the cloud copy of the dictionary.
TEST_F(SyncVerbund, TheDataExportFileHoldsTheCloudCopies) {
  ASSERT_TRUE(account::signup(ADRESSE, PASSWORT).ok);
  const std::string subject = anmelden_und_annehmen();
  ASSERT_TRUE(sc::refresh().ok);
  ASSERT_TRUE(sc::update(true, "de", subject, sc::choice_snapshot()).ok);
  const Json woerter = {{"replacements", Json::object()}, {"terms", Json::array({"Grüße"})}, {"blockwords", Json::array()}};
  ASSERT_TRUE(
      account::sync::pull_merge_push("dict", woerter, account::sync::merge_dict_bundle, subject, sc::capture_authority()).ok);

  const auto ordner = work() / "export";
  std::filesystem::create_directories(ordner);
  const Json r = account::konto_export::exportieren(account::load_state_strict().value(), PASSWORT, ordner.string());
  ASSERT_EQ(r["ok"], true) << r.dump();
  std::string bytes;
  ASSERT_FALSE(file_ops::read(r["pfad"].get<std::string>(), bytes));
  EXPECT_NE(bytes.find("\r\n"), std::string::npos);
  const Json daten = Json::parse(bytes);
  EXPECT_EQ(daten["email"], ADRESSE);
  EXPECT_EQ(daten["sync"]["consent"]["granted"], true);
  ASSERT_EQ(daten["sync"]["data_sets"].size(), 1u);
  EXPECT_EQ(daten["sync"]["data_sets"][0]["name"], "dict");
  EXPECT_EQ(Json::parse(daten["sync"]["data_sets"][0]["blob"].get<std::string>())["terms"], Json::array({"Grüße"}));
}

}  // namespace
}  // namespace quorvel::testing
