#include "account/geraete_name.h"

#include <gtest/gtest.h>

#include "account/geraete_fingerabdruck.h"
#include "core/text/utf8_text.h"
#include "scoped_env.h"

namespace quorvel::account::geraete_schutz {
namespace {

TEST(ProfilKuerzel, WorkedExampleAndTheSameTagForTheSameProfile) {
  EXPECT_EQ(_kuerzel_fuer("c:\\users\\demo"), "R4CY");
  EXPECT_EQ(_kuerzel_fuer(""), "");
  testing::EnvRestore env{{"USERPROFILE"}};
  ::setenv("USERPROFILE", "C:\\Users\\Demo\\", 1);
  EXPECT_EQ(_profil_kuerzel(), "R4CY") << "case and a trailing separator do not count";
  ::setenv("USERPROFILE", "C:\\Users\\Anderer", 1);
  EXPECT_NE(_profil_kuerzel(), "R4CY");
  for (int i = 0; i < 200; ++i) {
    const std::string k = _kuerzel_fuer("c:\\users\\u" + std::to_string(i));
    ASSERT_EQ(k.size(), 4u);
    EXPECT_EQ(k.find_first_of("ILOU"), std::string::npos) << k;
  }
}

TEST(GeraeteName, ComputerNameCutToItsLimits) {
  const std::string lang(70, 'x');
  const struct {
    std::string rechner, kuerzel, erwartet;
  } faelle[] = {
      {"DESKTOP-ABC123", "7K2Q", "DESKTOP-ABC123 (Profil 7K2Q)"},
      {lang, "7K2Q", std::string(47, 'x') + " (Profil 7K2Q)"},
      {lang, "", std::string(64, 'x')},
      {std::string(61, 'y'), "", std::string(61, 'y')},
      {"  \t", "7K2Q", "Profil 7K2Q"},
      {"", "", ""},
      {" PC ", "", "PC"},
      {std::string(50, 'x') + "ÄÖÜ", "", std::string(50, 'x') + "ÄÖÜ"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.rechner);
    const std::string name = _anzeigename_aus(f.rechner, f.kuerzel);
    EXPECT_EQ(name, f.erwartet);
    EXPECT_LE(text::utf8_length(name), 64u);
  }
  EXPECT_EQ(text::utf8_length(_anzeigename_aus(lang, "7K2Q")), 61u);
  // Characters, not bytes, are counted.
  std::string umlaute;
  for (int i = 0; i < 70; ++i) umlaute += "ä";
  EXPECT_EQ(_anzeigename_aus(umlaute, "").size(), 128u);
}

}  // namespace
}  // namespace quorvel::account::geraete_schutz
