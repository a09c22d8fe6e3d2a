#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <gtest/gtest.h>

#include "attrappe.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::konverter::ziele_tonwerk {
void PrintTo(const Cue& c, std::ostream* os) { *os << c.start << "-" << c.ende << ":" << c.text; }
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;
using testing::tonwerk::alle_encoder;

class Einbrennen : public ::testing::Test {
 protected:
  fs::path d = testing::fresh_directory("einbrennen");
  testing::tonwerk::Attrappe a;
  erkennung::Erkannt film(bool bild = true) {
    erkennung::Erkannt e(d / "film.mp4", erkennung::Typ::VIDEO, "mp4", "MP4");
    e.hat_bild = bild;
    e.hat_ton = true;
    e.breite = 640;
    e.hoehe = 360;
    e.dauer = 5.0;
    e.video_codec = "h264";
    return e;
  }
  // The code of the job's error, "" when it ran.
  std::string lauf(const erkennung::Erkannt& e, J x, const char* id = "untertitel") {
    ziele::Optionen o;
    o.extra = std::move(x);
    ziele::Ziel z;
    z.id = id;
    try {
      (*arbeiter(id))(e, z, o, alle_encoder(), d / "teil", {}, fehler::Abbruch());
      return "";
    } catch (const fehler::KonverterFehler& k) {
      letzter = k;
      return k.code;
    }
  }
  std::optional<fehler::KonverterFehler> letzter;
  const J eine_cue = J::array({J{{"start", 1.0}, {"ende", 2.0}, {"text", "Hallo"}}});
};

TEST_F(Einbrennen, ChecksComeInTheirOrder) {
  EXPECT_EQ(lauf(film(false), J{{"cues", eine_cue}}), "K-KEIN-BILD");
  EXPECT_EQ(letzter->meldung.k(), "tonwerk.m.nurBild");
  // Unusable cues fall back to the SRT file, of which there is none.
  EXPECT_EQ(lauf(film(), J{{"cues", J::array({J::array({2.0, 1.0, "rückwärts"}), J{{"start", 0}}})}}), "K-SRT-FEHLT");
  EXPECT_EQ(lauf(film(), J{{"srt", "   "}}), "K-SRT-FEHLT");
  EXPECT_EQ(lauf(film(), J{{"srt", d.string()}}), "K-SRT-FEHLT");  // a folder
  // A missing SRT is told also on a PC without encoders.
  a.mit_plan = false;
  a.setzen();
  EXPECT_EQ(lauf(film(), J::object()), "K-SRT-FEHLT");
  testing::write_file(d / "film.srt", "1\n00:00:01,000 --> 00:00:02,000\n\n");
  EXPECT_EQ(lauf(film(), J::object()), "K-SRT-LEER");
  EXPECT_EQ(lauf(film(), J{{"cues", eine_cue}}), "K-NOCH-NICHT");
  EXPECT_EQ(letzter->meldung.k(), "tonwerk.m.encoderFehlt");
  EXPECT_TRUE(a.laeufe.empty());
}

TEST_F(Einbrennen, GivenCuesWinAndTheStyleIsBounded) {
  testing::write_file(d / "film.srt", "00:00:01,000 --> 00:00:02,000\nAus der Datei\n");
  EXPECT_EQ(lauf(film(), J{{"cues", eine_cue}, {"groesse", "2.5"}, {"position", "Mitte"}, {"format", "4:3"}}), "");
  EXPECT_EQ(a.srt_gelesen, 0);
  ASSERT_EQ(a.laeufe.size(), 1u);
  EXPECT_EQ(a.laeufe[0].container, "mp4");
  EXPECT_TRUE(a.laeufe[0].video && a.laeufe[0].ton && a.laeufe[0].bild);
  EXPECT_EQ(a.stile[0], (Stil{1.8, "unten", "auto"}));
  EXPECT_EQ(a.cues[0], (std::vector<Cue>{{1.0, 2.0, "Hallo"}}));
  // The file beside the video when nothing is given; an explicit path before it.
  EXPECT_EQ(lauf(film(), J{{"groesse", 0.1}, {"position", "mitte"}, {"format", "16:9"}}), "");
  EXPECT_EQ(a.cues[1], (std::vector<Cue>{{1.0, 2.0, "Aus der Datei"}}));
  EXPECT_EQ(a.stile[1], (Stil{0.6, "mitte", "16:9"}));
  testing::write_file(d / "anders.srt", "00:00:03.500 --> 00:00:04.000\nAnders\n");
  EXPECT_EQ(lauf(film(), J{{"srt", " " + (d / "anders.srt").string() + " "}, {"groesse", "abc"}}), "");
  EXPECT_EQ(a.cues[2], (std::vector<Cue>{{3.5, 4.0, "Anders"}}));
  EXPECT_EQ(a.stile[2].groesse, 1.0);
}

TEST_F(Einbrennen, AnUnreadableSrtKeepsOnlyTheErrorsCodeForTheLog) {
  auto dienste = a.dienste();
  dienste.lese_srt = [](const fs::path& p) -> std::vector<Cue> {
    throw fs::filesystem_error("lesen", p, std::make_error_code(std::errc::permission_denied));
  };
  dienste_setzen(dienste);
  testing::write_file(d / "film.srt", "x");
  EXPECT_EQ(lauf(film(), J::object()), "K-SRT-FEHLT");
  EXPECT_EQ(letzter->technisch.find("film"), std::string::npos);
  EXPECT_NE(letzter->technisch.find(std::to_string(EACCES)), std::string::npos);
  EXPECT_TRUE(letzter->ursache);
}

TEST_F(Einbrennen, CleanUpNeedsAStepAndSound) {
  EXPECT_EQ(lauf(film(), J{{"rauschen", 0}, {"lautheit_lufs", nullptr}, {"spitzen_dbtp", ""}}, "aufraeumen"),
            "K-NICHTS");
  EXPECT_EQ(letzter->meldung.k(), "tonwerk.m.nichtsZuSchneiden");
  auto stumm = film();
  stumm.hat_ton = false;
  EXPECT_EQ(lauf(stumm, J::object(), "aufraeumen"), "K-KEIN-TON");
  a.mit_plan = false;
  a.setzen();
  EXPECT_EQ(lauf(film(), J::object(), "aufraeumen"), "K-NOCH-NICHT");
  // With a plan the engine is asked, with the steps as read.
  a.mit_plan = true;
  auto mit_rechnung = a.dienste();
  std::optional<Aufraeumen> gefragt;
  mit_rechnung.aufraeumen_rechnen = [&](const Aufraeumen& x) {
    gefragt = x;
    return std::vector<texte::T>{};
  };
  dienste_setzen(mit_rechnung);
  EXPECT_EQ(lauf(film(), J{{"rauschen", nullptr}}, "aufraeumen"), "");
  ASSERT_TRUE(gefragt);
  EXPECT_FALSE(gefragt->rauschen);
  EXPECT_EQ(gefragt->lautheit_lufs, -16.0);
  EXPECT_EQ(gefragt->spitzen_dbtp, -1.5);
  ASSERT_TRUE(gefragt->plan.ton);
  EXPECT_EQ(wert(J{{"r", "0.5"}}, "r", 0.6, 0, 1), 0.5);
  EXPECT_EQ(wert(J::object(), "r", 0.6, 0, 1), 0.6);
  EXPECT_FALSE(wert(J{{"r", ""}}, "r", 0.6, 0, 1));
  EXPECT_EQ(wert(J{{"r", "laut"}}, "r", 0.6, 0, 1), 0.6);
}

TEST(Srt, ReadLenientlyInEveryEncoding) {
  struct Fall {
    std::string bytes;
    std::vector<Cue> cues;
  };
  const std::string crlf = "1\r\n00:00:01,000 --> 00:00:02,500\r\n<i>Grüß</i> {\\an8}dich\r\n\r\n2\r\n";
  const Fall faelle[] = {
      {crlf + "00:01:00,000 --> 00:01:01,000\r\nZwei\r\nZeilen\r\n",
       {{1.0, 2.5, "Grüß dich"}, {60.0, 61.0, "Zwei Zeilen"}}},
      {"\xEF\xBB\xBF" "00:00:01.000 --> 00:00:02.000 X1:10\nohne Nummer\n", {{1.0, 2.0, "ohne Nummer"}}},
      {"1\n00:00:01,000 --> 00:00:02,000\nGr\xFC\xDF" "e\n", {{1.0, 2.0, "Grüße"}}},  // Windows-1252
      {std::string("\xFF\xFE" "0\0:\0" "0\0" "1\0,\0" "0\0-\0-\0>\0" "0\0:\0" "0\0" "2\0,\0" "0\0\n\0H\0i\0", 38),
       {{1.0, 2.0, "Hi"}}},  // UTF-16 with its mark
      {"00:00:02,000 --> 00:00:01,000\nrückwärts\n\nkaputt --> 00:00:03,000\nx\n", {}},
  };
  for (const auto& f : faelle) EXPECT_EQ(srt_cues(f.bytes), f.cues) << f.bytes;
  EXPECT_THROW(lese_srt(testing::fresh_directory("srt") / "fehlt.srt"), fs::filesystem_error);
}

}  // namespace
}  // namespace quorvel::konverter::ziele_tonwerk
