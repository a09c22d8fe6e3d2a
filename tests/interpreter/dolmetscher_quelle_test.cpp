#include "interpreter/dolmetscher_quelle.h"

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
    DolmetscherQuelle q(
        [&](const std::vector<float>& t, const std::string& sprache) {
          sprache_gesehen = sprache;
          laenge = t.size();
          return f.erkannt;
        },
        [](const std::string& text) { return text == "ja ja ja ja ja ja" ? std::string("ja") : text; });
    EXPECT_EQ(q.erkenne_abschnitt(ton, f.sprache), f.soll) << f.erkannt;
    EXPECT_EQ(sprache_gesehen, f.sprache);
    EXPECT_EQ(laenge, ton.size());
  }
}

TEST(DolmetscherQuelle, AnErrorOfTheRecognitionReachesTheCaller) {
  DolmetscherQuelle q([](const std::vector<float>&, const std::string&) -> std::string {
    throw std::runtime_error("engine");
  });
  EXPECT_THROW(q.erkenne_abschnitt(std::vector<float>(320, 0.0f), "de"), std::runtime_error);
}

}  // namespace
}  // namespace quorvel::dolmetscher
