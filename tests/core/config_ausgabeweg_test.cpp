#include "core/config_ausgabeweg.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvel::config {
namespace {

using J = nlohmann::ordered_json;

TEST(Ausgabeweg, NormalisiertWerte) {
  EXPECT_EQ(normalisiere_ausgabeweg(" Tippen "), "tippen");
  EXPECT_EQ(normalisiere_ausgabeweg("\tFLIESSEND\n"), "fliessend");
  for (const J& ungueltig : {J(nullptr), J(0), J(false), J("xyz"), J(""), J::array(), J(1)}) {
    EXPECT_EQ(normalisiere_ausgabeweg(ungueltig), std::nullopt) << ungueltig;
  }
}

TEST(Ausgabeweg, SpiegelGibtImmerEineGueltigeZeile) {
  EXPECT_EQ(weg_spiegel("xyz"), (J{{"ausgabeweg", "einfuegen"}, {"inject_method", "paste"},
                                   {"stream_inject", "off"}}));
  EXPECT_EQ(weg_spiegel("tippen"),
            (J{{"ausgabeweg", "tippen"}, {"inject_method", "type"}, {"stream_inject", "off"}}));
  EXPECT_EQ(weg_spiegel(" Fliessend"),
            (J{{"ausgabeweg", "fliessend"}, {"inject_method", "paste"}, {"stream_inject", "on"}}));
}

TEST(Ausgabeweg, PaarRegeln) {
  struct Fall {
    J methode, strom;
    const char* live;
    const char* altstand;
    bool waehlbar;
  };
  const Fall faelle[] = {
      {"type", "on", "tippen", "tippen", false},
      {"paste", "auto", "fliessend", "einfuegen", false},
      {nullptr, nullptr, "einfuegen", "einfuegen", false},
      {"SendInput", "off", "tippen", "tippen", false},
      {"paste", "on", "fliessend", "einfuegen", true},
      {"Paste", "off", "einfuegen", "einfuegen", false},
      {"type", "off", "tippen", "tippen", true},
      {"sendinput", nullptr, "tippen", "tippen", false},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(weg_aus_paar(f.methode, f.strom), f.live) << f.methode << f.strom;
    EXPECT_EQ(weg_aus_altstand(f.methode), f.altstand) << f.methode;
    EXPECT_EQ(paar_ist_waehlbar(f.methode, f.strom), f.waehlbar) << f.methode << f.strom;
  }
}

TEST(Ausgabeweg, VonQuelle) {
  EXPECT_EQ(ausgabeweg_von(J(42)), "einfuegen");
  EXPECT_EQ(ausgabeweg_von(J::array()), "einfuegen");
  EXPECT_EQ(ausgabeweg_von(J{{"ausgabeweg", "tippen"}, {"inject_method", "paste"},
                             {"stream_inject", "on"}}),
            "tippen");
  // Without the key the live rule reads the pair, not the migration rule.
  EXPECT_EQ(ausgabeweg_von(J{{"inject_method", "paste"}, {"stream_inject", "on"}}), "fliessend");
  EXPECT_EQ(ausgabeweg_von(J{{"ausgabeweg", "quer"}, {"inject_method", "type"}}), "tippen");
}

TEST(Ausgabeweg, PatchOhneWegSchluesselBleibtGleich) {
  J patch{{"beep", false}, {"cleanup", {{"enabled", true}}}};
  EXPECT_EQ(weg_patch(patch, J::object()), patch);
  EXPECT_EQ(weg_patch(nullptr, nullptr), J::object());
}

TEST(Ausgabeweg, PatchSchreibtImmerAlleDrei) {
  struct Fall {
    J patch, aktuell;
    const char* weg;
  };
  const Fall faelle[] = {
      // The current `inject_method` wins over the patch's half pair.
      {{{"stream_inject", "on"}}, {{"inject_method", "type"}}, "tippen"},
      {{{"stream_inject", "on"}}, {{"inject_method", "paste"}}, "fliessend"},
      {{{"ausgabeweg", "fliessend"}, {"inject_method", "type"}}, J::object(), "fliessend"},
      {{{"ausgabeweg", "xyz"}}, J::object(), "einfuegen"},
      // Current settings that are no object count as empty.
      {{{"stream_inject", "on"}}, J::array({1, 2}), "fliessend"},
      {{{"inject_method", "type"}}, "kein objekt", "tippen"},
  };
  for (const auto& f : faelle) {
    J erwartet = f.patch;
    erwartet.update(weg_spiegel(f.weg));
    EXPECT_EQ(weg_patch(f.patch, f.aktuell), erwartet) << f.patch << " " << f.aktuell;
  }
}

TEST(Ausgabeweg, PatchLaesstDasOriginalUnveraendert) {
  const J patch{{"stream_inject", "on"}};
  J kopie = weg_patch(patch, nullptr);
  EXPECT_EQ(patch, (J{{"stream_inject", "on"}}));
  EXPECT_EQ(kopie.size(), 3u);
}

}  // namespace
}  // namespace quorvel::config
