#include <gtest/gtest.h>

#include "app/verdrahtung/nachbarn.h"
#include "app/start/update_rueckgabe.h"
#include "meldungen_fixture.h"

namespace quorvel::start {
namespace {

using MeldungenRueckgabe = testing_meld::MeldungenFixture;

// The update picture's hand-back never reaches the start as a failure.
TEST_F(MeldungenRueckgabe, TheUpdatePictureHandBackFailsIntoAnOrdinaryStart) {
  auto& update = verdrahtung::nachbarn::alle().update;
  EXPECT_EQ(update_anzeige_lesen(), std::nullopt) << "no starter of this build leaves a picture";
  update.rueckgabe_anzeige = [] { return std::optional<std::uintptr_t>(42); };
  EXPECT_EQ(update_anzeige_lesen(), std::optional<std::uintptr_t>(42));
  update.rueckgabe_anzeige = []() -> std::optional<std::uintptr_t> { throw std::runtime_error("kaputt"); };
  EXPECT_EQ(update_anzeige_lesen(), std::nullopt);

  starten();
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> aufrufe;
  app_update::AppUpdate* auftrag = nullptr;
  update.rueckgabe = [&](QObject&, std::uintptr_t hwnd, std::uintptr_t anzeige, app_update::AppUpdate* job) {
    aufrufe.emplace_back(hwnd, anzeige);
    auftrag = job;
    throw std::runtime_error("kaputt");
    return false;
  };
  EXPECT_NO_THROW(update_rueckgabe(*c, *c->window(), 7, 42));
  EXPECT_EQ(aufrufe, (std::vector<std::pair<std::uintptr_t, std::uintptr_t>>{{7, 42}}));
  EXPECT_EQ(auftrag, c->app_update()) << "the picture's progress follows the update job";
  EXPECT_NE(log().find("] update_rueckgabe: "), std::string::npos);
  verdrahtung::nachbarn::zuruecksetzen();
}

}  // namespace
}  // namespace quorvel::start
