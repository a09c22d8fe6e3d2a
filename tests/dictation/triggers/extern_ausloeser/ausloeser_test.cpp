#include "dictation/triggers/extern_ausloeser/ausloeser.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace quorvel::extern_ausloeser {
namespace {

const std::string TOKEN(32, 'a');

TEST(ExternAusloeser, OnlyAnExactLineWithTheTokenIsAccepted) {
  struct Fall {
    std::string daten;
    std::optional<std::string> befehl;
  };
  std::string lang = TOKEN + " toggle\n";
  lang += std::string(MAX_BYTES + 1 - lang.size(), ' ');
  std::string genau = lang.substr(0, MAX_BYTES);
  const std::vector<Fall> faelle{
      {TOKEN + " toggle\n", "toggle"},
      {TOKEN + " toggle\r\n", "toggle"},
      {"\x1c " + TOKEN + " show\t\v\f", "show"},
      {TOKEN + " start", "start"},
      {TOKEN + " stop\n", "stop"},
      {genau, "toggle"},
      {lang, std::nullopt},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {TOKEN + " TOGGLE\n", std::nullopt},
      {TOKEN + " pause\n", std::nullopt},
      {TOKEN + "  toggle\n", std::nullopt},
      {TOKEN + "\ttoggle\n", std::nullopt},
      {TOKEN + " toggle now\n", std::nullopt},
      {TOKEN + " toggle\xC3\xA4\n", std::nullopt},
      {"\xFF" + TOKEN + " toggle\n", std::nullopt},
      {TOKEN + "\n", std::nullopt},
      {std::string(31, 'a') + " toggle\n", std::nullopt},
      {std::string(31, 'a') + "b toggle\n", std::nullopt},
      {TOKEN + "a toggle\n", std::nullopt},
      {std::string(1, '\0') + TOKEN + " toggle\n", std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.daten);
    EXPECT_EQ(pruefe_zeile(f.daten, TOKEN), f.befehl);
  }
  EXPECT_EQ(pruefe_zeile(" toggle\n", ""), std::nullopt);
}

TEST(ExternAusloeser, LinesAreBuiltInAscii) {
  EXPECT_EQ(zeile_bauen(TOKEN, "toggle"), TOKEN + " toggle\n");
  EXPECT_EQ(zeile_bauen("t\xC3\xB6k", "st\xE2\x82\xACp"), "t?k st?p\n");
  EXPECT_EQ(pruefe_zeile(zeile_bauen(TOKEN, "show"), TOKEN), "show");
}

TEST(ExternAusloeser, TheOldNudge) {
  for (std::string ja : {"show", " show\n", "", " \t\r\n\v\f", "\nshow\r\n"}) EXPECT_TRUE(ist_anstups(ja)) << ja;
  for (const auto& nein : std::vector<std::string>{"SHOW", "shows", "\x1cshow", TOKEN + " show\n"}) {
    EXPECT_FALSE(ist_anstups(nein)) << nein;
  }
}

TEST(ExternAusloeser, TheIntervalCountsFromTheLastAcceptedCommand) {
  double jetzt = 100.0;
  Begrenzer b(MIN_ABSTAND_S, [&] { return jetzt; });
  EXPECT_TRUE(b.erlaubt());
  jetzt = 100.3;
  EXPECT_FALSE(b.erlaubt());
  jetzt = 100.39;
  EXPECT_FALSE(b.erlaubt());
  jetzt = 100.4;
  EXPECT_TRUE(b.erlaubt());
  jetzt = 100.5;
  EXPECT_FALSE(b.erlaubt());
}

// One limiter and one action across a sequence of connections, as the
// listener keeps them for a start.
TEST(ExternAusloeser, AnswersToConnections) {
  double jetzt = 0.0;
  Begrenzer b(MIN_ABSTAND_S, [&] { return jetzt; });
  std::vector<std::string> ausgefuehrt;
  auto ausfuehren = [&](const std::string& befehl) {
    if (befehl == "stop") throw std::runtime_error("the controller refused");
    ausgefuehrt.push_back(befehl);
  };
  struct Fall {
    double zeit;
    std::string daten;
    bool aktiv;
    std::string_view antwort;
  };
  const std::vector<Fall> faelle{
      {0.0, "", true, ANTWORT_NEIN},
      {0.0, std::string(MAX_BYTES + 1, 'a'), true, ANTWORT_NEIN},
      {0.0, "ffffffffffffffffffffffffffffffff toggle\n", true, ANTWORT_NEIN},  // wrong token
      {0.0, "ffffffffffffffffffffffffffffffff toggle\n", false, ANTWORT_NEIN},
      {0.0, TOKEN + " toggle\n", false, ANTWORT_AUS},                         // trigger off
      {0.0, TOKEN + " TOGGLE\n", true, ANTWORT_NEIN},                         // nothing used up so far
      {0.0, TOKEN + " toggle\r\n", true, ANTWORT_OK},
      {0.3, TOKEN + " start\n", true, ANTWORT_NEIN},                          // too soon
      {0.35, TOKEN + " start\n", false, ANTWORT_AUS},
      {0.4, TOKEN + " show\n", true, ANTWORT_OK},
      {0.9, TOKEN + " stop\n", true, ANTWORT_NEIN},                           // the action raises
      {1.0, TOKEN + " start\n", true, ANTWORT_NEIN},                          // and it counted
      {1.3, TOKEN + " start\n", true, ANTWORT_OK},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.daten + " at " + std::to_string(f.zeit));
    jetzt = f.zeit;
    EXPECT_EQ(verarbeite(f.daten, TOKEN, f.aktiv, ausfuehren, &b), f.antwort);
  }
  EXPECT_EQ(ausgefuehrt, (std::vector<std::string>{"toggle", "show", "start"}));
  EXPECT_EQ(verarbeite(TOKEN + " start\n", TOKEN, true, ausfuehren), ANTWORT_OK);  // no limiter, no interval
  EXPECT_EQ(verarbeite(TOKEN + " start\n", TOKEN, true, nullptr), ANTWORT_NEIN);
}

}  // namespace
}  // namespace quorvel::extern_ausloeser
