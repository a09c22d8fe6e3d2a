#include "sessions/sitzung_ki/ergebnis_ansicht.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "sessions/sitzung_ki/ergebnis_datei.h"

namespace quorvel::sitzung_ki::ergebnis {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

Json wochenplanung() {
  return Json::parse(R"({"version": 1, "erstellt": "2026-10-10T14:03:27", "sprache": "de",
    "zusammenfassung": {"titel": " Wochenplanung ", "worum": "G", "punkte": [{"text": "P", "start_s": 65.0},
      {"text": "  ", "start_s": 1}, 7], "kapitel": [{"titel": "K", "start_s": 3600, "kurz": ""},
      {"titel": "", "start_s": 30, "kurz": "Nur Text"}], "art": "meeting"},
    "aufgaben": [{"text": "   ", "wer": "X"}, {"text": "T", "wer": "Vizo", "start_s": 3725.0, "fuer_mich": false},
      {"text": "Selbst", "wer": "Anna", "start_s": null, "fuer_mich": true, "erledigt": 1}], "zusatz": [1]})");
}

TEST(SitzungKiAnsicht, MarkeKurz) {
  const std::pair<Json, const char*> faelle[] = {
      {0, "00:00"},       {59.9, "00:59"},    {125, "02:05"},     {3599, "59:59"},     {3600, "1:00:00"},
      {3727, "1:02:07"},  {36000, "10:00:00"}, {-5, "00:00"},     {"65.7", "01:05"},   {nullptr, ""},
      {"abc", ""},        {std::nan(""), ""}, {INFINITY, ""}};
  for (const auto& [w, m] : faelle) EXPECT_EQ(marke_kurz(w), m) << w.dump();
}

TEST(SitzungKiAnsicht, SichtUndKlartext) {
  const auto v = ansicht(wochenplanung(), "Du");
  EXPECT_EQ(v.dump(),
            R"({"titel":"Wochenplanung","absaetze":[{"art":"worum","marke":"","titel":"","text":"G"},)"
            R"({"art":"punkt","marke":"01:05","titel":"","text":"P"},{"art":"kapitel","marke":"00:30","titel":"",)"
            R"("text":"Nur Text"}],"aufgaben":[{"text":"T","wer":"Vizo","marke":"1:02:05","erledigt":false},)"
            R"({"text":"Selbst","wer":"Du","marke":"","erledigt":false}],"sprache":"de"})");
  EXPECT_EQ(klartext(v, "Zusammenfassung", "Aufgaben"),
            "Zusammenfassung\n\nWochenplanung\n\nG\n\n[01:05] P\n\n[00:30] Nur Text\n\nAufgaben\n\n"
            "[ ] [1:02:05] T (Vizo)\n[ ] Selbst (Du)");
  const auto leer = ansicht(Json::parse(R"({"version": 1, "sprache": "en", "zusammenfassung": {}, "aufgaben": []})"), "Du");
  EXPECT_EQ(klartext(leer, "Zusammenfassung", "Aufgaben"), "Zusammenfassung");
  EXPECT_EQ(klartext(Json::object(), "Zusammenfassung", "Aufgaben"), "");
}

TEST(SitzungKiAnsicht, AbhakenNurBeiEchterAenderung) {
  const fs::path ordner = fs::temp_directory_path() / ("quorvel-ki-haken-" + std::to_string(::getpid()));
  fs::remove_all(ordner);
  fs::create_directories(ordner);
  schreibe(ordner, wochenplanung());
  auto bytes = [&] {
    std::ifstream ein(ordner / DATEI, std::ios::binary);
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
  };
  const auto vorher = bytes();
  // -1, the count of real tasks, and a state already set leave the file alone.
  EXPECT_FALSE(abhaken(ordner, -1, true));
  EXPECT_FALSE(abhaken(ordner, 2, true));
  EXPECT_FALSE(abhaken(ordner, 0, false));
  EXPECT_EQ(bytes(), vorher);
  // Index 0 is the first real task (the blank one is skipped); 1 stored as
  // the number 1 counts as open and becomes true.
  EXPECT_TRUE(abhaken(ordner, 0, true));
  EXPECT_TRUE(abhaken(ordner, 1, true));
  const auto d = lese(ordner);
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)["aufgaben"][1].back(), true);
  EXPECT_EQ((*d)["aufgaben"][2]["erledigt"], true);
  EXPECT_EQ((*d)["aufgaben"][0].size(), 2u);
  EXPECT_EQ((*d)["zusatz"], Json::array({1}));
  fs::remove_all(ordner);
}

}  // namespace
}  // namespace quorvel::sitzung_ki::ergebnis
