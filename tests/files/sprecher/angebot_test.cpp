#include "files/sprecher/angebot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "scoped_env.h"

namespace quorvel::sprecher::angebot {
namespace {

TEST(SprecherAngebot, OnlyTheFiveWordsSwitchItOn) {
  const quorvel::testing::EnvRestore zurueck({std::string(UMGEBUNG)});
  const std::string name(UMGEBUNG);
  ::unsetenv(name.c_str());
  EXPECT_FALSE(stimmen_trennen_angeboten());
  struct Fall {
    const char* wert;
    bool an;
  } faelle[] = {{"1", true},     {"JA", true},  {"True", true}, {"an", true},    {"  yes \t", true},
                {"on", false},   {"y", false},  {"2", false},   {"nein", false}, {"0", false},
                {"", false},     {"  ", false}, {"aus", false}, {"no", false},   {"ja ja", false}};
  for (const auto& f : faelle) {
    ::setenv(name.c_str(), f.wert, 1);
    EXPECT_EQ(stimmen_trennen_angeboten(), f.an) << '"' << f.wert << '"';
  }
}

}  // namespace
}  // namespace quorvel::sprecher::angebot
