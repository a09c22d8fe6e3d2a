#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include "account/account.h"
#include "account/konto_stand.h"
#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "records/history/history.h"
#include "watch/qt/dictation_review.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

account::AccountState konto(const std::string& email) {
  account::AccountState st;
  st.status = "active";
  st.email = email;
  st.access_token = "a";
  st.refresh_token = "r-" + email;
  return st;
}

class BrueckeBewertung : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    account::save_state(konto("anna@example.org"));
    key_ = account::account_key("anna@example.org");
    history_ = std::make_unique<history::History>();
    history_->set_account(key_);
    history_->set_raw(
        Json::array({{{"ts", 1766000000.0}, {"text", "geliefert"}, {"model", "large"}},
                     {{"ts", 1766000100.25},
                      {"text", "geliefert zwei"},
                      {"original_text", "erkannt zwei"},
                      {"correction_suggestion", "Vorschlag zwei."},
                      {"correction", {{"status", "preview"}, {"model", "k-modell"}, {"provider", "groq"}}}}}),
        Json::array());
    bruecke_ = std::make_unique<fenster::Hauptbruecke>();
    bruecke_->set_history(history_.get());
    review_ = qobject_cast<watch::DictationReview*>(bruecke_->dictationReview());
    ASSERT_NE(review_, nullptr);
  }
  void TearDown() override {
    bruecke_.reset();
    history_.reset();
    StartTest::TearDown();
  }
  QVariantMap d() const { return review_->data(); }

  std::string key_;
  std::unique_ptr<history::History> history_;
  std::unique_ptr<fenster::Hauptbruecke> bruecke_;
  watch::DictationReview* review_ = nullptr;
};

TEST_F(BrueckeBewertung, AReviewOpensTheEntryOfThatTimeStampWithWhatTheDialogShows) {
  ASSERT_TRUE(bruecke_->reviewDictation(1766000100.25, "good"));
  auto v = d();
  EXPECT_EQ(v.value("original").toString(), "erkannt zwei");
  EXPECT_EQ(v.value("result").toString(), "Vorschlag zwei.") << "a proposal only is what the dialog rates";
  EXPECT_EQ(v.value("status").toString(), "preview");
  EXPECT_EQ(v.value("model").toString(), "k-modell");
  EXPECT_EQ(v.value("provider").toString(), "groq");
  EXPECT_EQ(v.value("rating").toString(), "good");
  EXPECT_EQ(v.value("identity").toString().toStdString(), key_ + ":1766000100.25");

  ASSERT_TRUE(bruecke_->reviewDictation(1766000000.0, "meh"));
  v = d();
  EXPECT_EQ(v.value("original").toString(), "geliefert");
  EXPECT_EQ(v.value("result").toString(), "geliefert");
  EXPECT_EQ(v.value("status").toString(), "");
  EXPECT_EQ(v.value("provider").toString(), "");
  EXPECT_EQ(v.value("model").toString(), "large");
  EXPECT_EQ(v.value("rating").toString(), "");
  EXPECT_EQ(v.value("identity").toString().toStdString(), key_ + ":1766000000.0");
}

TEST_F(BrueckeBewertung, NoReviewWithoutTheSignedInAccountsOwnEntry) {
  EXPECT_FALSE(bruecke_->reviewDictation(1766000100.2)) << "only the exact time stamp";
  EXPECT_FALSE(bruecke_->reviewDictation(1.0));
  history_->set_account(account::account_key("bert@example.org"));
  EXPECT_FALSE(bruecke_->reviewDictation(1766000000.0)) << "another account's history";
  history_->set_account(key_);
  account::save_state(account::AccountState{});
  EXPECT_FALSE(bruecke_->reviewDictation(1766000000.0)) << "nobody signed in";
  EXPECT_FALSE(d().value("open").toBool());
}

// Synced records may carry the time stamp as a text; of two entries with
// one time stamp the newer is the one rated.
TEST_F(BrueckeBewertung, OfTwoEntriesWithOneTimeStampTheNewerOpensAndATextStampCounts) {
  history_->set_raw(Json::array({{{"ts", 1766000200.5}, {"text", "älter"}}, {{"ts", " 1766000200.5 "}, {"text", "neuer"}}}),
                    Json::array());
  ASSERT_TRUE(bruecke_->reviewDictation(1766000200.5));
  EXPECT_EQ(d().value("original").toString(), "neuer");
}

TEST_F(BrueckeBewertung, ASignOutOrAnAccountChangeClosesTheReview) {
  ASSERT_TRUE(bruecke_->reviewDictation(1766000000.0));
  Q_EMIT bruecke_->logoutStarted();
  EXPECT_FALSE(d().value("open").toBool());
  ASSERT_TRUE(bruecke_->reviewDictation(1766000000.0));
  Q_EMIT bruecke_->accountTransitionChanged(false);
  EXPECT_TRUE(d().value("open").toBool());
  Q_EMIT bruecke_->accountTransitionChanged(true);
  EXPECT_FALSE(d().value("open").toBool());
}

TEST_F(BrueckeBewertung, CopyPutsTheTextOnTheClipboard) {
  EXPECT_TRUE(bruecke_->copyToClipboard("kopiert"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kopiert");
  EXPECT_TRUE(bruecke_->copyToClipboard(""));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

// The dialog lies over the window while a review is open, sends only with
// a rating and the consent, and says why a send failed.
TEST_F(BrueckeBewertung, TheDialogSendsOnlyWithARatingAndTheConsent) {
  QQmlEngine engine;
  engine.rootContext()->setContextProperty("Backend", bruecke_.get());
  QQmlComponent komponente(&engine, QUrl::fromLocalFile(QUORVEL_TEST_SOURCE_ROOT "/qml/Bewertung.qml"));
  ASSERT_TRUE(komponente.isReady()) << komponente.errorString().toStdString();
  std::unique_ptr<QObject> dialog(komponente.create());
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->property("visible").toBool());
  ASSERT_TRUE(bruecke_->reviewDictation(1766000000.0, "bad"));
  EXPECT_TRUE(dialog->property("visible").toBool());
  EXPECT_EQ(dialog->property("wahl").toString(), "bad");
  auto* senden = dialog->findChild<QObject*>("bewertungSenden");
  auto* zustand = dialog->findChild<QObject*>("bewertungZustand");
  ASSERT_TRUE(senden && zustand);
  EXPECT_FALSE(senden->property("aktiv").toBool()) << "no consent yet";
  dialog->setProperty("einverstanden", true);
  EXPECT_TRUE(senden->property("aktiv").toBool());
  ASSERT_TRUE(QMetaObject::invokeMethod(senden, "gedrueckt"));
  // This account holds no real token: the send ends with that reason.
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (d().value("error").toString().isEmpty() && std::chrono::steady_clock::now() < ende) {
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(d().value("error").toString(), "account");
  EXPECT_FALSE(d().value("sent").toBool());
  EXPECT_EQ(zustand->property("text").toString(), bruecke_->satz("review.error.account"));
  ASSERT_TRUE(QMetaObject::invokeMethod(dialog->findChild<QObject*>("bewertungSchliessen"), "gedrueckt"));
  EXPECT_FALSE(dialog->property("visible").toBool());
}

}  // namespace
}  // namespace quorvel::start
