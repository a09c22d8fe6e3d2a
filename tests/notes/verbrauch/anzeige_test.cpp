#include "notes/verbrauch/anzeige.h"

#include <gtest/gtest.h>

#include "probe_bau.h"

#include <string>
#include <vector>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

using testbau::probe;

TEST(VerbrauchAnzeige, TrafficLightBoundsBelongToTheHigherLevel) {
  const std::optional<std::int64_t> ohne;
  const std::optional<std::int64_t> acht = 8589934592;
  const struct {
    int g;
    std::optional<double> wert;
    std::optional<std::int64_t> ram;
    int stufe;
  } faelle[] = {
      {CPU, 9.99, ohne, 0},       {CPU, 10.0, ohne, 1},       {CPU, 39.99, ohne, 1},      {CPU, 40.0, ohne, 2},
      {GPU, 29.9, ohne, 0},       {GPU, 30.0, ohne, 1},       {GPU, 70.0, ohne, 2},
      {RAM, 858993459, ohne, 0},  {RAM, 858993460, ohne, 1},  {RAM, 2576980377, ohne, 1},
      {RAM, 2576980378, ohne, 2}, {RAM, 858993460, 0, 1},     {RAM, 1288490189, acht, 2}, {RAM, 1288490189, ohne, 1},
      {RESERVIERT, 858993459, acht, 0}, {RESERVIERT, 858993460, acht, 1},
      {RESERVIERT, 2147483647, acht, 1}, {RESERVIERT, 2147483648, acht, 2},
      {VRAM, 2 * GB - 1, ohne, 0}, {VRAM, 6 * GB - 1, ohne, 1}, {VRAM, 6 * GB, ohne, 2},
  };
  for (const auto& f : faelle) EXPECT_EQ(stufe(f.g, f.wert, f.ram), f.stufe) << f.g << " " << *f.wert;
  for (int g : GROESSEN) EXPECT_EQ(stufe(g, std::nullopt, ohne), -1);
}

TEST(VerbrauchAnzeige, DisplayRecordsCarryNumberLevelAndDescription) {
  const struct {
    int g;
    std::optional<double> v;
    double zahl;
    int stufe;
    const char* beschreibung;
  } faelle[] = {
      {RAM, 1048576.0, 1.0, 0, "Arbeitsspeicher genutzt 0,00 GB, niedrig"},
      {CPU, 12.5, 12.5, 1, "Prozessor 12 %, mittel"},
      {CPU, 3.14159, 3.14159, 0, "Prozessor 3,1 %, niedrig"},
      {GPU, 71.5, 71.5, 2, "Grafik 72 %, hoch"},
      {GPU, std::nullopt, -1.0, -1, "Grafik nicht messbar"},
      {VRAM, std::nullopt, -1.0, -1, "Grafikspeicher nicht messbar"},
  };
  for (const auto& f : faelle) {
    const Anzeige a = intern::wert(f.g, "Etikett", f.v, std::nullopt, "Tipp");
    EXPECT_EQ(a.name, "Etikett");
    EXPECT_EQ(a.zahl, f.zahl) << f.beschreibung;
    EXPECT_EQ(a.stufe, f.stufe) << f.beschreibung;
    EXPECT_EQ(a.beschreibung, f.beschreibung);
    EXPECT_EQ(a.speicher, ist_speicher(f.g));
    EXPECT_EQ(a.ganz, f.g == GPU);
    EXPECT_EQ(a.tipp, "Tipp");
  }
}

TEST(VerbrauchAnzeige, StatusLineBeforeTheFirstSample) {
  const auto boxen = oben({});
  ASSERT_EQ(boxen.size(), 3u);
  EXPECT_EQ(boxen[0].name, "RAM");
  EXPECT_EQ(boxen[0].tipp, "Verbrauch wird gemessen");
  EXPECT_EQ(boxen[1].name, "CPU");
  EXPECT_EQ(boxen[1].tipp, "Prozessor, nur Quorvel (mit eigenem Spracherkenner). Klick zeigt Details.");
  EXPECT_EQ(boxen[2].tipp, "Grafik, nur Quorvel (Erkennung rechnet dort). Klick zeigt Details.");
  for (const auto& b : boxen) {
    EXPECT_EQ(b.zahl, -1.0);
    EXPECT_EQ(b.stufe, -1);
  }
  EXPECT_EQ(boxen[0].beschreibung, "Arbeitsspeicher genutzt nicht messbar");
}

TEST(VerbrauchAnzeige, StatusLineAveragesProcessorAndGraphicsOverTheLastThree) {
  std::vector<Probe> letzte{probe(1, 1, Werte{1.0, 1.0, 10.0, std::nullopt, std::nullopt}),
                            probe(2, 2, Werte{2.0, 2.0, 20.0, 50.0, std::nullopt}),
                            probe(3, 3, Werte{1234567890.0, 536870912.0, 60.0, std::nullopt, 7.0})};
  letzte[0].pc_cpu = 20.0;
  letzte[2].pc_cpu = 31.0;
  const auto boxen = oben(letzte);
  EXPECT_EQ(boxen[0].zahl, 1234567890.0 / MIB) << "RAM shows the newest sample";
  EXPECT_EQ(boxen[0].tipp,
            "Nur Quorvel (mit eigenem Spracherkenner): 1,15 GB Arbeitsspeicher genutzt, 0,50 GB reserviert. Klick zeigt "
            "Details.");
  EXPECT_EQ(boxen[1].zahl, 30.0);
  EXPECT_EQ(boxen[1].stufe, 1);
  EXPECT_EQ(boxen[1].tipp,
            "Prozessor, nur Quorvel (mit eigenem Spracherkenner). Ganzer PC: 26 %. Klick zeigt Details.");
  EXPECT_EQ(boxen[2].zahl, 50.0);

  letzte[1].gesamt.gpu.reset();
  const auto ohne = oben(letzte);
  EXPECT_EQ(ohne[2].zahl, -1.0);
  EXPECT_EQ(ohne[2].stufe, -1);
  EXPECT_EQ(ohne[2].beschreibung, "Grafik nicht messbar");

  const auto eine = oben({letzte[2]});
  EXPECT_EQ(eine[1].zahl, 60.0);
  EXPECT_EQ(eine[1].tipp, "Prozessor, nur Quorvel (mit eigenem Spracherkenner). Ganzer PC: 31 %. Klick zeigt Details.");
}

TEST(VerbrauchAnzeige, TilesShowTheNewestSampleUnchanged) {
  Probe p = probe(1, 1, Werte{1048576.0, 1.5 * GB, 40.0, std::nullopt, 3.0 * GB});
  p.ram_gesamt = 8589934592;
  const auto kacheln_ = kacheln(&p);
  ASSERT_EQ(kacheln_.size(), 5u);
  const char* namen[] = {"RAM genutzt", "RAM reserviert", "Prozessor", "Grafik", "Grafikspeicher"};
  for (int g : GROESSEN) {
    EXPECT_EQ(kacheln_[g].name, namen[g]);
    EXPECT_EQ(kacheln_[g].tipp, "");
  }
  EXPECT_EQ(kacheln_[RAM].zahl, 1.0);
  EXPECT_EQ(kacheln_[RESERVIERT].stufe, 1) << "against the PC's 8 GB";
  EXPECT_EQ(kacheln_[CPU].stufe, 2);
  EXPECT_EQ(kacheln_[GPU].zahl, -1.0);
  EXPECT_EQ(kacheln_[VRAM].beschreibung, "Grafikspeicher 3,00 GB, mittel");
  for (const auto& k : kacheln(nullptr)) EXPECT_EQ(k.stufe, -1);
}

TEST(VerbrauchAnzeige, SharesAreMeasuredAgainstTheTotalEachOnItsOwn) {
  Probe p = probe(1, 1, Werte{100.0, 0.0, 10.0, 20.0, std::nullopt});
  p.teile[APP] = Werte{60.0, 0.0, 4.0, 5.0, std::nullopt};
  p.teile[WECKWORT] = Werte{150.0, 0.0, -1.0, std::nullopt, std::nullopt};
  p.teile[GROSSES] = Werte{-5.0, 0.0, 6.0, 15.0, std::nullopt};
  p.teile[TITEL] = Werte{30.0, 0.0, 2.0, 10.0, std::nullopt};
  p.aktiv = {true, true, false, true};
  const auto ram = teile(&p, RAM);
  EXPECT_DOUBLE_EQ(ram[APP].anteil, 0.6);
  EXPECT_EQ(ram[WECKWORT].anteil, 1.0);
  EXPECT_EQ(ram[GROSSES].anteil, 0.0);
  EXPECT_EQ(ram[TITEL].wert, "0,00 GB");
  const auto cpu = teile(&p, CPU);
  EXPECT_EQ(cpu[TITEL].wert, "nicht gezählt");
  EXPECT_DOUBLE_EQ(cpu[TITEL].anteil, 0.2) << "the share counts even where the value is not shown";
  EXPECT_EQ(cpu[APP].wert, "4,0 %");
  EXPECT_EQ(teile(&p, GPU)[WECKWORT].wert, "-");
  EXPECT_EQ(teile(&p, GPU)[TITEL].wert, "nicht gezählt");
  for (const auto& z : teile(&p, RESERVIERT)) EXPECT_EQ(z.anteil, 0.0) << "a total of 0 shares nothing";
}

TEST(VerbrauchAnzeige, ShareRowsNameThePartsAndWhyTheyRest) {
  Probe p = probe(1, 1, Werte{});
  p.aktiv = {true, false, false, false};
  const auto zeilen = [&](const Probe* q, TeileWahl w) {
    std::vector<std::string> t;
    for (const auto& z : teile(q, RAM, w)) t.push_back(z.name + "|" + z.hinweis);
    return t;
  };
  EXPECT_EQ(zeilen(nullptr, {}), (std::vector<std::string>{
                                     "Quorvel selbst|Oberfläche, Mikrofon, Sprachtor (ganze App)",
                                     "Weckwort-Erkennung|Kleines Modell, hört auf „Hey Quorvel“",
                                     "Großes Modell|Schreibt die Notiz",
                                     "Titel-KI|Speicher des Modells in Ollama, ggf. mit Quorvel geteilt",
                                 }));
  EXPECT_EQ(zeilen(&p, {}), (std::vector<std::string>{
                                "Quorvel selbst|Oberfläche, Mikrofon, Sprachtor (ganze App)",
                                "Weckwort-Erkennung|Aus",
                                "Großes Modell|Ruht, lädt beim Diktieren",
                                "Titel-KI|Nicht geladen",
                            }));
  EXPECT_EQ(zeilen(&p, {.titel_lokal = false, .erkennung_groq = true}),
            (std::vector<std::string>{
                "Quorvel selbst|Oberfläche, Mikrofon, Sprachtor (ganze App)",
                "Weckwort-Erkennung|Aus",
                "Großes Modell|Groq schreibt, nicht auf diesem PC",
                "Titel-KI|Läuft bei Groq, nicht auf diesem PC",
            }));
  for (const auto& z : teile(nullptr, CPU)) {
    EXPECT_TRUE(z.aktiv);
    EXPECT_EQ(z.anteil, 0.0);
  }
  EXPECT_FALSE(teile(&p, RAM)[WECKWORT].aktiv);
  EXPECT_EQ(teile(nullptr, CPU)[APP].wert, "-");
}

}  // namespace
}  // namespace quorvel::sprachnotizen::verbrauch
