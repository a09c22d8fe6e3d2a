#include <gtest/gtest.h>

#include "data_folders.h"
#include "files/rechtsklick/menue_plan.h"
#include "files/rechtsklick/menue_texte.h"
#include "test_files.h"

namespace quorvel::rechtsklick {
namespace {

namespace fs = std::filesystem;
using menue_plan::Eintrag;
using T = konverter::texte::T;

konverter::ziele::Faehigkeiten alle() {
  konverter::ziele::Faehigkeiten f;
  f.h264 = "libx264";
  f.mpeg4 = f.vp9 = f.aac = f.opus = f.mp3 = f.flac = f.pcm = f.webp = f.avif = f.av_da = true;
  f.av1 = "libsvtav1";
  return f;
}

class MenueTest : public ::testing::Test {
 protected:
  // German texts throughout: a catalogue folder without catalogues.
  void SetUp() override { menue_texte::katalog_ordner_setzen(testing::fresh_directory("ohne_kataloge")); }
  void TearDown() override { menue_texte::katalog_ordner_setzen(std::nullopt); }

  std::vector<std::string> reihe(const std::string& endung, konverter::ziele::Faehigkeiten f = alle()) {
    const auto plan = menue_plan::plan_bauen("de", {.endungen = std::vector<std::string>{endung}, .faehig = f, .gesperrt = {}});
    std::vector<std::string> out;
    for (const Eintrag& e : plan.gruppen.at(0).second) out.push_back(e.schluessel + (e.trenner_davor ? "|" : ""));
    return out;
  }
};

TEST_F(MenueTest, GruppenInDerOrdnungDerKachel) {
  using V = std::vector<std::string>;
  EXPECT_EQ(reihe(".mov"), (V{"01_mp4", "02_klein|", "03_mp3", "04_gif", "05_webm", "06_av1", "07_m4a", "08_wav", "99_mehr|"}));
  EXPECT_EQ(reihe(".mp4"), (V{"01_klein", "02_mp3", "03_gif", "04_webm", "05_av1", "06_m4a", "07_wav", "99_mehr|"}));
  EXPECT_EQ(reihe(".aac"), (V{"01_mp3", "02_m4a", "03_klein|", "04_ogg", "05_flac", "06_wav", "99_mehr|"}));
  EXPECT_EQ(reihe(".txt"), (V{"01_docx", "02_html", "03_md", "99_mehr|"}));
  EXPECT_EQ(reihe(".pptx"), (V{"99_mehr"}));
  auto ohne_webm = alle();
  ohne_webm.vp9 = false;
  ohne_webm.opus = false;
  EXPECT_EQ(reihe(".mov", ohne_webm), (V{"01_mp4", "02_klein|", "03_mp3", "04_gif", "05_av1", "06_m4a", "07_wav", "99_mehr|"}));
  const auto plan = menue_plan::plan_bauen("de", {.endungen = std::vector<std::string>{".mov"}, .faehig = alle(), .gesperrt = {}});
  const auto& mov = plan.gruppen.at(0).second;
  EXPECT_EQ(mov[0].text, "MP4 (H.264)");
  EXPECT_EQ(mov[1].text, "Kleiner machen");
  EXPECT_EQ(mov[2].text, "MP3 (nur Ton)");
  EXPECT_EQ(mov.back().text, "Weitere Ziele in Quorvel");
  EXPECT_TRUE(menue_plan::ist_direkt(menue_plan::plan_bauen("de", {.endungen = std::vector<std::string>{".pptx"},
                                                                    .faehig = alle(), .gesperrt = {}})
                                         .gruppen.at(0)
                                         .second));
}

TEST_F(MenueTest, EndungenUndIhreFormate) {
  const std::set<std::string> keine;
  for (const auto& [endung, format] : {std::pair{".mp4", "mp4"}, std::pair{".ogg", "ogg"}, std::pair{".asf", "wmv"},
                                       std::pair{".m4b", "m4a"}, std::pair{".oga", "ogg"}, std::pair{".opus", "ogg"},
                                       std::pair{".ogv", "ogv"}}) {
    EXPECT_EQ(menue_plan::format_fuer_endung(endung, keine), format) << endung;
  }
  EXPECT_FALSE(menue_plan::format_fuer_endung(".zip", keine));
  EXPECT_FALSE(menue_plan::format_fuer_endung(".heic", menue_plan::gesperrte_formate()));
  const auto plan = menue_plan::plan_bauen("de", {.endungen = std::vector<std::string>{".MP4", ".zip"}, .faehig = alle(), .gesperrt = {}});
  ASSERT_EQ(plan.endungen.size(), 1u);
  EXPECT_EQ(plan.endungen[0], (std::pair<std::string, std::string>{".MP4", "mp4"}));
  EXPECT_TRUE(menue_plan::plan_bauen("de", {.endungen = std::vector<std::string>{}, .faehig = alle(), .gesperrt = {}}).gruppen.empty());
}

TEST_F(MenueTest, StandardlisteGibtDreiunddreissigGruppenVonHoechstensZwoelf) {
  EXPECT_EQ(menue_plan::endungen_standard(std::set<std::string>{}).size(), 55u);
  EXPECT_EQ(menue_plan::endungen_standard().size(), 53u);
  const auto plan = menue_plan::plan_bauen("de", {.endungen = std::nullopt, .faehig = alle(), .gesperrt = std::set<std::string>{}});
  EXPECT_EQ(plan.endungen.size(), 55u);
  EXPECT_EQ(plan.gruppen.size(), 33u);
  for (const auto& [format, eintraege] : plan.gruppen) {
    EXPECT_LE(eintraege.size(), menue_plan::MAX_EINTRAEGE) << format;
    EXPECT_EQ(eintraege.back().ziel, menue_plan::MEHR) << format;
  }
}

TEST_F(MenueTest, Befehle) {
  EXPECT_EQ(menue_plan::befehl_fuer("\"C:\\Q\\Quorvel.exe\"", "mp3"), "\"C:\\Q\\Quorvel.exe\" --umwandeln-nach mp3 \"%1\"");
  EXPECT_EQ(menue_plan::befehl_fuer("\"q\"", menue_plan::MEHR), "\"q\" --umwandeln \"%1\"");
}

TEST_F(MenueTest, TexteFallenAufEnglischUndDannDeutschZurueck) {
  const fs::path d = testing::fresh_directory("kataloge");
  testing::write_file(d / "fr.json", R"j({"explorer_umw_mehr": "Plus de cibles", "aussen": "{name} (son seul)", "roh": "{name}!"})j");
  testing::write_file(d / "en.json", R"({"nur_en": "Only English", "konv.ziel.mp3": "MP3 file"})");
  testing::write_file(d / "it.json", R"(["keine", "Tabelle"])");
  menue_texte::katalog_ordner_setzen(d);
  EXPECT_EQ(menue_texte::text_fuer(T("Weitere Ziele in Quorvel"), "fr-CA", "explorer_umw_mehr"), "Plus de cibles");
  EXPECT_EQ(menue_texte::text_fuer(T("nur_en", "Nur Englisch"), "fr"), "Only English");
  EXPECT_EQ(menue_texte::text_fuer(T("fehlt", "Fehlt {x}", {{"x", std::string("hier")}}), "fr"), "Fehlt hier");
  EXPECT_EQ(menue_texte::text_fuer(T("nur_en", "Nur Englisch"), "it"), "Only English");
  EXPECT_EQ(menue_texte::text_fuer(T("nur_en", "Nur Englisch"), "da"), "Only English");
  // The inner sentence is translated before it fills the outer one.
  const T innen("konv.ziel.mp3", "MP3");
  EXPECT_EQ(menue_texte::text_fuer(T("aussen", "{name} (nur Ton)", {{"name", konverter::texte::satz(innen)}}), "fr"),
            "MP3 file (son seul)");
  EXPECT_EQ(menue_texte::text_fuer(T("roh", "{name}!"), "fr"), "{name}!");
  EXPECT_EQ(menue_texte::text_fuer(T("roh", "{x}!", {{"x", std::string("a")}}), "fr"), "{name}!");
}

TEST(MenueTitel, JeSpracheMitEnglischAlsRueckfall) {
  EXPECT_EQ(menue_texte::titel_fuer("de-CH"), "Mit Quorvel umwandeln");
  EXPECT_EQ(menue_texte::titel_fuer("pt_BR"), "Converter com o Quorvel");
  EXPECT_EQ(menue_texte::titel_fuer("da"), "Convert with Quorvel");
  EXPECT_EQ(menue_texte::titel_fuer(std::nullopt), "Convert with Quorvel");
  EXPECT_EQ(menue_texte::sprache_kurz("de_ch"), "de");
}

}  // namespace
}  // namespace quorvel::rechtsklick
