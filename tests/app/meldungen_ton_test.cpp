#include <gtest/gtest.h>

#include "audio/tonsteuerung.h"
#include "ende_fixture.h"
#include "meldungen_fixture.h"

namespace quorvel::start {
namespace {

class AufgezeichneterTon final : public tonsteuerung::Tonsteuerung {
 public:
  std::vector<std::string> befehle;
  bool scheitern = false;
  void absenken() override { melde("absenken"); }
  void zurueck() override { melde("zurueck"); }
  void sofort_zurueck() override { melde("sofort_zurueck"); }

 private:
  void melde(const char* befehl) {
    if (scheitern) throw std::runtime_error("kein Ton");
    befehle.push_back(befehl);
  }
};

using MeldungenTon = testing_meld::MeldungenFixture;

TEST_F(MeldungenTon, WithoutADuckingControllerTheHooksDoNothing) {
  starten();
  const std::string vorher = log();
  c->_ton_ab();
  c->_ton_zurueck();
  c->_ton_zurueck(true);
  EXPECT_EQ(log(), vorher);
}

TEST_F(MeldungenTon, TheHooksQueueTheirCommandsAndRestoringTwiceIsHarmless) {
  starten();
  auto ton = std::make_shared<AufgezeichneterTon>();
  c->set_ton(ton);
  c->_ton_ab();
  c->_ton_zurueck();
  c->_ton_zurueck();
  c->_ton_zurueck(true);
  EXPECT_EQ(ton->befehle, (std::vector<std::string>{"absenken", "zurueck", "zurueck", "sofort_zurueck"}));
}

TEST_F(MeldungenTon, AFailingDuckingControllerLeavesOneLogEntryPerHook) {
  starten();
  auto ton = std::make_shared<AufgezeichneterTon>();
  ton->scheitern = true;
  c->set_ton(ton);
  EXPECT_NO_THROW(c->_ton_ab());
  EXPECT_NO_THROW(c->_ton_zurueck(true));
  const std::string l = log();
  EXPECT_NE(l.find("] ton_ab: "), std::string::npos);
  EXPECT_NE(l.find("] ton_zurueck: "), std::string::npos);
}

// On the dictation road: ducked once the microphone hears, before the pill
// says "listening"; restored when the take goes to recognition.
class MeldungenTonImDiktat : public testing_ende::EndeFixture {};

TEST_F(MeldungenTonImDiktat, TheTakeIsDuckedBeforeListeningAndRestoredAtItsEnd) {
  starten();
  auto ton = std::make_shared<AufgezeichneterTon>();
  c->set_ton(ton);
  QObject::connect(c.get(), &controller::Controller::sig_state, c.get(),
                   [ton](const QString& s) { ton->befehle.push_back("state " + s.toStdString()); });
  auto rec = aufnehmen(testing_ende::ton(0.3));
  c->_aufnahme_bereit_melden(rec);
  EXPECT_EQ(ton->befehle, (std::vector<std::string>{"absenken", "state listening"}));
  sprechen(1.0);
  ton->befehle.clear();
  c->_finish_recording();
  ende_abwarten();
  ASSERT_FALSE(ton->befehle.empty());
  EXPECT_EQ(ton->befehle.front(), "zurueck");
}

}  // namespace
}  // namespace quorvel::start
