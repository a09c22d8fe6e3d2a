#include "notes/verbrauch/titel_stand.h"

#include <gtest/gtest.h>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

const TitelModell PAAR{"http://127.0.0.1:11434", "qwen2.5:3b"};

TEST(TitelKiStand, CountsOnlyWhenSetAndUsedWithinTheWindow) {
  double jetzt = 1000.0;
  TitelKiStand t([&] { return jetzt; });
  EXPECT_FALSE(t.jetzt_zaehlen());
  t.einstellen(PAAR);
  EXPECT_FALSE(t.jetzt_zaehlen());
  t.genutzt();
  EXPECT_EQ(t.jetzt_zaehlen(), PAAR);
  jetzt = 1300.0;
  EXPECT_EQ(t.jetzt_zaehlen(), PAAR) << "exactly 300 s still counts";
  jetzt = 1300.5;
  EXPECT_FALSE(t.jetzt_zaehlen());
  t.genutzt();
  t.einstellen(std::nullopt);
  EXPECT_FALSE(t.jetzt_zaehlen()) << "switched off at once";
}

TEST(TitelKiStand, AUseBeforeTheModelWasSetStillCounts) {
  double jetzt = 0.0;
  TitelKiStand t([&] { return jetzt; });
  t.genutzt();
  jetzt = 100.0;
  t.einstellen(PAAR);
  jetzt = 300.0;
  EXPECT_EQ(t.jetzt_zaehlen(), PAAR);
  jetzt = 300.1;
  EXPECT_FALSE(t.jetzt_zaehlen());
}

TEST(GleichesModell, Table) {
  const struct {
    std::string a, b;
    bool gleich;
  } faelle[] = {
      {"Llama3.2", "llama3.2:latest", true},
      {"  qwen2.5:3b \t", "QWEN2.5:3B", true},
      {"\xC2\xA0gemma3:LATEST\xC2\xA0", "gemma3", true},
      {"", ":latest", true},
      {"qwen2.5:3b", "qwen2.5", false},
      {"", "x", false},
      {"library/qwen2.5", "qwen2.5", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(gleiches_modell(f.a, f.b), f.gleich) << f.a << " / " << f.b;
}

}  // namespace
}  // namespace quorvel::sprachnotizen::verbrauch
