#include "discord/bot/ampel.h"

#include <gtest/gtest.h>

#include "models/hardware.h"
#include "platform/disk_space.h"

namespace quorvel::discord_bot::ampel {
namespace {

const Gpu KEINE{};
Gpu karte(double vram, bool vulkan = true, std::string engine = "vulkan") {
  return Gpu{"Radeon RX", vram, "amd", std::move(engine), vulkan};
}
constexpr std::int64_t VIEL = 100000;

struct Fall {
  const char* name;
  Messung m;
  Gpu g;
  const char* stufe;
  const char* satz_anfang;
};

class Ampel : public ::testing::TestWithParam<Fall> {};

TEST_P(Ampel, StufeUndSatz) {
  auto e = bewerten(GetParam().m, 0, GetParam().g);
  EXPECT_EQ(e.stufe, GetParam().stufe);
  EXPECT_TRUE(e.satz.starts_with(GetParam().satz_anfang)) << e.satz;
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, Ampel,
    ::testing::Values(Fall{"gut", {15.6, 6, VIEL}, karte(6.0), "gut", "Antworten in ein"},
                      Fall{"ohne_karte", {16, 6, VIEL}, KEINE, "langsam", "Antworten dauern"},
                      Fall{"ram_7_6", {7.6, 6, VIEL}, karte(8), "langsam", "Antworten dauern"},
                      Fall{"ram_7_4", {7.4, 6, VIEL}, karte(8), "zu_schwach", "Dein PC ist dafür zu schwach"},
                      Fall{"ram_unbekannt", {0, 6, VIEL}, karte(8), "langsam", "Antworten dauern"},
                      Fall{"drei_kerne", {16, 3, VIEL}, karte(8), "zu_schwach", "Dein PC"},
                      Fall{"fuenf_kerne", {16, 5, VIEL}, karte(8), "langsam", "Antworten dauern"},
                      Fall{"nur_platz", {16, 6, 400}, karte(8), "zu_schwach", "Auf deinem Laufwerk"},
                      Fall{"platz_und_kerne", {16, 3, 400}, karte(8), "zu_schwach", "Dein PC"},
                      // Unmeasured space is no verdict, and never "too weak".
                      Fall{"platz_unbekannt", {16, 6, std::nullopt}, karte(8), "unbekannt", "Der freie Speicherplatz"},
                      Fall{"platz_unbekannt_schwach", {16, 3, std::nullopt}, karte(8), "zu_schwach", "Dein PC"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AmpelPunkte, Grafikkarte) {
  struct G {
    Gpu g;
    const char* kurz;
    double anteil;
    bool ok;
  };
  for (const auto& f : {G{KEINE, "keine", 0.0, false}, G{karte(8, true, "cpu"), "keine", 0.0, false},
                        G{karte(8, false, "cuda"), "Treiber zu alt", 0.0, false},
                        G{karte(-1.0), "nicht messbar", 0.0, false}, G{karte(6.0), "6 GB", 1.0, true},
                        G{karte(5.5), "5,5 GB", 0.917, false}, G{karte(0.0), "0 GB", 0.0, false}}) {
    auto p = bewerten({16, 6, VIEL}, 0, f.g).punkte[0];
    EXPECT_EQ(p.kurz, f.kurz) << f.g.engine << f.g.vram_gb;
    EXPECT_DOUBLE_EQ(p.anteil, f.anteil) << f.kurz;
    EXPECT_EQ(p.ok, f.ok) << f.kurz;
  }
  auto cpu_karte = bewerten({16, 6, VIEL}, 0, karte(8, true, "cpu"));
  EXPECT_EQ(cpu_karte.punkte[0].wert, "Keine passende Grafikkarte gefunden");
  EXPECT_EQ(cpu_karte.punkte[0].name, "");
  EXPECT_EQ(cpu_karte.gpu, "Radeon RX");
  EXPECT_EQ(bewerten({16, 6, VIEL}, 0, KEINE).gpu, "Keine Grafikkarte erkannt");
}

TEST(AmpelPunkte, SpeicherUndPlatz) {
  auto e = bewerten({0, 6, 400}, 0, KEINE);
  EXPECT_EQ(e.punkte[1].kurz, "nicht messbar");
  EXPECT_EQ(e.punkte[1].hinweis, "Das ist zu wenig. Windows muss dann ständig auslagern und der Bot bricht schnell ab.");
  EXPECT_EQ(e.punkte[3].soll_kurz, "0,5 GB");
  EXPECT_FALSE(e.punkte[3].ok);
  EXPECT_EQ(e.punkte[3].hinweis,
            "Es fehlen noch etwa 0,1 GB. Schaffe Platz auf dem Laufwerk, auf dem Quorvel liegt, und prüfe dann erneut.");
  EXPECT_EQ(bewerten({16, 6, std::nullopt}, 0, KEINE).punkte[3].kurz, "nicht messbar");
}

TEST(AmpelHilfen, GbUndAnteil) {
  EXPECT_EQ(gb(6.0), "6");
  EXPECT_EQ(gb(5.97), "6");
  EXPECT_EQ(gb(5.5), "5,5");
  EXPECT_EQ(gb(15.94), "15,9");
  EXPECT_EQ(gb(0.49), "0,5");
  EXPECT_EQ(anteil(5, 0), 0.0);
  EXPECT_EQ(anteil(50, 10), 1.0);
  EXPECT_EQ(anteil(5.5, 6.0), 0.917);
}

TEST(AmpelHilfen, GrafikspeicherFuerDieStufe) {
  EXPECT_EQ(grafikspeicher_gb(KEINE), 0.0);
  EXPECT_EQ(grafikspeicher_gb(karte(8, false, "cuda")), 0.0);
  EXPECT_EQ(grafikspeicher_gb(karte(-1.0)), -1.0);
  EXPECT_EQ(grafikspeicher_gb(karte(12.0, true, "cuda")), 12.0);
}

TEST(AmpelHilfen, UnbekannterGrafikspeicherBleibtUnbekannt) {
  hardware::set_detect_gpu([] { return hardware::GpuInfo{"none", "", 0.0, "cpu", "", true}; });
  EXPECT_EQ(gpu().vram_gb, 0.0);
  EXPECT_EQ(gpu().vendor, "none");
  hardware::set_detect_gpu([] { return hardware::GpuInfo{"amd", "RX", hardware::VRAM_UNBEKANNT, "vulkan", "", true}; });
  EXPECT_EQ(gpu().vram_gb, -1.0);
  hardware::set_detect_gpu({});
}

TEST(AmpelHilfen, FehlgeschlagenePlatzabfrageIstUnbekannt) {
  platform::set_statvfs([](const char*, struct statvfs*) {
    errno = EIO;
    return -1;
  });
  EXPECT_EQ(platz_frei_mb("/tmp"), std::nullopt);
  platform::set_statvfs({});
  EXPECT_TRUE(platz_frei_mb("/gibt/es/nicht/x").has_value());
}

}  // namespace
}  // namespace quorvel::discord_bot::ampel
