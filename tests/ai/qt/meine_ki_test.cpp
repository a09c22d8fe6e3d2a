#include "ai/qt/meine_ki.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVariant>

#include <memory>

#include "ai/qt/correction_app.h"
#include "meine_ki_attrappe.h"

namespace quorvel::meine_ki {
namespace {

class KiApp : public ki_bruecke::CorrectionApp {
 public:
  std::string konto;
  std::string execution_access_account_id() const override { return konto; }
};

// The program hands the choice out through the main bridge's ziziru_app;
// a missing or foreign piece anywhere on the way means no AI.
TEST(MeineKiUebergabe, TheMainBridgesChatObjectHoldsIt) {
  QObject backend, chat, fremd;
  testing::MeineKiAttrappe ki;
  EXPECT_EQ(meine_ki_von(nullptr), nullptr);
  EXPECT_EQ(meine_ki_von(&backend), nullptr);
  backend.setProperty("ziziru_app", QVariant::fromValue<QObject*>(&chat));
  EXPECT_EQ(meine_ki_von(&backend), nullptr);
  chat.setProperty("quellen", QVariant::fromValue<QObject*>(&fremd));
  EXPECT_EQ(meine_ki_von(&backend), nullptr);
  chat.setProperty("quellen", QVariant::fromValue<QObject*>(&ki));
  EXPECT_EQ(meine_ki_von(&backend), &ki);
  // Another object under the name is not taken for the chat window's.
  backend.setProperty("ziziru_app", QVariant::fromValue<QObject*>(&ki));
  EXPECT_EQ(meine_ki_von(&backend), nullptr);
}

TEST(MeineKiUebergabe, TheAccountComesFromTheExecutionAccess) {
  QObject backend, fremd;
  KiApp app;
  EXPECT_EQ(konto_von(nullptr), "");
  EXPECT_EQ(konto_von(&backend), "");
  backend.setProperty("ki_app", QVariant::fromValue<QObject*>(&fremd));
  EXPECT_EQ(konto_von(&backend), "");
  backend.setProperty("ki_app", QVariant::fromValue<QObject*>(&app));
  EXPECT_EQ(konto_von(&backend), "");
  app.konto = "account:a";
  EXPECT_EQ(konto_von(&backend), "account:a");
}

// A worker keeps the resolver beyond the object: it then answers
// "cancelled" and never reaches into what is gone.
TEST(MeineKiAufloeser, OutlivesTheObjectAndThenRefuses) {
  auto ki = std::make_unique<testing::MeineKiAttrappe>();
  ki->anbieter = std::make_shared<testing::SkriptAnbieter>();
  const ki_types::ProviderResolver r = ki->aufloeser();
  EXPECT_EQ(r("ollama", "m1", "k", "assistant.chat"), ki->anbieter);
  try {
    r("ollama", "m1", "", "assistant.chat");
    ADD_FAILURE() << "no error";
  } catch (const ki_types::ProviderError& e) {
    EXPECT_EQ(e.code(), "auth");  // the object's own error passes unchanged
  }
  EXPECT_EQ(ki->aufgeloest(), (std::vector<std::string>{"ollama|m1|k|assistant.chat", "ollama|m1||assistant.chat"}));
  ki.reset();
  try {
    r("ollama", "m1", "k", "assistant.chat");
    ADD_FAILURE() << "no error";
  } catch (const ki_types::ProviderError& e) {
    EXPECT_EQ(e.code(), "cancelled");
  }
}

}  // namespace
}  // namespace quorvel::meine_ki
