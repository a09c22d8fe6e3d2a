#include "files/konverter/messen.h"
#include "files/konverter/arbeiter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_files.h"

namespace quorvel::konverter::messen {
namespace {

namespace fs = std::filesystem;
using erkennung::Typ;
using ziele::Erkannt;
using ziele::Ziel;

TEST(Messen, TwoSignificantDigitsAndTheRange) {
  const std::pair<double, std::int64_t> faelle[] = {{0.4, 1},     {99.9, 99},     {100, 100},        {145, 140},
                                                    {155, 160},   {999, 1000},    {322481, 320000},  {325000, 320000},
                                                    {335000, 340000}};
  for (const auto& [b, g] : faelle) EXPECT_EQ(gerundet(b), g) << b;
  const auto s = ergebnis(322481);
  EXPECT_EQ(s.bytes, 320000);
  EXPECT_EQ(s.niedrig, 237037);
  EXPECT_EQ(s.hoch, 432000);
  EXPECT_TRUE(s.gemessen);
  EXPECT_FALSE(s.genau);
  EXPECT_EQ(s.text, "ca. 320 KB");
  EXPECT_EQ(ergebnis(322481, 1.05).niedrig, 304761);
  EXPECT_EQ(ergebnis(322481, 1.05).hoch, 336000);
  EXPECT_EQ(ergebnis(1).niedrig, 0);
  EXPECT_EQ(ergebnis(1).hoch, 1);
}

TEST(Messen, PictureWindowAndMediaPiece) {
  const Fenster ganz = probe_fenster(1200, 1000);
  EXPECT_EQ(ganz.breite, 1200);
  EXPECT_EQ(ganz.faktor, 1.0);
  const Fenster knapp = probe_fenster(1201, 1000);
  EXPECT_LT(knapp.breite, 1201);
  EXPECT_GT(knapp.faktor, 1.0);
  const Fenster foto = probe_fenster(4000, 3000);
  EXPECT_EQ(foto.breite, 1154);
  EXPECT_EQ(foto.hoehe, 866);
  EXPECT_EQ(foto.x0, 1423);
  EXPECT_EQ(foto.y0, 1067);
  EXPECT_NEAR(foto.faktor, 12.0076, 1e-4);
  const Fenster flach = probe_fenster(100000, 13);
  EXPECT_EQ(flach.hoehe, 16);  // never less than 16 pixels deep
}

// A media converter that records what it was asked and writes 1000 bytes.
class Gemessen : public ::testing::Test {
 protected:
  void SetUp() override {
    arbeiter::Tabelle t;
    const auto aufzeichnen = [this](std::string art) {
      return [this, art](const Erkannt&, const Ziel&, const ziele::Optionen&, const ziele::Faehigkeiten&,
                         const fs::path& probe, const ausfuehrung::Fortschritt&, const fehler::Abbruch& ab,
                         std::optional<double> von, std::optional<double> laenge) {
        ab.pruefen();
        aufrufe.push_back({art, von.value_or(-1), laenge.value_or(-1)});
        ordner = probe.parent_path();
        if (scheitern) throw std::runtime_error("encoder kaputt");
        testing::write_file(probe, std::string(1000, 'x'));
        return std::vector<texte::T>{};
      };
    };
    t.video_umwandeln = aufzeichnen("video");
    t.gif_umwandeln = aufzeichnen("gif");
    t.ton_umwandeln = aufzeichnen("ton");
    t.dokumente = [this](const std::string&, const std::string&, const fs::path&, const fs::path& aus) {
      aufrufe.push_back({"dokument", 0, 0});
      testing::write_file(aus, std::string(1000, 'd'));
      return std::vector<texte::T>{};
    };
    arbeiter::tabelle_setzen(t);
  }
  void TearDown() override { arbeiter::tabelle_setzen(std::nullopt); }

  struct Aufruf {
    std::string art;
    double von, laenge;
  };
  static ziele::Faehigkeiten f() {
    ziele::Faehigkeiten x;
    x.h264 = "libx264";
    x.aac = x.mp3 = x.flac = x.pcm = x.vp9 = x.opus = x.av_da = true;
    return x;
  }
  static Erkannt media(Typ typ, std::optional<double> dauer) {
    Erkannt e("m.mov", typ, "mov", "QuickTime-Video");
    e.dauer = dauer;
    e.breite = 640;
    e.hoehe = 360;
    e.hat_ton = true;
    e.kanaele = 2;
    return e;
  }
  static Ziel ziel(const std::string& id, Typ aus, bool groesse = true) {
    Ziel z;
    z.id = id;
    z.endung = "." + id;
    z.ausgabe_typ = aus;
    z.zielgroesse_moeglich = groesse;
    return z;
  }
  bool ordner_weg() const { return !ordner.empty() && !fs::exists(ordner); }

  std::vector<Aufruf> aufrufe;
  fs::path ordner;
  bool scheitern = false;
};

TEST_F(Gemessen, TheMiddlePieceScaledUp) {
  struct Fall {
    double dauer;
    const char* ziel;
    Typ aus;
    const char* art;
    double von, laenge;
    std::int64_t bytes;
  };
  const Fall faelle[] = {
      {600, "webm", Typ::VIDEO, "video", 298.5, 3, 200000},
      {2, "webm", Typ::VIDEO, "video", 0, 2, 1000},
      {100, "gif", Typ::BILD, "gif", 48.5, 3, 10000},
      {600, "flac", Typ::AUDIO, "ton", 298.5, 3, 200000},
  };
  for (const auto& c : faelle) {
    aufrufe.clear();
    const auto s = schaetze_gemessen(media(Typ::VIDEO, c.dauer), ziel(c.ziel, c.aus), {}, f());
    ASSERT_EQ(aufrufe.size(), 1u) << c.ziel;
    EXPECT_EQ(aufrufe[0].art, c.art);
    EXPECT_EQ(aufrufe[0].von, c.von);
    EXPECT_EQ(aufrufe[0].laenge, c.laenge);
    EXPECT_EQ(s.bytes, c.bytes) << c.ziel << " " << c.dauer;
    EXPECT_TRUE(s.gemessen);
    EXPECT_TRUE(ordner_weg());
  }
}

TEST_F(Gemessen, WhereNothingIsConverted) {
  // A fixed sound bit rate, PCM and an honoured size are exact already.
  for (const auto& [z, opt_mb, gemessen] : std::vector<std::tuple<Ziel, std::optional<double>, bool>>{
           {ziel("mp3", Typ::AUDIO), std::nullopt, true},
           {ziel("wav", Typ::AUDIO, false), std::nullopt, true},
           {ziel("webm", Typ::VIDEO), 5.0, true}}) {
    ziele::Optionen o;
    o.zielgroesse_mb = opt_mb;
    EXPECT_EQ(schaetze_gemessen(media(Typ::AUDIO, 60), z, o, f()).gemessen, gemessen) << z.id;
  }
  EXPECT_FALSE(schaetze_gemessen(media(Typ::VIDEO, std::nullopt), ziel("webm", Typ::VIDEO), {}, f()).gemessen);
  EXPECT_TRUE(aufrufe.empty());
  // A size the target cannot honour is left out of the sample.
  ziele::Optionen o;
  o.zielgroesse_mb = 1.0;
  EXPECT_TRUE(schaetze_gemessen(media(Typ::VIDEO, 60), ziel("webm", Typ::VIDEO, false), o, f()).gemessen);
  EXPECT_EQ(aufrufe.size(), 1u);
}

TEST_F(Gemessen, DocumentsUpToTheirLimit) {
  Erkannt dok("d.txt", Typ::DOKUMENT, "txt", "Textdatei");
  dok.groesse = MAX_DOKUMENT_PROBE;
  const auto s = schaetze_gemessen(dok, ziel("html", Typ::DOKUMENT, false), {}, f());
  EXPECT_TRUE(s.gemessen);
  EXPECT_EQ(s.bytes, 1000);
  EXPECT_EQ(s.hoch, 1050);
  dok.groesse = MAX_DOKUMENT_PROBE + 1;
  EXPECT_FALSE(schaetze_gemessen(dok, ziel("html", Typ::DOKUMENT, false), {}, f()).gemessen);
  EXPECT_EQ(aufrufe.size(), 1u);
}

TEST_F(Gemessen, FailuresFallBackAndACancelPassesWithTheFolderGone) {
  scheitern = true;
  const auto s = schaetze_gemessen(media(Typ::VIDEO, 60), ziel("webm", Typ::VIDEO), {}, f());
  EXPECT_FALSE(s.gemessen);
  EXPECT_EQ(s.bytes, ziele::schaetze(media(Typ::VIDEO, 60), ziel("webm", Typ::VIDEO), {}, f()).bytes);
  EXPECT_TRUE(ordner_weg());
  scheitern = false;
  const fehler::Abbruch ab;
  ab.setzen();
  EXPECT_THROW(schaetze_gemessen(media(Typ::VIDEO, 60), ziel("webm", Typ::VIDEO), {}, f(), ab),
               fehler::KonverterAbbruch);
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with("quorvel-groesse-")) << e.path();
  }
  // Without a sample the token is never asked.
  EXPECT_FALSE(schaetze_gemessen(media(Typ::VIDEO, std::nullopt), ziel("webm", Typ::VIDEO), {}, f(), ab).gemessen);
}

TEST_F(Gemessen, PicturesWithoutTheirSampleYetFallBack) {
  Erkannt bild("b.png", Typ::BILD, "png", "PNG-Bild");
  bild.breite = bild.hoehe = 100;
  EXPECT_FALSE(schaetze_gemessen(bild, ziel("jpg", Typ::BILD), {}, f()).gemessen);
}

}  // namespace
}  // namespace quorvel::konverter::messen
