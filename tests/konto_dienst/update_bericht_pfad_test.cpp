#include <gtest/gtest.h>

#include "dienst_fixture.h"

namespace quorvel::konto::testing {
namespace {

using nlohmann::json;

class UpdateBerichtPfad : public DienstTest {};

TEST_F(UpdateBerichtPfad, OnlySignedInInstallationsReportAndOnlyWellFormedReportsCount) {
  const json gut{{"ergebnis", "installiert"}, {"von", "1.0.64"}, {"nach", "1.0.65"}, {"code", ""}, {"richtlinie", "r-1"}};
  EXPECT_EQ(post("/update/bericht", gut).status, 401) << "no anonymous place to write to";
  const std::string zugang = anmelden("bericht@example.com")["access"];
  auto r = post("/update/bericht", gut, zugang);
  EXPECT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(r.body, (json{{"ok", true}}));

  struct Fall {
    const char* name;
    json aenderung;
  };
  const Fall faelle[] = {
      {"unknown result", {{"ergebnis", "gewonnen"}}},
      {"version with a suffix", {{"von", "1.0.64-beta"}}},
      {"two-part version", {{"nach", "1.0"}}},
      {"code with a slash", {{"code", "C:/pfad"}}},
      {"long policy id", {{"richtlinie", std::string(41, 'a')}}},
      {"result no text", {{"ergebnis", 5}}},
  };
  for (const auto& f : faelle) {
    json body = gut;
    body.update(f.aenderung);
    EXPECT_EQ(post("/update/bericht", body, zugang).status, 400) << f.name;
  }
}

TEST_F(UpdateBerichtPfad, TheServiceThrottlesAnInstallationThatReportsTooOften) {
  const std::string zugang = anmelden("viel@example.com")["access"];
  const json gut{{"ergebnis", "geladen"}, {"von", "1.0.64"}, {"nach", "1.0.65"}};
  int angenommen = 0;
  for (int i = 0; i < 205; ++i) angenommen += post("/update/bericht", gut, zugang).status == 200;
  EXPECT_EQ(angenommen, 200);
  EXPECT_EQ(post("/update/bericht", gut, zugang).status, 429);
}

}  // namespace
}  // namespace quorvel::konto::testing
