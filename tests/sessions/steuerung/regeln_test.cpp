#include "sessions/steuerung/regeln.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data_folders.h"
#include "sessions/sitzung/quellen.h"
#include "test_files.h"

namespace quorvel::ui_qml::sitzung_steuerung {
namespace {

using J = nlohmann::ordered_json;

TEST(SitzungRegeln, StoredChoicesReadBackAsTheTableSays) {
  EXPECT_EQ(quelle_aus("stereo"), "beides");
  EXPECT_EQ(quelle_aus("pc"), "pc");
  EXPECT_EQ(quelle_aus(nullptr), "beides");
  EXPECT_EQ(quelle_aus(3), "beides");
  EXPECT_EQ(qualitaet_aus("kompakt"), "kompakt");
  EXPECT_EQ(qualitaet_aus("Kompakt"), "beste");
  EXPECT_EQ(bildrate_aus("abc"), 15);
  EXPECT_EQ(bildrate_aus(29.9), 15);
  EXPECT_EQ(bildrate_aus(30), 30);
  EXPECT_EQ(bildrate_aus(30.0), 30);
  EXPECT_EQ(bildrate_aus(30.7), 30);  // truncated toward zero
  EXPECT_EQ(bildrate_aus("30"), 30);
  EXPECT_EQ(bildrate_aus(25), 15);
  EXPECT_EQ(bildrate_aus(true), 15);
  EXPECT_EQ(bildhoehe_aus(720), 1080);
  EXPECT_EQ(bildhoehe_aus(0), 0);
  EXPECT_EQ(bildhoehe_aus(nullptr), 1080);
  EXPECT_EQ(reiter_aus("verlauf"), "");
  EXPECT_EQ(reiter_aus("text"), "text");
  EXPECT_EQ(reiter_aus(J::array()), "");
}

TEST(SitzungRegeln, TruthOfStoredValues) {
  for (const J& falsch : {J(nullptr), J(false), J(0), J(0.0), J(""), J::array(), J::object()})
    EXPECT_FALSE(wahr(falsch)) << falsch.dump();
  for (const J& richtig : {J(true), J(1), J(-0.5), J("nein"), J::array({0}), J::object({{"a", 0}})})
    EXPECT_TRUE(wahr(richtig)) << richtig.dump();
}

TEST(SitzungRegeln, QualityOfARecordingComesFromItsHeaderWhenListed) {
  EXPECT_EQ(qualitaet_von({{"qualitaet_gewaehlt", "kompakt"}}, "beste"), "kompakt");
  EXPECT_EQ(qualitaet_von({{"qualitaet_gewaehlt", "mittel"}}, "beste"), "beste");
  EXPECT_EQ(qualitaet_von(J::object(), "kompakt"), "kompakt");
  EXPECT_EQ(qualitaet_von(nullptr, "kompakt"), "kompakt");
  EXPECT_EQ(qualitaet_von(J::array({"kompakt"}), "beste"), "beste");
}

TEST(SitzungRegeln, MeterRisesAtOnceAndFallsToZeroAtTheNineteenthTick) {
  EXPECT_DOUBLE_EQ(pegel_schritt(0.01, 0.0), 0.1);
  EXPECT_DOUBLE_EQ(pegel_schritt(4.0, 0.0), 1.0);
  EXPECT_DOUBLE_EQ(pegel_schritt(0.0, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(pegel_schritt(std::nan(""), 0.5), 0.375);
  EXPECT_DOUBLE_EQ(pegel_schritt(-1.0, 0.0), 0.0);
  double p = 1.0;
  int ticks = 0;
  while (p > 0.0 && ticks < 100) {
    p = pegel_schritt(0.0, p);
    ++ticks;
  }
  EXPECT_EQ(ticks, 19);
  EXPECT_FALSE(pegel_bewegt(0.5039, 0.5));
  EXPECT_FALSE(pegel_bewegt(0.4961, 0.5));
  EXPECT_TRUE(pegel_bewegt(0.5041, 0.5));
}

TEST(SitzungRegeln, RoughDuration) {
  struct Fall {
    double s;
    const char* art;
    int n;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Fall faelle[] = {{-5, "unter", 0},  {nan, "unter", 0},  {inf, "unter", 0}, {59.9, "unter", 0},
                         {60, "min1", 1},   {89.9, "min1", 1},  {90, "min", 2},    {150, "min", 3},
                         {599, "min", 10},  {600, "min", 10},   {749, "min", 10},  {750, "min", 15},
                         {5399, "min", 90}, {5400, "std", 2},   {9000, "std", 3},  {1e300, "std", 1000000000}};
  for (const auto& f : faelle) {
    const auto [art, n] = runde_zeit(f.s);
    EXPECT_EQ(art, f.art) << f.s;
    EXPECT_EQ(n, f.n) << f.s;
  }
  EXPECT_EQ(runde_zeit(J("120")), std::make_pair(std::string("min"), 2));
  EXPECT_EQ(runde_zeit(J("12O")), std::make_pair(std::string("unter"), 0));
  EXPECT_EQ(runde_zeit(J::array()), std::make_pair(std::string("unter"), 0));
}

TEST(SitzungRegeln, FolderKeyComparesTwoFormsOfOneFolder) {
  EXPECT_EQ(ordner_schluessel("/Basis/Sitzungen/../Sitzungen/ABC/"), ordner_schluessel("/basis/sitzungen/abc"));
  EXPECT_EQ(ordner_schluessel("/a/Straße"), ordner_schluessel("/a/STRASSE"));
  EXPECT_NE(ordner_schluessel("/a/b"), ordner_schluessel("/a/bc"));
  EXPECT_EQ(ordner_schluessel("rel"), ordner_schluessel(std::filesystem::current_path() / "REL"));
}

TEST(SitzungRegeln, ErrorKeyOfAFailedJobGoesByTheErrorsType) {
  const auto ursache = std::make_exception_ptr(std::runtime_error("kein Geraet"));
  struct Fall {
    const char* job;
    std::exception_ptr fehler;
    const char* schluessel;
  };
  const Fall faelle[] = {
      {"start", std::make_exception_ptr(KontoFehlt()), "sitzung.err.konto"},
      {"start", std::make_exception_ptr(sitzung::QuelleFehler("mikro", ursache)), "sitzung.err.mikro"},
      {"start", std::make_exception_ptr(sitzung::QuelleFehler("desktop", ursache)), "sitzung.err.desktop"},
      {"start", std::make_exception_ptr(sitzung::QuelleFehler("bild", ursache)), "sitzung.err.allgemein"},
      // A message that only reads like a track is not one.
      {"start", std::make_exception_ptr(std::runtime_error("mikro: weg")), "sitzung.err.allgemein"},
      {"start", std::make_exception_ptr(42), "sitzung.err.allgemein"},
      {"pause", std::make_exception_ptr(KontoFehlt()), "sitzung.err.allgemein"},
      {"speichern", std::make_exception_ptr(std::runtime_error("x")), "sitzung.err.speichern"},
  };
  for (const auto& f : faelle) EXPECT_EQ(fehler_schluessel(f.job, f.fehler), f.schluessel) << f.job;
}

TEST(SitzungRegeln, RescueReport) {
  const auto r = rettung_lesen(R"([2, "/x/Sitzung.wav"])");
  EXPECT_EQ(r.anzahl, 2);
  EXPECT_EQ(r.pfad, "/x/Sitzung.wav");
  EXPECT_EQ(rettung_lesen("[-1, \"\"]").anzahl, -1);
  for (const char* kaputt : {"", "kaputt", "[1]", "[1, 2, 3]", "{\"a\": 1}", "[\"1\", \"p\"]"}) {
    EXPECT_EQ(rettung_lesen(kaputt).anzahl, 0) << kaputt;
    EXPECT_EQ(rettung_lesen(kaputt).pfad, "") << kaputt;
  }
}

TEST(SitzungRegeln, SaveFolderAsAPersonSaysIt) {
  const std::vector<Basis> basen{{"/home/ute/Documents", "Dokumente"}, {"/home/ute/Videos", "Videos"}};
  struct Fall {
    const char* ort;
    const char* kurz;
  };
  const Fall faelle[] = {{"/home/ute/Documents/Quorvel", "Dokumente \u203a Quorvel"},
                         {"/home/ute/documents/A/B/", "Dokumente \u203a A \u203a B"},
                         {"\\home\\ute\\Documents", "Dokumente"},
                         {"/home/ute/Videos/Quorvel", "Videos \u203a Quorvel"},
                         {"/home/ute/Documents2/Quorvel", "Documents2 \u203a Quorvel"},
                         {"E:\\Archiv\\Quorvel", "Archiv \u203a Quorvel"},
                         {"D:\\", "D:"},
                         {"D:\\Aufnahmen", "D: \u203a Aufnahmen"},
                         {"/", "/"}};
  for (const auto& f : faelle) EXPECT_EQ(ort_kurz(f.ort, basen), f.kurz) << f.ort;
  EXPECT_TRUE(gleicher_ort("/Home/Ute/Documents/Quorvel/", "/home/ute/documents\\quorvel"));
  EXPECT_FALSE(gleicher_ort("/home/ute/Quorvel", "home/ute/Quorvel"));
  EXPECT_FALSE(gleicher_ort("/home/ute/Quorvel", "/home/ute/Quorvel2"));
}

TEST(SitzungRegeln, SizeOfOneHour) {
  // A Full HD screen at 15 frames: 1 555 200 bits per second.
  EXPECT_EQ(mb_je_stunde("beste", 1555200, 24000), 1823);
  EXPECT_EQ(mb_je_stunde("kompakt", 1555200, 24000), 523);
  EXPECT_EQ(mb_je_stunde("beste", 3110400, 24000), 2523);
  EXPECT_EQ(mb_je_stunde("kompakt", 3110400, 24000), 873);
  EXPECT_EQ(mb_je_stunde("beste", 8000000, 24000), 4723);
  EXPECT_EQ(mb_je_stunde("kompakt", 8000000, 24000), 1973);
  EXPECT_EQ(mb_je_stunde("kompakt", 500000, 24000), 87 + 180 + 86);  // at least 400 000 bits
  EXPECT_EQ(mb_je_stunde("beste", std::nullopt, 24000), 1037);
  EXPECT_EQ(mb_je_stunde("kompakt", std::nullopt, 24000), 87);

  struct Fall {
    long long mb;
    const char* sprache;
    const char* text;
  };
  const Fall faelle[] = {{1823, "de", "1,8 GB"}, {523, "de", "520 MB"},   {1823, "en", "1.8 GB"},
                         {523, "en", "520 MB"},  {1823, "fr", "1,8 Go"},  {523, "fr", "520 Mo"},
                         {1823, "ru", "1,8 \u0413\u0411"}, {523, "uk", "520 \u041c\u0411"},
                         {995, "de", "1000 MB"}, {999, "en", "1000 MB"},  {1000, "de", "1,0 GB"},
                         {865, "en", "860 MB"},  {875, "en", "880 MB"},   {1823, "", "1.8 GB"},
                         {2523, "ja", "2.5 GB"}};
  for (const auto& f : faelle) EXPECT_EQ(groesse_text(f.mb, f.sprache), f.text) << f.mb << " " << f.sprache;
}

class SitzungErkAufPlatte : public testing::DataFolderTest {};

TEST_F(SitzungErkAufPlatte, ShareOfAnInterruptedRunFromThePlanAndTheSectionFiles) {
  const auto ordner = work() / "s";
  const auto erk = ordner / ERK_ORDNER;
  EXPECT_EQ(erk_auf_platte(ordner), std::make_pair(false, 0.0));
  std::filesystem::create_directories(erk);
  EXPECT_EQ(erk_auf_platte(ordner), std::make_pair(false, 0.0));
  testing::write_file(erk / ERK_PLAN, R"({"abschnitte": [{}, {}, {}, {}]})");
  testing::write_file(erk / "abschnitt-0001.json", "{}");
  testing::write_file(erk / "abschnitt-0002.txt", "{}");
  testing::write_file(erk / "anderes-0003.json", "{}");
  EXPECT_EQ(erk_auf_platte(ordner), std::make_pair(false, 0.25));
  for (int i = 2; i <= 6; ++i) testing::write_file(erk / ("abschnitt-000" + std::to_string(i) + ".json"), "{}");
  EXPECT_EQ(erk_auf_platte(ordner), std::make_pair(false, 1.0));
  testing::write_file(erk / ERK_PLAN, R"({"abschnitte": []})");
  EXPECT_EQ(erk_auf_platte(ordner), std::make_pair(false, 0.0));
  testing::write_file(erk / ERK_PLAN, "kein json");
  EXPECT_EQ(erk_auf_platte(ordner), std::make_pair(false, 0.0));
  // The result file wins and is not even opened.
  testing::write_file(erk / ERK_ERGEBNIS, "kein json");
  EXPECT_EQ(erk_auf_platte(ordner), std::make_pair(true, 1.0));
}

}  // namespace
}  // namespace quorvel::ui_qml::sitzung_steuerung
