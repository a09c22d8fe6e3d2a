#include "sessions/sitzung_erkennung/tempo.h"

#include <gtest/gtest.h>

#include <fstream>

#include "aufnahme_helfer.h"
#include "core/atomic_file.h"
#include "core/json_text.h"

namespace quorvel::sitzung_erkennung {
namespace {

Json lies(const std::filesystem::path& p) {
  std::ifstream in(p);
  return json_text::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

TEST(ErkennungTempo, StartFactorsAndStoredOnesPerKind) {
  testing::Ordner o;
  const auto p = o.pfad / TEMPO_DATEI;
  EXPECT_EQ(Tempo(p, true).faktor(), 0.06);
  EXPECT_EQ(Tempo(std::nullopt, false).faktor(), 0.67);
  std::ofstream(p) << R"({"gpu": {"faktor": 0.05}, "text": {"faktor": "0.2"}, "liste": {"faktor": [1]},
                         "zahl": 3, "null": {"faktor": 0}, "nan": {"faktor": "nan"}})";
  Tempo gpu(p, true);
  EXPECT_EQ(gpu.faktor(), 0.05);
  EXPECT_TRUE(gpu.gemessen());
  Tempo cpu(p, false);
  EXPECT_EQ(cpu.faktor(), 0.67);
  EXPECT_FALSE(cpu.gemessen());
  EXPECT_EQ(Tempo(p, false, "text").faktor(), 0.2);
  for (const char* k : {"liste", "zahl", "null", "nan"}) EXPECT_EQ(Tempo(p, true, k).faktor(), 0.06) << k;
  std::ofstream(p) << "\xEF\xBB\xBF{\"gpu\": {\"faktor\": 0.05}}";
  EXPECT_EQ(Tempo(p, true).faktor(), 0.06);
}

TEST(ErkennungTempo, LearnsAQuarterAtATimeAndKeepsOtherKinds) {
  testing::Ordner o;
  const auto p = o.pfad / TEMPO_DATEI;
  std::ofstream(p) << R"({"modell-x": {"faktor": 1.0}, "cpu": {"faktor": 0, "alt": true}})";
  Tempo t(p);
  t.merke(0.0, 30.0);
  t.merke(12.0, 0.0);
  EXPECT_EQ(t.faktor(), 0.67);
  EXPECT_EQ(lies(p)["cpu"].dump(), R"({"faktor":0,"alt":true})");  // nothing written
  t.merke(12.0, 30.0);
  EXPECT_DOUBLE_EQ(t.faktor(), 0.4);
  t.merke(6.0, 30.0);
  EXPECT_NEAR(t.faktor(), 0.35, 1e-12);
  const Json j = lies(p);
  EXPECT_EQ(j["cpu"].dump(), R"({"faktor":0.35})");
  EXPECT_EQ(j["modell-x"].dump(), R"({"faktor":1.0})");
  Tempo drittel(o.pfad / "d.json");
  drittel.merke(1.0, 3.0);
  EXPECT_EQ(lies(o.pfad / "d.json")["cpu"]["faktor"].get<double>(), 0.33333);
}

TEST(ErkennungTempo, AFailedWriteKeepsTheFactorInMemory) {
  testing::Ordner o;
  Tempo t(o.pfad / TEMPO_DATEI);
  atomic_file::set_fault_injector([](atomic_file::Step s, const std::filesystem::path&) {
    return s == atomic_file::Step::Create ? std::make_error_code(std::errc::permission_denied) : std::error_code();
  });
  t.merke(3.0, 30.0);
  atomic_file::set_fault_injector({});
  EXPECT_DOUBLE_EQ(t.faktor(), 0.1);
  EXPECT_FALSE(std::filesystem::exists(o.pfad / TEMPO_DATEI));
}

TEST(ErkennungTempo, Estimate) {
  EXPECT_DOUBLE_EQ(schaetze_s(600.0, 0.06), 36.0);
  EXPECT_EQ(schaetze_s(-1, 0.06), 0.0);
  EXPECT_EQ(schaetze_s(600, -0.5), 0.0);
}

}  // namespace
}  // namespace quorvel::sitzung_erkennung
