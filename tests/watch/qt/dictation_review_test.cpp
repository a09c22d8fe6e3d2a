#include "watch/qt/dictation_review.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "../../account/konto_fixture.h"
#include "account/account.h"
#include "account/konto_stand.h"
#include "tor.h"
#include "widgets_app.h"

namespace quorvel::watch {
namespace {

using Korrektur = DictationReview::Korrektur;

class TestPilot : public ki_bruecke::Pilot {
 public:
  bool is_selected(const std::string& account_id) const override { return an && account_id == konto; }
  std::string model() const override { return "pilot-modell"; }
  long long generation() const override { return gen; }
  std::atomic<bool> an{true};
  std::string konto;
  std::atomic<long long> gen{1};
};

using testing::Tor;

class DictationReviewTest : public quorvel::testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    testing::widgets_app();
    account::save_state(angemeldet("anna"));
    owner = account::account_key("anna@example.org");
    pilot.konto = owner;
    DictationReview::Umgebung u;
    u.logout_laeuft = [this] { return logout.load(); };
    u.wechsel_laeuft = [this] { return wechsel.load(); };
    u.sprache = [] { return std::string("de"); };
    u.version = [] { return std::string("1.2.3"); };
    u.pilot = [this]() -> const ki_bruecke::Pilot* { return &pilot; };
    u.korrigieren = [this](const std::string& text, const DictationReview::KorrekturAuftrag& a) {
      auftrag_model = a.model;
      korrektur_tor.warten();
      if (korrektur_wirft) throw std::runtime_error("kaputt");
      return korrektur_fn ? korrektur_fn(text) : Korrektur{"unchanged", text, "", true};
    };
    u.senden = [this](const std::string& text, const std::string& wer, const dictation_feedback::Versand& v) {
      {
        std::lock_guard l(m);
        gesendet = text;
        versand_id = v.request_id;
        noch_gueltig = v.still_valid;
      }
      sende_tor.warten();
      if (!sende_fehler.empty()) throw dictation_feedback::ReportError(sende_fehler);
      (void)wer;
    };
    review = std::make_unique<DictationReview>(nullptr, std::move(u));
  }
  void TearDown() override {
    korrektur_tor.oeffnen();
    sende_tor.oeffnen();
    review.reset();
    KontoTest::TearDown();
  }
  bool zeigen(const std::string& identity = "k:1", const std::string& rating = "") {
    return review->show("erkannt", "ergebnis", "corrected", owner, identity, "modell", "anbieter", rating);
  }
  // Delivers the queued outcomes of the workers until `bedingung` holds.
  template <class B>
  bool bis(B bedingung) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!bedingung()) {
      if (std::chrono::steady_clock::now() > ende) return false;
      QCoreApplication::processEvents();
      std::this_thread::yield();
    }
    return true;
  }
  QVariantMap d() const { return review->data(); }

 public:
  std::string owner;
  TestPilot pilot;
  std::atomic<bool> logout{false};
  std::atomic<bool> wechsel{false};
  Tor korrektur_tor;
  Tor sende_tor;
  std::atomic<bool> korrektur_wirft{false};
  std::function<Korrektur(const std::string&)> korrektur_fn;
  std::string auftrag_model;
  std::string sende_fehler;
  std::mutex m;
  std::string gesendet;
  std::string versand_id;
  std::function<bool()> noch_gueltig;
  std::unique_ptr<DictationReview> review;
};

const QVariantMap GESCHLOSSEN{{"open", false}, {"sending", false}, {"sent", false}, {"error", QString()},
                              {"original", QString()}, {"result", QString()}};

TEST_F(DictationReviewTest, OnlyTheSignedInAccountsDictationIsHeld) {
  EXPECT_EQ(d(), GESCHLOSSEN);
  EXPECT_FALSE(review->canRetry());
  EXPECT_FALSE(review->retry("text"));
  EXPECT_FALSE(review->submit("good", "a", "b", "", true));

  EXPECT_FALSE(review->show("a", "b", "", account::account_key("bert@example.org"), "k:1"));
  wechsel = true;
  EXPECT_FALSE(zeigen());
  wechsel = false;
  logout = true;
  EXPECT_FALSE(zeigen());
  logout = false;
  EXPECT_EQ(d(), GESCHLOSSEN);

  ASSERT_TRUE(zeigen("k:1", "meh"));
  EXPECT_EQ(d().value("rating").toString(), "");
  EXPECT_FALSE(d().contains("owner"));
  ASSERT_TRUE(zeigen("k:1", "bad"));
  EXPECT_EQ(d().value("rating").toString(), "bad");
  EXPECT_EQ(d().value("original").toString(), "erkannt");
  EXPECT_TRUE(review->canRetry());

  // Another account signs in without a word to this object.
  account::save_state(angemeldet("bert"));
  EXPECT_EQ(d(), GESCHLOSSEN);
  EXPECT_FALSE(review->canRetry());
}

TEST_F(DictationReviewTest, AReportIsSentOnceAndRememberedUntilTheNextInvalidation) {
  ASSERT_TRUE(zeigen());
  EXPECT_FALSE(review->submit("good", "erkannt", "ergebnis", "", false)) << "no consent";
  EXPECT_FALSE(d().value("sending").toBool());
  EXPECT_FALSE(review->submit("good", "erkannt", "ergebnis", "key sk-abcdefghijklmnopqrstuvwxyz0123456789", true));
  EXPECT_EQ(d().value("error").toString(), "secret");
  EXPECT_EQ(d().value("errorSource").toString(), "report");
  EXPECT_FALSE(d().value("sending").toBool());

  ASSERT_TRUE(review->submit("good", "erkannt", "mein ergebnis", "passt", true));
  EXPECT_TRUE(d().value("sending").toBool());
  EXPECT_EQ(d().value("error").toString(), "");
  EXPECT_FALSE(zeigen("k:2")) << "no other dictation while a report is in flight";
  EXPECT_FALSE(review->submit("good", "erkannt", "ergebnis", "", true));
  ASSERT_TRUE(bis([&] {
    std::lock_guard l(m);
    return !versand_id.empty();
  }));
  {
    std::lock_guard l(m);
    EXPECT_NE(gesendet.find("mein ergebnis"), std::string::npos) << "the dialog's texts travel as passed";
    EXPECT_EQ(versand_id.size(), 32u);
    EXPECT_TRUE(noch_gueltig());
  }
  // A completion of another request changes nothing.
  review->_complete("0123456789abcdef0123456789abcdef", "k:1", "");
  EXPECT_TRUE(d().value("sending").toBool());
  sende_tor.oeffnen();
  ASSERT_TRUE(bis([&] { return d().value("sent").toBool(); }));
  EXPECT_FALSE(d().value("sending").toBool());
  EXPECT_EQ(d().value("error").toString(), "");

  review->close();
  ASSERT_TRUE(zeigen());
  EXPECT_TRUE(d().value("sent").toBool()) << "remembered while the account stays";
  EXPECT_FALSE(review->submit("good", "erkannt", "ergebnis", "", true));
  review->invalidate();
  ASSERT_TRUE(zeigen());
  EXPECT_FALSE(d().value("sent").toBool());
}

TEST_F(DictationReviewTest, ClosingWhileAReportIsInFlightShutsItOut) {
  sende_fehler = "account";
  ASSERT_TRUE(zeigen());
  ASSERT_TRUE(review->submit("bad", "erkannt", "ergebnis", "", true));
  ASSERT_TRUE(bis([&] {
    std::lock_guard l(m);
    return static_cast<bool>(noch_gueltig);
  }));
  review->close();
  EXPECT_EQ(d(), GESCHLOSSEN);
  {
    std::lock_guard l(m);
    EXPECT_FALSE(noch_gueltig()) << "the send sees the closed dialog";
  }
  EXPECT_FALSE(zeigen()) << "until the completion arrives";
  sende_tor.oeffnen();
  ASSERT_TRUE(bis([&] { return zeigen(); }));
  EXPECT_FALSE(d().value("sent").toBool());
  EXPECT_EQ(d().value("error").toString(), "");
}

TEST_F(DictationReviewTest, AFailedSendCanBeRepeated) {
  sende_fehler = "network";
  sende_tor.oeffnen();
  ASSERT_TRUE(zeigen());
  ASSERT_TRUE(review->submit("bad", "erkannt", "ergebnis", "", true));
  ASSERT_TRUE(bis([&] { return !d().value("sending").toBool(); }));
  EXPECT_EQ(d().value("error").toString(), "network");
  EXPECT_FALSE(d().value("sent").toBool());
  sende_fehler.clear();
  EXPECT_TRUE(review->submit("bad", "erkannt", "ergebnis", "", true));
}

TEST_F(DictationReviewTest, ARetryWithAProposalMakesADictationOfItsOwn) {
  korrektur_fn = [](const std::string&) { return Korrektur{"review", "", "Vorschlag.", false}; };
  ASSERT_TRUE(zeigen());
  EXPECT_FALSE(review->retry("   ")) << "only white space";
  EXPECT_FALSE(review->retry(QString(DictationReview::MAX_RETRY_ZEICHEN + 1, QChar(u'ä'))));
  ASSERT_TRUE(review->retry(QString(DictationReview::MAX_RETRY_ZEICHEN, QChar(u'ä'))));
  EXPECT_TRUE(d().value("retrying").toBool());
  EXPECT_FALSE(review->retry("noch einmal")) << "one retry at a time";
  EXPECT_FALSE(review->submit("good", "a", "b", "", true)) << "no report while a retry runs";
  korrektur_tor.oeffnen();
  ASSERT_TRUE(bis([&] { return !d().value("retrying").toBool(); }));
  const auto v = d();
  EXPECT_EQ(v.value("result").toString(), "Vorschlag.");
  EXPECT_EQ(v.value("status").toString(), "preview");
  EXPECT_TRUE(v.value("identity").toString().startsWith("retry:"));
  EXPECT_EQ(v.value("identity").toString().size(), 6 + 32);
  EXPECT_EQ(v.value("retryStatus").toString(), "review");
  EXPECT_TRUE(v.value("retryHasProposal").toBool());
  EXPECT_EQ(v.value("error").toString(), "");
  EXPECT_EQ(v.value("provider").toString(), "anbieter");
  EXPECT_EQ(v.value("model").toString(), "pilot-modell");
  EXPECT_EQ(auftrag_model, "pilot-modell");
  EXPECT_EQ(v.value("original").toString(), "erkannt");
}

TEST_F(DictationReviewTest, RetryOutcomesWithoutAProposal) {
  struct Fall {
    const char* name;
    std::function<void(DictationReviewTest&)> vorher;
    std::function<void(DictationReviewTest&)> waehrend;
    const char* status;
  };
  const Fall faelle[] = {
      {"skipped", [](auto& t) { t.korrektur_fn = [](auto&) { return Korrektur{"skipped", "", "", false}; }; }, {}, "error"},
      {"timeout", [](auto& t) { t.korrektur_fn = [](auto&) { return Korrektur{"timeout", "", "", false}; }; }, {}, "timeout"},
      {"raised", [](auto& t) { t.korrektur_wirft = true; }, {}, "error"},
      {"pilot off", {}, [](auto& t) { t.pilot.an = false; }, "cancelled"},
      {"pilot renewed", {}, [](auto& t) { ++t.pilot.gen; }, "cancelled"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    korrektur_fn = {};
    korrektur_wirft = false;
    pilot.an = true;
    korrektur_tor.schliessen();
    review->close();
    ASSERT_TRUE(zeigen());
    if (f.vorher) f.vorher(*this);
    ASSERT_TRUE(review->retry("erkannt"));
    if (f.waehrend) f.waehrend(*this);
    korrektur_tor.oeffnen();
    ASSERT_TRUE(bis([&] { return !d().value("retrying").toBool(); }));
    EXPECT_EQ(d().value("retryStatus").toString(), f.status);
    EXPECT_EQ(d().value("error").toString(), f.status);
    EXPECT_FALSE(d().value("retryHasProposal").toBool());
    EXPECT_EQ(d().value("result").toString(), "ergebnis");
  }
}

TEST_F(DictationReviewTest, ClosingDuringARetryDropsItsOutcome) {
  ASSERT_TRUE(zeigen());
  ASSERT_TRUE(review->retry("erkannt"));
  review->close();
  ASSERT_TRUE(zeigen());
  EXPECT_FALSE(d().value("retrying").toBool());
  // An outcome of the old generation that was already on its way.
  review->_finish_retry(0, "alt", "review");
  EXPECT_EQ(d().value("result").toString(), "ergebnis");
  // The cancelled worker emits nothing: a new retry can start and finish.
  korrektur_fn = [](const std::string&) { return Korrektur{"review", "", "neu", false}; };
  korrektur_tor.oeffnen();
  ASSERT_TRUE(review->retry("erkannt"));
  ASSERT_TRUE(bis([&] { return !d().value("retrying").toBool(); }));
  EXPECT_EQ(d().value("result").toString(), "neu");
}

}  // namespace
}  // namespace quorvel::watch
