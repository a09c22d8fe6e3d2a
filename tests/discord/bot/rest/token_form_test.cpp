#include "discord/bot/rest/token_form.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::discord_bot::token_form {
namespace {

const std::string KEY = std::string(26, 'M') + "." + "Gx1a2b" + "." + std::string(38, 'k');

TEST(TokenForm, BereinigenTrimsWhatAPasteBringsAlong) {
  struct Fall {
    std::optional<std::string> ein;
    std::string aus;
  };
  const Fall faelle[] = {
      {std::nullopt, ""},
      {"", ""},
      {"  \"abc\"  ", "abc"},
      {"`abc'", "abc"},
      {"\xc2\xa0 'abc' \n", "abc"},       // a no-break space from a web page
      {"Bot abc", "abc"},
      {"BOT   abc  ", "abc"},
      {"\"bot abc\"", "abc"},
      {"bot", "bot"},                     // no blank after it: not the prefix
      {"robot abc", "robot abc"},
      {"a\"b", "a\"b"},                   // quotes inside stay
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(bereinigen(f.ein ? std::optional<std::string_view>(*f.ein) : std::nullopt), f.aus)
        << (f.ein ? *f.ein : "(none)");
  }
}

TEST(TokenForm, FormatPruefenTellsTheDeveloperPortalValuesApart) {
  struct Fall {
    std::string ein;
    std::string code;
  };
  const Fall faelle[] = {
      {"   ", "leer"},
      {std::string(64, 'a'), "public_key"},
      {std::string(32, 'F') + std::string(32, '0'), "public_key"},
      {std::string(63, 'a'), "format"},  // one hex digit short of a public key
      {"123456789012345678", "format"},         // an application id
      {std::string(32, 'x'), "client_secret"},
      {std::string(28, '_'), "client_secret"},
      {std::string(41, 'x'), "format"},
      {KEY, "ok"},
      {"Bot " + KEY, "ok"},
      {std::string(23, 'a') + ".abcdef." + std::string(27, 'b'), "ok"},
      {std::string(32, 'a') + ".abcdefg." + std::string(64, 'b'), "ok"},
      {std::string(22, 'a') + ".abcdef." + std::string(27, 'b'), "format"},
      {std::string(23, 'a') + ".abcde." + std::string(27, 'b'), "format"},
      {std::string(23, 'a') + ".abcdef." + std::string(26, 'b'), "format"},
      {std::string(23, 'a') + ".abc$ef." + std::string(27, 'b'), "format"},
      {KEY + ".x", "format"},
      {"a.b", "format"},
  };
  for (const auto& f : faelle) EXPECT_EQ(format_pruefen(f.ein), f.code) << f.ein;
}

TEST(TokenForm, EveryVerdictHasASentenceAndOthersNone) {
  for (const char* code : {"ok", "leer", "public_key", "client_secret", "format", "ungueltig", "netz"}) {
    EXPECT_FALSE(text(code).empty()) << code;
  }
  EXPECT_EQ(text("netz"), "Discord ist gerade nicht erreichbar. Prüfe deine Internetverbindung und versuche es noch einmal.");
  EXPECT_TRUE(text("token_fehlt").empty());
}

}  // namespace
}  // namespace quorvel::discord_bot::token_form
