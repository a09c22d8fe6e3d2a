#include "watch/verbrauch.h"

#include <gtest/gtest.h>

namespace quorvel::verbrauch {
namespace {

TEST(Verbrauch, WhoComputesFollowsBackendAndBuild) {
  const struct {
    const char* backend;
    const char* variant;
    const char* geraet;
  } faelle[] = {
      {"whispercpp", "", "gpu"},       {"whispercpp", " CUDA ", "gpu"}, {"whispercpp", "vulkan", "gpu"},
      {"whispercpp", "cpu", "cpu"},    {"whispercpp", "metal", "cpu"},  {"faster_whisper", "", "cpu"},
      {"WhisperCpp", "cuda", "cpu"},   {"", "", "cpu"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.backend) + "/" + f.variant);
    EXPECT_EQ(geraet_von(f.backend, f.variant), f.geraet);
  }
}

TEST(Verbrauch, BookingWithoutACentreDoesNothingAndAFailingCentreNeverRaises) {
  diktat_fertig(DiktatFertig{});
  int gebucht = 0;
  setze_buchungshaken([&](const DiktatFertig&) {
    ++gebucht;
    throw std::runtime_error("voll");
  });
  EXPECT_NO_THROW(diktat_fertig(DiktatFertig{}));
  setze_buchungshaken({});
  diktat_fertig(DiktatFertig{});
  EXPECT_EQ(gebucht, 1);
}

}  // namespace
}  // namespace quorvel::verbrauch
