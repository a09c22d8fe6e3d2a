#include <gtest/gtest.h>

#include <stdexcept>

#include "app/verdrahtung/nachbarn.h"
#include "start_fixture.h"

namespace quorvel::start::testing_ctl {
namespace {

// An engine that is not loaded and fails its load with `fehler`.
class LadeFehler final : public recogniser::Recogniser {
 public:
  std::string kind() const override { return "LadeFehler"; }
  bool loaded() const override { return false; }
  void ensure_loaded() override { throw std::logic_error("geheimer Modellpfad"); }
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf&) override {
    return {"", std::nullopt};
  }
  void stop() override {}
};

using StartModell = StartFixture;

// A failed load leaves its sentence: the next press that finds no usable
// model is refused with exactly it, and the model is ordered again.
TEST_F(StartModell, AFailedBackgroundLoadNamesItselfAtTheNextRefusal) {
  ::quorvel::testing::katalog_laden();
  b.verwaltung.build_engine = [](const config::Quelle&) { return std::make_unique<LadeFehler>(); };
  bauen_mit(std::make_unique<config::Config>());
  c->_safe_ensure_loaded();
  const std::string satz = c->window()->backend()->error_banner().toStdString();
  EXPECT_TRUE(c->banner_dauerhaft());
  EXPECT_NE(satz.find("Fehler "), std::string::npos) << satz;
  EXPECT_EQ(satz.find("geheimer"), std::string::npos) << "an internal error text never reaches the user";
  EXPECT_FALSE(c->infer_lock().locked()) << "the recognition lock is given back";
  const auto vorher = zahl("preload");
  c->_start_recording();
  EXPECT_EQ(c->recorder(), nullptr);
  ASSERT_EQ(fehler.size(), 1u);
  EXPECT_EQ(fehler[0], satz);
  vor(1);
  EXPECT_EQ(zahl("preload"), vorher + 1);
}

TEST_F(StartModell, MissingParakeetFilesAtLoadTimeAreSaidPlainly) {
  b.verwaltung.build_engine = [](const config::Quelle&) { return std::make_unique<LadeFehler>(); };
  auto cfg = std::make_unique<config::Config>();
  cfg->set("backend", "parakeet");
  bauen_mit(std::move(cfg));
  EXPECT_FALSE(c->_modell_bereit()) << "an engine without a model folder is not ready";
  c->_safe_ensure_loaded();
  EXPECT_EQ(c->window()->backend()->error_banner().toStdString(), verdrahtung::nachbarn::alle().oberflaeche.t("main.err.parakeet_fehlt", {}));
  EXPECT_NE(log().find("ensure_loaded: Parakeet unvollstaendig: "), std::string::npos) << log();
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
