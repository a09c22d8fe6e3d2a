#include "dictation/injection/injector/zwischenablage_rueckweg.h"

#include <gtest/gtest.h>

#include <string>

#include "ablage_szene.h"

namespace quorvel::injector {
namespace {

using Art = RueckgabeMarke::Art;

std::string einmalig(const std::string& stamm) {
  static int zaehler = 0;
  return stamm + "-" + std::to_string(++zaehler);
}

TEST(RueckwegTest, EmptyTextsAreNeverRecordedNorOurs) {
  auto& r = _rueckweg();
  const std::string text = einmalig("eigen");
  r.merke_eigenen(text);
  r.merke_eigenen("");
  EXPECT_EQ(r.letzte, text);
  EXPECT_FALSE(r.ist_unser(""));
  EXPECT_TRUE(r.ist_unser(text));
  EXPECT_FALSE(r.ist_unser(text + " "));
  EXPECT_FALSE(r.ist_unser(text + "\n"));
}

TEST(RueckwegTest, EightPlacesAndARecordedTextKeepsItsPlace) {
  auto& r = _rueckweg();
  const std::string erster = einmalig("erster");
  r.merke_eigenen(erster);
  for (int i = 0; i < 7; ++i) r.merke_eigenen(einmalig("weiter"));
  r.merke_eigenen(erster);  // already there: not moved to the end
  EXPECT_TRUE(r.ist_unser(erster));
  EXPECT_EQ(r.eigene.size(), PLAETZE);
  r.merke_eigenen(einmalig("neunter"));
  EXPECT_FALSE(r.ist_unser(erster));
}

struct GateFall {
  const char* name;
  std::optional<Art> art;  // none: not inside a hand-back job
  bool gen_weiter;
  bool schnapp_gen_weiter;
  bool laeuft;
};

class RueckgabeVersuchTest : public ::testing::TestWithParam<GateFall> {};

TEST_P(RueckgabeVersuchTest, OnlyTheYoungestOrderOfItsKindWrites) {
  const GateFall fall = GetParam();
  auto& r = _rueckweg();
  std::optional<RestoreGeneration> marke;
  if (fall.art) marke.emplace(RueckgabeMarke{*fall.art, *fall.art == Art::text ? r.gen : r.schnapp_gen});
  {
    std::lock_guard guard(r.lock);
    if (fall.gen_weiter) ++r.gen;
    if (fall.schnapp_gen_weiter) ++r.schnapp_gen;
  }
  bool gelaufen = false;
  const auto ausgang = _rueckgabe_versuch([&] { return gelaufen = true; });
  EXPECT_EQ(gelaufen, fall.laeuft);
  EXPECT_EQ(ausgang.has_value(), fall.laeuft);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, RueckgabeVersuchTest,
    ::testing::Values(GateFall{"ausserhalb", std::nullopt, true, true, true},
                      GateFall{"text_aktuell", Art::text, false, true, true},
                      GateFall{"text_ueberholt", Art::text, true, false, false},
                      GateFall{"schnapp_aktuell", Art::schnapp, true, false, true},
                      GateFall{"schnapp_ueberholt", Art::schnapp, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RueckwegTest, TheMarkerIsTheThreadsOwnAndComesBack) {
  EXPECT_FALSE(RestoreGeneration::aktuell());
  {
    RestoreGeneration aussen({Art::text, 7});
    {
      RestoreGeneration innen({Art::schnapp, 9});
      std::thread([] { EXPECT_FALSE(RestoreGeneration::aktuell()); }).join();
      EXPECT_EQ(RestoreGeneration::aktuell()->generation, 9u);
    }
    EXPECT_EQ(RestoreGeneration::aktuell()->art, Art::text);
  }
  EXPECT_FALSE(RestoreGeneration::aktuell());
}

class SelbstBeschreibenTest : public testing::AblageSzene {};

TEST_F(SelbstBeschreibenTest, SupersedesOlderJobsAndKeepsWhatIsOwed) {
  auto& r = _rueckweg();
  const auto schnapp = std::make_shared<const zwischenablage::Schnappschuss>();
  std::uint64_t gen = 0, schnapp_gen = 0;
  {
    std::lock_guard guard(r.lock);
    r.original = "Nutzertext";
    r.schnapp = schnapp;
    gen = r.gen;
    schnapp_gen = r.schnapp_gen;
  }
  EXPECT_TRUE(_ablage_selbst_beschreiben("Diktat"));
  EXPECT_EQ(desk.clipboard_text(), "Diktat");
  std::lock_guard guard(r.lock);
  EXPECT_GT(r.gen, gen);
  EXPECT_GT(r.schnapp_gen, schnapp_gen);
  EXPECT_EQ(r.original, "Nutzertext");
  EXPECT_EQ(r.schnapp, schnapp);
  r.original.reset();
  r.schnapp.reset();
}

TEST_F(SelbstBeschreibenTest, AnAttemptedWriteIsOursEvenWhenItFailed) {
  desk.hold_clipboard(fremd);
  const std::string text = einmalig("vielleicht drin");
  EXPECT_FALSE(_ablage_selbst_beschreiben(text));
  EXPECT_TRUE(_rueckweg().ist_unser(text));
  desk.release_clipboard(fremd);
}

}  // namespace
}  // namespace quorvel::injector
