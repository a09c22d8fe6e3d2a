#include "ui/shell/vorwaermen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "core/modul_register.h"

namespace quorvel::ui_qml::vorwaermen {
namespace {

class VorwaermenModulTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _zuruecksetzen();
    for (const char* name : {"eins", "zwei", "drei", "stimmerkenner"}) {
      modul_register::prozess().lader_anmelden(name, modul_register::Lader([this, name] {
                                                 std::lock_guard lock(mu);
                                                 reihe.push_back(name);
                                                 if (std::string(name) == kaputt) throw std::runtime_error("nein");
                                                 return modul_register::als_modul(std::make_shared<int>(1));
                                               }));
    }
  }
  void TearDown() override {
    beenden(30);
    _zuruecksetzen();
  }
  void warte(const Faden& f) {
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(vorwaermen::warte(f, 60));
    EXPECT_FALSE(laeuft(f));
  }
  std::mutex mu;
  std::vector<std::string> reihe;
  std::string kaputt;
};

TEST_F(VorwaermenModulTest, TheRecogniserDecidesModulesAndCheck) {
  for (const char* name : {"parakeet", "  PaRaKeet ", "Parakeet\t"}) {
    auto [module, pruefung] = fuer_backend(name);
    EXPECT_EQ(module.size(), 9u) << name;
    EXPECT_EQ(module.back(), "parakeet_provision");
  }
  for (const char* name : {"", "whisper", "parakeet2"}) {
    EXPECT_EQ(fuer_backend(name).first.size(), 7u) << name;
  }
}

TEST_F(VorwaermenModulTest, AFailingModuleIsSkippedAndTheCheckStillRuns) {
  kaputt = "zwei";
  bool geprueft = false;
  Faden f = starten({"eins", "zwei", "gibtsnicht", "drei"}, [&] { geprueft = true; });
  warte(f);
  EXPECT_EQ(geladen(), (std::vector<std::string>{"eins", "drei"}));
  EXPECT_TRUE(geprueft);
}

TEST_F(VorwaermenModulTest, OneRunPerProcessUntilReset) {
  Faden erster = starten({"eins"}, nullptr);
  EXPECT_EQ(starten({"zwei"}, nullptr), erster);
  warte(erster);
  EXPECT_EQ(starten({"zwei"}, nullptr), erster);
  _zuruecksetzen();
  EXPECT_TRUE(geladen().empty());
  Faden zweiter = starten({"zwei"}, nullptr);
  EXPECT_NE(zweiter, erster);
  warte(zweiter);
  EXPECT_EQ(geladen(), std::vector<std::string>{"zwei"});
}

TEST_F(VorwaermenModulTest, TheVoiceModelLoadsAlsoWhenTheRuntimeCheckFails) {
  // Nobody registered the runtime check here: it fails, the model loads.
  EXPECT_ANY_THROW(_parakeet_und_stimmerkenner());
  EXPECT_EQ(reihe, std::vector<std::string>{"stimmerkenner"});
}

}  // namespace
}  // namespace quorvel::ui_qml::vorwaermen
