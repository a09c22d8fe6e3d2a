#include "files/abschrift/dienst.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::abschrift::dienst {
namespace {

TEST(Dienst, AFreshServiceHasItsSafeDefaults) {
  const Dienst d;
  const auto [ok, grund] = d.pruefe_bereit();
  EXPECT_FALSE(ok);
  EXPECT_EQ(grund.k(), "abschrift.m.nichtBereit");
  EXPECT_EQ(d.schaetzung_s(100.0), 67.0);
  EXPECT_FALSE(d.pruefe_modell(60.0, 1000, true));
  EXPECT_NO_THROW(d.melde_fertig("k"));
  EXPECT_THROW(d.sitzungen_ordner(), std::runtime_error);
  EXPECT_FALSE(d.anbieter()->grafikkarte());
  EXPECT_FALSE(d.anbieter()->nachbearbeite());
}

TEST(Dienst, ReadinessNeedsPathAndBaseAndASaneAnswer) {
  Dienst d;
  int gefragt = 0;
  d.aendere([&](Anbieter& a) {
    a.weg = [] { return lauf::Weg{}; };
    a.bereit = [&]() -> std::pair<bool, T> {
      ++gefragt;
      return {true, T()};
    };
  });
  EXPECT_FALSE(d.pruefe_bereit().first);
  EXPECT_EQ(gefragt, 0);
  d.aendere([](Anbieter& a) { a.basis = [] { return std::filesystem::path("/basis"); }; });
  EXPECT_TRUE(d.pruefe_bereit().first);
  EXPECT_EQ(gefragt, 1);
  EXPECT_EQ(d.sitzungen_ordner(), "/basis");

  d.aendere([](Anbieter& a) { a.bereit = nullptr; });
  EXPECT_EQ(d.pruefe_bereit(), (std::pair<bool, T>{true, T()}));
  d.aendere([](Anbieter& a) {
    a.bereit = []() -> std::pair<bool, T> { return {false, T("k.x", "Erst anmelden.")}; };
  });
  EXPECT_EQ(d.pruefe_bereit().second, "Erst anmelden.");
  d.aendere([](Anbieter& a) { a.bereit = []() -> std::pair<bool, T> { throw std::runtime_error("weg"); }; });
  EXPECT_EQ(d.pruefe_bereit(), (std::pair<bool, T>{false, NICHT_BEREIT()}));
}

TEST(Dienst, TheEstimateUsesTheFactorNeverBelowZero) {
  struct Fall {
    std::optional<double> dauer;
    std::function<std::optional<double>()> faktor;
    std::optional<double> erwartet;
  };
  const std::vector<Fall> faelle = {
      {std::nullopt, {}, std::nullopt},
      {0.0, {}, std::nullopt},
      {-5.0, {}, std::nullopt},
      {90.0, [] { return 0.25; }, 22.5},
      {90.0, [] { return -1.0; }, 0.0},
      {100.0, []() -> std::optional<double> { throw std::runtime_error("x"); }, 67.0},
      {100.0, [] { return std::nullopt; }, 67.0},
  };
  for (const auto& f : faelle) {
    Dienst d;
    d.aendere([&](Anbieter& a) { a.faktor = f.faktor; });
    EXPECT_EQ(d.schaetzung_s(f.dauer), f.erwartet) << (f.dauer ? *f.dauer : -99);
  }
}

TEST(Dienst, TheModelCheckSendsOnlyWhatIsKnownAndTakesOnlyAMapping) {
  Dienst d;
  Json gesendet;
  Json antwort = Json::object({{"ok", true}});
  d.aendere([&](Anbieter& a) {
    a.modell_pruefung = [&](const Json& info) {
      gesendet = info;
      return antwort;
    };
  });
  EXPECT_EQ(d.pruefe_modell(), antwort);
  EXPECT_EQ(gesendet, Json::parse(R"({"hat_video": false})"));
  d.pruefe_modell(12.5, std::nullopt, true);
  EXPECT_EQ(gesendet.dump(), R"({"dauer_s":12.5,"hat_video":true})");
  antwort = Json::array({1});
  EXPECT_FALSE(d.pruefe_modell());
  antwort = "ja";
  EXPECT_FALSE(d.pruefe_modell());
  d.aendere([](Anbieter& a) { a.modell_pruefung = [](const Json&) -> Json { throw std::runtime_error("x"); }; });
  EXPECT_FALSE(d.pruefe_modell());
  d.aendere([](Anbieter& a) { a.fertig = [](const std::string&) { throw std::runtime_error("x"); }; });
  EXPECT_NO_THROW(d.melde_fertig("k"));
}

}  // namespace
}  // namespace quorvel::abschrift::dienst
