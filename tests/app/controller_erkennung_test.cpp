// The controller's joins to recognition, output and the listening mode.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "controller_fixture.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/triggers/zuhoeren/anschluss/anschluss.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"

namespace quorvel::start {
namespace {

using namespace std::chrono_literals;

// Passes answer in turn; the last one answers from then on.
class FolgeErkenner final : public recogniser::Recogniser {
 public:
  explicit FolgeErkenner(std::vector<std::string> texte) : texte_(std::move(texte)) {}
  std::string kind() const override { return "FolgeErkenner"; }
  bool loaded() const override { return true; }
  void ensure_loaded() override {}
  void stop() override {}
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf&) override {
    const auto i = std::min(durchgaenge++, texte_.size() - 1);
    return {texte_[i], "de"};
  }
  std::size_t durchgaenge = 0;

 private:
  std::vector<std::string> texte_;
};

class ControllerErkennungTest : public testing_ctl::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    b.legal_guard = [] { return true; };
  }
  std::unique_ptr<controller::Controller> mit_weg(const std::string& weg) {
    auto cfg = std::make_unique<config::Config>();
    cfg->set("ausgabeweg", weg);
    return bauen(std::move(cfg));
  }
  std::shared_ptr<platform::sim::Desktop> desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desk};
};

TEST_F(ControllerErkennungTest, TheInjectorTakesTheConfiguredOutputWay) {
  for (const auto& [weg, methode] : std::vector<std::pair<std::string, std::string>>{
           {"tippen", "type"}, {"einfuegen", "paste"}, {"fliessend", "paste"}, {"unbekannt", "paste"}}) {
    auto c = mit_weg(weg);
    EXPECT_EQ(c->text_injector()->method, methode) << weg;
  }
}

TEST_F(ControllerErkennungTest, ALoopingFirstPassIsRetriedAndCountedForTheDictation) {
  const std::string schleife = "Und dann das, das, das, das, das, das, das, das, das, das, das, das, das, das.";
  const std::string klar = "Wir treffen uns morgen um neun.";
  FolgeErkenner* erkenner = nullptr;
  b.verwaltung.build_engine = [&](const config::Quelle&) {
    auto e = std::make_unique<FolgeErkenner>(std::vector<std::string>{schleife, klar});
    erkenner = e.get();
    return e;
  };
  auto c = bauen();
  const std::vector<float> ton(16000 * 3, 0.1f);
  auto halter = c->infer_lock().vorrang();
  const diktat::Erkannt e = c->_erkenne(ton, "de");
  EXPECT_EQ(e.text, klar);
  EXPECT_EQ(erkenner->durchgaenge, 2u);
  EXPECT_EQ(c->diktat_neuversuche(), 1);
}

// Behind a dictation holding the priority door the secondary door gives
// up after its time on the desktop's clock; free, it holds the lock for
// as long as the answer lives.
TEST_F(ControllerErkennungTest, TheSecondaryDoorGivesUpBehindADictationAndHoldsWhileItsAnswerLives) {
  auto c = bauen();
  {
    auto diktat = c->infer_lock().vorrang();
    const auto start = desk->clock().now();
    EXPECT_EQ(c->erkennung_nebenbei(8.0), nullptr);
    EXPECT_GE(desk->clock().now() - start, 8s);
  }
  auto neben = c->erkennung_nebenbei(8.0);
  ASSERT_NE(neben, nullptr);
  EXPECT_TRUE(c->infer_lock().locked());
  EXPECT_FALSE(c->infer_lock().acquire(false));
  neben.reset();
  EXPECT_FALSE(c->infer_lock().locked());
}

TEST_F(ControllerErkennungTest, AListeningSentenceReachesTheFieldThroughTheRealInjectorAfterTheDictation) {
  const auto fenster = desk->add_window({.class_name = "Notiz", .takes_text = false});
  const auto feld = desk->add_window({.parent = fenster, .style = platform::ES_MULTILINE});
  desk->user_activates(fenster);
  desk->set_focus_child(fenster, feld);
  auto c = mit_weg("tippen");
  auto einfuegen = zuhoeren::_einfuegen_fuer(*c);
  std::thread satz;
  {
    // A streamed dictation holds the delivery gate from its start to its end.
    auto diktat = c->text_injector()->begin_stream(true);
    satz = std::thread([&] { einfuegen(" Guten Morgen."); });
    EXPECT_EQ(desk->text_of(feld), "");
    EXPECT_TRUE(diktat.append("Diktat."));
    diktat.end();
  }
  satz.join();
  EXPECT_EQ(desk->text_of(feld), "Diktat. Guten Morgen.");
  EXPECT_FALSE(c->text_injector()->blocked);
}

TEST_F(ControllerErkennungTest, TheListeningModeIsAttachedAndEndedWithTheController) {
  auto c = bauen();
  ASSERT_NE(c->_zuhoeren, nullptr);
  std::weak_ptr<zuhoeren::Zuhoeren> kern = c->_zuhoeren;
  c.reset();
  EXPECT_TRUE(kern.expired());
}

}  // namespace
}  // namespace quorvel::start
