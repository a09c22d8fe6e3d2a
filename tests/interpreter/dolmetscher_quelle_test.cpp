#include "interpreter/dolmetscher_quelle.h"

#include "dictation/guards/speech_guard/fremder_abschnitt.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::dolmetscher {
namespace {

TEST(DolmetscherQuelle, RecognisesInTheGivenLanguageFoldsLoopsAndDropsGhostText) {
  const std::vector<float> ton(16000, 0.1f);
  struct Fall {
    std::string erkannt;
    std::string sprache;
    std::string soll;
  };
  const Fall faelle[] = {
      {"  Guten Morgen.  ", "de", "Guten Morgen."},
      {"Thanks for watching!", "en", ""},
      {"ja ja ja ja ja ja", "de", "ja"},
  };
  for (const auto& f : faelle) {
    std::string sprache_gesehen;
    std::size_t laenge = 0;
    bool gesperrt = false;
    DolmetscherQuelle q(
        [&](const std::vector<float>& t, const std::string& sprache) {
          EXPECT_TRUE(gesperrt);
          sprache_gesehen = sprache;
          laenge = t.size();
          return f.erkannt;
        },
        [&](const std::string& text) {
          EXPECT_FALSE(gesperrt);  // the lock is free again for the folding
          return text == "ja ja ja ja ja ja" ? std::string("ja") : text;
        },
        [&](double frist_s) {
          EXPECT_EQ(frist_s, _GEGEN_WARTE_S);
          gesperrt = true;
          return std::shared_ptr<void>(new int(0), [&](void* p) {
            gesperrt = false;
            delete static_cast<int*>(p);
          });
        },
        speech_guard::pruefe_fremden_abschnitt);
    EXPECT_EQ(q.erkenne_abschnitt(ton, f.sprache), f.soll) << f.erkannt;
    EXPECT_EQ(sprache_gesehen, f.sprache);
    EXPECT_EQ(laenge, ton.size());
  }
}

TEST(DolmetscherQuelle, WithoutTheLockInTimeTheSectionGivesNothingAndAnErrorReachesTheCaller) {
  bool erkannt = false;
  DolmetscherQuelle belegt(
      [&](const std::vector<float>&, const std::string&) {
        erkannt = true;
        return std::string("Hallo");
      },
      {}, [](double) { return std::shared_ptr<void>(); }, speech_guard::pruefe_fremden_abschnitt);
  EXPECT_EQ(belegt.erkenne_abschnitt(std::vector<float>(320, 0.1f), "de"), "");
  EXPECT_FALSE(erkannt);

  DolmetscherQuelle kaputt([](const std::vector<float>&, const std::string&) -> std::string { throw std::runtime_error("engine"); },
                           {}, [](double) { return std::make_shared<int>(0); }, speech_guard::pruefe_fremden_abschnitt);
  EXPECT_THROW(kaputt.erkenne_abschnitt(std::vector<float>(320, 0.0f), "de"), std::runtime_error);
}

// The interpreter window takes up the source of the last hook-up, and none
// once its owner let go of it.
TEST(DolmetscherQuelle, TheWindowFindsTheHookedUpSourceWhileItsOwnerHoldsIt) {
  auto erste = anschliessen([](const std::vector<float>&, const std::string&) { return std::string("eins"); }, {},
                            [](double) { return std::make_shared<int>(0); }, speech_guard::pruefe_fremden_abschnitt);
  EXPECT_EQ(angeschlossen(), erste);
  auto zweite = anschliessen([](const std::vector<float>&, const std::string&) { return std::string("zwei"); }, {},
                             [](double) { return std::make_shared<int>(0); }, speech_guard::pruefe_fremden_abschnitt);
  EXPECT_EQ(angeschlossen(), zweite);
  EXPECT_EQ(angeschlossen()->erkenne_abschnitt(std::vector<float>(16000, 0.1f), "de"), "zwei");
  zweite.reset();
  EXPECT_EQ(angeschlossen(), nullptr);
}

}  // namespace
}  // namespace quorvel::dolmetscher
