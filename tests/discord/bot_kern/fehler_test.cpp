#include "discord/bot_kern/fehler.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::discord_bot::fehler {
namespace {

std::string lauf(char c, std::size_t n) { return std::string(n, c); }

struct Fall {
  const char* name;
  std::string ein;
  std::string aus;
};

class Schrubben : public ::testing::TestWithParam<Fall> {};

TEST_P(Schrubben, ErsetztNurWasWieEinSchluesselAussieht) { EXPECT_EQ(ohne_schluessel(GetParam().ein), GetParam().aus); }

const std::string KEY = lauf('a', 24) + "." + lauf('B', 6) + "." + lauf('c', 27);

INSTANTIATE_TEST_SUITE_P(
    Faelle, Schrubben,
    ::testing::Values(
        Fall{"botkey", "Schlüssel " + KEY + " ist falsch.", "Schlüssel [Schlüssel entfernt] ist falsch."},
        Fall{"erster_lauf_17", lauf('a', 17) + ".abcd." + lauf('c', 18), lauf('a', 17) + ".abcd." + lauf('c', 18)},
        Fall{"erster_lauf_18", lauf('a', 18) + ".abcd." + lauf('c', 18), "[Schlüssel entfernt]"},
        Fall{"im_laengeren_lauf", "x=" + lauf('z', 3) + "-" + KEY + "!", "x=[Schlüssel entfernt]!"},
        Fall{"wort_31", "a " + lauf('f', 31) + " b", "a " + lauf('f', 31) + " b"},
        Fall{"wort_32", "a " + lauf('f', 32) + " b", "a [entfernt] b"},
        // A letter of another script is a word character: no edge, no word.
        Fall{"akzent_davor", "é" + lauf('f', 32), "é" + lauf('f', 32)},
        Fall{"unterstrich_davor", "_" + lauf('f', 40), "_" + lauf('f', 40)},
        Fall{"beide", KEY + " und " + lauf('9', 40), "[Schlüssel entfernt] und [entfernt]"},
        Fall{"leer", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiscordBotFehler, TraegtCodeUndGeschrubbtenSatz) {
  DiscordBotFehler f("steuerung", "Token " + lauf('x', 40) + " abgelehnt.");
  EXPECT_EQ(f.code(), "steuerung");
  EXPECT_EQ(f.text(), "Token [entfernt] abgelehnt.");
  EXPECT_STREQ(f.what(), "Token [entfernt] abgelehnt.");
  EXPECT_EQ(std::string(f.what()).find("steuerung"), std::string::npos);

  DiscordBotFehler leer("abgebrochen", "");
  EXPECT_EQ(leer.text(), "");
  EXPECT_EQ(leer.code(), "abgebrochen");
  EXPECT_EQ(DiscordBotFehler(42, "x").code(), "42");
}

}  // namespace
}  // namespace quorvel::discord_bot::fehler
