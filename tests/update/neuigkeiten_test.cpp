#include "update/neuigkeiten.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvel::neuigkeiten {
namespace {

using Json = nlohmann::ordered_json;

TEST(NeuigkeitenVersion, NumbersCompareFromTheLeftAndAnythingElseIsTheOldest) {
  using V = std::vector<long long>;
  EXPECT_EQ(_v("1.0.64"), (V{1, 0, 64}));
  EXPECT_EQ(_v(" 1 . 0 . 5 "), (V{1, 0, 5}));
  for (const char* unsinn : {"", "1.0.64-beta", "1..2", "v1.0", "1.0."}) EXPECT_EQ(_v(unsinn), V{0}) << unsinn;
  EXPECT_LT(_v("1.0"), _v("1.0.0"));
  EXPECT_LT(_v("1.0.9"), _v("1.0.10"));
}

// One start each: what the remembered value was, what ran before, and
// whether the window is due afterwards.
TEST(NeuigkeitenStart, DueAfterEveryUpdateAndNeverOnANewInstallation) {
  struct Fall {
    const char* name;
    Json gesehen;
    std::string version, letzte_vorher, grund;
    bool faellig;
    std::string gesehen_danach;
  };
  const Fall faelle[] = {
      {"empty profile", "", "1.0.68", "", "neuinstallation", false, "1.0.68"},
      {"older version ran before the value existed", "", "1.0.68", "1.0.60", "", true, "1.0.60"},
      {"installer over an older version", nullptr, "1.0.68", " 1.0.60 ", "neuinstallation", true, "1.0.60"},
      {"same version ran before", "", "1.0.68", "1.0.68", "", false, "1.0.68"},
      {"a newer version ran before", "", "1.0.68", "1.0.70", "", false, "1.0.68"},
      {"seen an older one", "1.0.66", "1.0.68", "1.0.66", "", true, "1.0.66"},
      {"seen this one", " 1.0.68 ", "1.0.68", "1.0.68", "", false, " 1.0.68 "},
      {"seen a newer one", "1.0.70", "1.0.68", "1.0.70", "", false, "1.0.70"},
      {"no version", "", " ", "1.0.60", "", false, ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    config::Config cfg(Json{{K_GESEHEN, f.gesehen}});
    EXPECT_EQ(beim_start(cfg, f.version, f.letzte_vorher, f.grund), f.faellig);
    const Json danach = f.gesehen_danach.empty() && f.gesehen.is_null() ? Json() : Json(f.gesehen_danach);
    EXPECT_EQ(cfg.get(K_GESEHEN, ""), danach);
  }
}

}  // namespace
}  // namespace quorvel::neuigkeiten
