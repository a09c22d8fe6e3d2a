// The diagnostic paths once against the real account service, started
// in-process on a free loopback port: consent on, a round of error reports,
// a sealed rating the service opens, consent off.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>

#include "account/account.h"
#include "account/anfragen.h"
#include "account/anmeldung.h"
#include "account/auth_anfrage.h"
#include "account/erneuerung.h"
#include "account/haken.h"
#include "account/konstanten.h"
#include "account/konto_stand.h"
#include "account/legal_acceptance.h"
#include "account/signatur_ring.h"
#include "account/token_pruefung.h"
#include "core/crypto_store.h"
#include "core/crypto_store_intern.h"
#include "core/paths.h"
#include "data_folders.h"
#include "laufender_dienst.h"
#include "watch/diagnostic_consent.h"
#include "watch/dictation_feedback.h"
#include "watch/fehlermelder.h"
#include "watch/konto_marke.h"

namespace quorvel::testing {
namespace {

namespace la = account::legal_acceptance;
using Json = nlohmann::ordered_json;

constexpr const char* PASSWORT = "lange-genug-1";
constexpr const char* ADRESSE = "diagnose@example.org";

class DiagnoseVerbund : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::nutzerordner_vergessen();
    diagnostic_consent::_vergessen();
    auto e = testing::sofort_bestaetigend(work() / "konto-dienst");
    e.uhr = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    dienst_ = std::make_unique<testing::LaufenderDienst>(std::move(e));
    std::filesystem::create_directories(appdata());
    account::haken::setze_diagnostic_consent(
        [](const account::AccountState* st) { return diagnostic_consent::allowed(st); });
    // The rounds run here, not on the sending thread, which waits until it
    // is stopped.
    fehlermelder::set_takt({.wand = {}, .schlafen = [](double, std::stop_token halt) {
                              std::mutex m;
                              std::condition_variable_any cv;
                              std::unique_lock lock(m);
                              cv.wait(lock, halt, [] { return false; });
                              return false;
                            }});
  }
  void TearDown() override {
    fehlermelder::beenden();
    fehlermelder::set_takt({});
    account::haken::setze_diagnostic_consent({});
    dienst_.reset();
    diagnostic_consent::_vergessen();
    paths::nutzerordner_vergessen();
    DataFolderTest::TearDown();
  }

  std::unique_ptr<testing::LaufenderDienst> dienst_;
};

TEST_F(DiagnoseVerbund, ConsentReportsAndASealedRatingThenConsentOff) {
  ASSERT_TRUE(account::signup(ADRESSE, PASSWORT).ok);
  ASSERT_EQ(account::login(ADRESSE, PASSWORT).status, "active");
  const auto [terms, privacy] = la::soll_fassung(la::subject_id(account::load_state_strict()));
  ASSERT_EQ(la::accept(terms, privacy, "de", la::subject_id(account::load_state_strict())).status, "accepted");
  const std::string subject = la::subject_id(account::load_state_strict());
  ASSERT_FALSE(subject.empty());

  auto an = diagnostic_consent::update(true, subject);
  ASSERT_EQ(an["ok"], true) << an.dump();
  ASSERT_TRUE(diagnostic_consent::allowed());

  // Reports collected after the consent go out in one round and leave the queue.
  ASSERT_TRUE(fehlermelder::einrichten(appdata()));
  ASSERT_TRUE(fehlermelder::melden("diktat:D-303"));
  ASSERT_TRUE(fehlermelder::melden("qt:W101", {{"ms", 4}}));
  EXPECT_TRUE(fehlermelder::_darf());
  EXPECT_EQ(fehlermelder::_freigabe_rahmen().first, fehlermelder::ausstehend().front().konto);
  EXPECT_LE(fehlermelder::_freigabe_rahmen().second, fehlermelder::ausstehend().front().erste);
  EXPECT_EQ(fehlermelder::runde(), 2);
  EXPECT_TRUE(fehlermelder::ausstehend().empty());

  // A rating sealed for the mailbox key of the service's signed notice.
  const auto hinweis = account::_req("GET", "/feedback/key").body;
  const Json notiz = account::_verify_access_sig(hinweis.value("notice", ""));
  ASSERT_EQ(notiz.value("purpose", ""), "feedback-key");
  const auto schluessel = crypto_store::intern::base64_aus(notiz["key"].get<std::string>());
  ASSERT_TRUE(schluessel);
  const std::string pk(schluessel->begin(), schluessel->end());
  const std::string text = dictation_feedback::report_text("hallo welt", "Hallo Welt.", "good", "passt");
  EXPECT_NO_THROW(dictation_feedback::send_report(text, account::account_key(ADRESSE),
                                                  {.mailbox_key = [&] { return pk; },
                                                   .still_valid = [] { return true; },
                                                   .version = "1.0.68",
                                                   .language = "de",
                                                   .request_id = "0123456789abcdef0123456789abcdef",
                                                   .opener = {}}));

  auto aus = diagnostic_consent::update(false, subject);
  ASSERT_EQ(aus["ok"], true) << aus.dump();
  EXPECT_FALSE(diagnostic_consent::allowed());
  ASSERT_TRUE(fehlermelder::melden("diktat:D-304"));
  EXPECT_EQ(fehlermelder::runde(), 0) << "nothing without consent";
  EXPECT_EQ(account::_auth_req("POST", "/telemetrie", Json{{"art", "fehler"}}).status, 403);
}

}  // namespace
}  // namespace quorvel::testing
