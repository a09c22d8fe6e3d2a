#include "files/konverter/bild/umwandeln.h"

#include "files/konverter/ausfuehrung.h"
#include "files/konverter/bild/exif.h"
#include "files/konverter/bild/lesen.h"
#include "files/konverter/bild/schreiben.h"
#include "files/konverter/erkennung.h"
#include "files/konverter/messen.h"

#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <zlib.h>

#include <cstring>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::konverter::bild {
namespace {

namespace fs = std::filesystem;
using detail::acht_bit;
using fehler::KonverterFehler;
using texte::T;
using ziele::Qualitaet;

ziele::Faehigkeiten faehig() {
  ziele::Faehigkeiten f;
  f.webp = f.avif = true;
  return f;
}

Raster farbig(int b, int h, Modus m = Modus::RGB) {
  Raster r(Modus::RGBA, b, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < b; ++x) {
      std::uint8_t* p = r.px(x, y);
      p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, b - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, h - 1));
      p[2] = 90;
      p[3] = 255;
    }
  }
  return m == Modus::RGBA ? r : konvertiert(r, m);
}

std::string exif_mit(int orientierung, const char* marke) {
  ExifData* d = exif_data_new();
  exif_data_set_byte_order(d, EXIF_BYTE_ORDER_INTEL);
  ExifEntry* o = exif_entry_new();
  exif_content_add_entry(d->ifd[EXIF_IFD_0], o);
  exif_entry_initialize(o, EXIF_TAG_ORIENTATION);
  exif_set_short(o->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(orientierung));
  exif_entry_unref(o);
  ExifEntry* m = exif_entry_new();
  const std::size_t n = std::strlen(marke) + 1;
  m->data = static_cast<unsigned char*>(std::malloc(n));
  std::memcpy(m->data, marke, n);
  m->size = static_cast<unsigned int>(n);
  m->components = n;
  m->format = EXIF_FORMAT_ASCII;
  m->tag = EXIF_TAG_MAKE;
  exif_content_add_entry(d->ifd[EXIF_IFD_0], m);
  exif_entry_unref(m);
  unsigned char* roh = nullptr;
  unsigned int len = 0;
  exif_data_save_data(d, &roh, &len);
  exif_data_unref(d);
  std::string s(reinterpret_cast<char*>(roh) + 6, len - 6);
  std::free(roh);
  return s;
}

// The offered target, or (for the source's own format, which is not
// offered) the plain record the worker reads.
ziele::Ziel ziel(const erkennung::Erkannt& e, const std::string& id) {
  if (auto z = ziele::ziel_finden(e, id, faehig())) return *z;
  ziele::Ziel z;
  z.id = id;
  z.endung = "." + id;
  return z;
}

class BildUmwandeln : public quorvel::testing::DataFolderTest {
 protected:
  fs::path ordner = quorvel::testing::fresh_directory("bild");

  fs::path ablegen(const std::string& name, const std::string& bytes) {
    const fs::path p = ordner / name;
    datei_schreiben(p, bytes);
    return p;
  }

  struct Lauf {
    std::vector<T> hinweise;
    fs::path aus;
  };
  Lauf umwandeln(const fs::path& quelle, const std::string& ziel_id, ziele::Optionen opt = {}) {
    const erkennung::Erkannt e = erkennung::erkenne(quelle);
    const ziele::Ziel z = ziel(e, ziel_id);
    Lauf l{{}, ordner / ("aus-" + std::to_string(++nr_) + z.endung)};
    l.hinweise = bild_umwandeln(e, z, opt, faehig(), l.aus, {}, fehler::Abbruch());
    return l;
  }
  std::string code_von(const fs::path& quelle, const std::string& ziel_id, ziele::Optionen opt = {}) {
    try {
      umwandeln(quelle, ziel_id, opt);
    } catch (const KonverterFehler& f) {
      return f.code + " " + f.meldung.k();
    }
    return "kein Fehler";
  }

 private:
  int nr_ = 0;
};

TEST_F(BildUmwandeln, DeepGreyIsScaledForJpegAndStaysSixteenBitInPng) {
  Raster g(Modus::I16, 256, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 256; ++x) {
      const auto v = static_cast<std::uint16_t>(x * 257);
      std::memcpy(g.px(x, y), &v, 2);
    }
  }
  const fs::path quelle = ablegen("tief.png", png_schreiben(g, 6, false));
  const Raster jpg = lesen(umwandeln(quelle, "jpg").aus);
  ASSERT_EQ(jpg.modus, Modus::L);
  EXPECT_LE(jpg.px(0, 1)[0], 3);
  EXPECT_NEAR(jpg.px(128, 1)[0], 128, 4);
  EXPECT_GE(jpg.px(255, 1)[0], 250);
  const Raster png = lesen(umwandeln(quelle, "png").aus);
  ASSERT_EQ(png.modus, Modus::I16);
  EXPECT_EQ(png.daten, g.daten);
}

TEST(BildAchtBit, ScalesDeepGreyInsteadOfClipping) {
  struct Fall {
    const char* name;
    Modus modus;
    std::vector<double> ein;
    std::vector<int> aus;
  };
  const std::vector<Fall> faelle = {
      {"int within 0..255 unchanged", Modus::I32, {0, 100, 200}, {0, 100, 200}},
      {"int up to 65535 divided by 256", Modus::I32, {0, 512, 65535}, {0, 2, 255}},
      {"int up to 100000 lands on 255", Modus::I32, {0, 50000, 100000}, {0, 128, 255}},
      {"float -1..1 stretched", Modus::F, {-1.0, 0.0, 1.0}, {0, 128, 255}},
      {"float all 300 becomes black", Modus::F, {300.0, 300.0, 300.0}, {0, 0, 0}},
      {"16-bit divided by 256", Modus::I16, {0, 256, 65535}, {0, 1, 255}},
  };
  for (const auto& f : faelle) {
    Raster r(f.modus, 3, 1);
    for (int i = 0; i < 3; ++i) {
      std::uint8_t* p = r.px(i, 0);
      if (f.modus == Modus::I32) {
        const auto v = static_cast<std::int32_t>(f.ein[static_cast<std::size_t>(i)]);
        std::memcpy(p, &v, 4);
      } else if (f.modus == Modus::F) {
        const auto v = static_cast<float>(f.ein[static_cast<std::size_t>(i)]);
        std::memcpy(p, &v, 4);
      } else {
        const auto v = static_cast<std::uint16_t>(f.ein[static_cast<std::size_t>(i)]);
        std::memcpy(p, &v, 2);
      }
    }
    const Raster a = acht_bit(r);
    ASSERT_EQ(a.modus, Modus::L) << f.name;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a.daten[static_cast<std::size_t>(i)], f.aus[static_cast<std::size_t>(i)], 1) << f.name << " #" << i;
  }
}

TEST_F(BildUmwandeln, TransparencyLiesOnWhiteInJpegAndPdfAndStaysInWebp) {
  Raster r = farbig(32, 32, Modus::RGBA);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) r.px(x, y)[3] = 0;
  }
  const fs::path quelle = ablegen("halb.png", png_schreiben(r, 6, false));
  const Raster jpg = lesen(umwandeln(quelle, "jpg").aus);
  ASSERT_EQ(jpg.modus, Modus::RGB);
  for (int k = 0; k < 3; ++k) EXPECT_GE(jpg.px(4, 4)[k], 250);
  const Raster webp = lesen(umwandeln(quelle, "webp").aus);
  ASSERT_EQ(webp.modus, Modus::RGBA);
  EXPECT_EQ(webp.px(4, 4)[3], 0);
  EXPECT_EQ(webp.px(4, 28)[3], 255);
  const Raster avif = lesen(umwandeln(quelle, "avif").aus);
  ASSERT_EQ(avif.modus, Modus::RGBA);
  EXPECT_LT(avif.px(4, 4)[3], 8);
  EXPECT_GT(avif.px(4, 28)[3], 247);
  const Raster auf_weiss = detail::passender_modus(r, "pdf");
  EXPECT_EQ(auf_weiss.modus, Modus::RGB);
  EXPECT_EQ(auf_weiss.px(0, 0)[0], 255);
  // A palette with a transparent entry has alpha too.
  Raster p(Modus::P, 2, 1);
  p.palette = {{1, 2, 3, 255}, {0, 0, 0, 0}};
  EXPECT_TRUE(hat_alpha(p));
  p.palette[1][3] = 255;
  EXPECT_FALSE(hat_alpha(p));
}

TEST_F(BildUmwandeln, CmykStaysCmykWhenMadeSmallerAndBecomesRgbInWebp) {
  Raster c(Modus::CMYK, 40, 30);
  for (std::size_t i = 0; i < c.daten.size(); i += 4) c.daten[i] = 200, c.daten[i + 3] = 20;
  const fs::path quelle = ablegen("druck.jpg", jpeg_schreiben(c, JpegArt{}));
  const Raster klein = lesen(umwandeln(quelle, "klein").aus);
  EXPECT_EQ(klein.modus, Modus::CMYK);
  EXPECT_NEAR(klein.px(10, 10)[0], 200, 4);
  EXPECT_EQ(lesen(umwandeln(quelle, "webp").aus).modus, Modus::RGB);
}

TEST_F(BildUmwandeln, OrientationIsAppliedAndOnlyKeptMetadataCarriesTheOtherTags) {
  Raster r = farbig(40, 20);
  std::memset(r.px(0, 0), 0, 3);  // a black top-left corner
  const fs::path quelle = ablegen("hoch.jpg", jpeg_schreiben(r, JpegArt{95, true, false, true}, "", exif_mit(6, "Testkamera")));
  ASSERT_EQ(orientierung(lesen(quelle).exif), 6);
  ziele::Optionen behalten;
  behalten.metadaten_behalten = true;
  const Raster mit = lesen(umwandeln(quelle, "jpg", behalten).aus);
  EXPECT_EQ(mit.breite, 20);
  EXPECT_EQ(mit.hoehe, 40);
  // Orientation 6 turns clockwise: the top-left corner goes top-right.
  EXPECT_LT(mit.px(19, 0)[0], 40);
  EXPECT_TRUE(hat_tag(mit.exif, EXIF_TAG_MAKE));
  EXPECT_FALSE(hat_tag(mit.exif, EXIF_ORIENTIERUNG));
  EXPECT_EQ(lesen(umwandeln(quelle, "png", behalten).aus).exif.empty(), false);
  EXPECT_TRUE(lesen(umwandeln(quelle, "jpg").aus).exif.empty());
}

struct IcoEintrag {
  int groesse;
  Raster bild;
};
std::vector<IcoEintrag> ico_eintraege(const std::string& d) {
  auto le = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(d[at + static_cast<std::size_t>(i)]);
    return v;
  };
  std::vector<IcoEintrag> aus;
  for (std::uint32_t i = 0; i < le(4, 2); ++i) {
    const std::size_t at = 6 + 16 * i;
    const int g = le(at, 1) == 0 ? 256 : static_cast<int>(le(at, 1));
    aus.push_back({g, png_lesen(d.substr(le(at + 12, 4), le(at + 8, 4)))});
  }
  return aus;
}

TEST_F(BildUmwandeln, IconsCentreThePictureOnATransparentSquare) {
  struct Fall {
    int b, h;
    std::vector<int> groessen;
    int gx, gy;  // the first opaque pixel on the largest size
  };
  const std::vector<Fall> faelle = {
      {10, 10, {16}, 3, 3},
      {100, 50, {16, 24, 32, 48, 64}, 0, 16},
      {4000, 1000, {16, 24, 32, 48, 64, 128, 256}, 0, 96},
  };
  for (const auto& f : faelle) {
    const fs::path quelle = ablegen("i" + std::to_string(f.b) + ".jpg", jpeg_schreiben(farbig(f.b, f.h), JpegArt{}));
    ziele::Optionen klein;
    klein.qualitaet = Qualitaet::KLEINSTE;
    const auto l = umwandeln(quelle, "ico", klein);
    EXPECT_TRUE(l.hinweise.empty()) << f.b;
    const auto e = ico_eintraege(quorvel::testing::read_file(l.aus));
    std::vector<int> groessen;
    for (const auto& x : e) groessen.push_back(x.groesse);
    EXPECT_EQ(groessen, f.groessen) << f.b;
    const Raster& gross = e.back().bild;
    ASSERT_EQ(gross.modus, Modus::RGBA);
    EXPECT_LT(gross.px(f.gx, std::max(0, f.gy - 2))[3], 128) << f.b;
    EXPECT_EQ(gross.px(f.gx + 1, f.gy + 1)[3], 255) << f.b;
  }
}

TEST_F(BildUmwandeln, SmallestLevelShrinksTheLongSideWithAHint) {
  const fs::path gross = ablegen("gross.jpg", jpeg_schreiben(farbig(5000, 3000), JpegArt{70, false, false, false}));
  ziele::Optionen klein;
  klein.qualitaet = Qualitaet::KLEINSTE;
  const auto l = umwandeln(gross, "jpg", klein);
  const Raster aus = lesen(l.aus);
  EXPECT_EQ(aus.breite, 2560);
  EXPECT_EQ(aus.hoehe, 1536);
  ASSERT_EQ(l.hinweise.size(), 1u);
  EXPECT_EQ(l.hinweise[0].k(), "konv.h.kleinsteVerkleinert");
  EXPECT_EQ(l.hinweise[0].text(),
            "Bei \u201EKleinste Datei\u201C wurde das Bild auf höchstens 2560 Pixel Kantenlänge verkleinert (2560 x "
            "1536 statt 5000 x 3000). Für die volle Auflösung eine andere Stufe wählen.");
  const fs::path passt = ablegen("passt.jpg", jpeg_schreiben(farbig(2560, 1000), JpegArt{70, false, false, false}));
  EXPECT_TRUE(umwandeln(passt, "jpg", klein).hinweise.empty());
}

std::string animation(const fs::path& ziel, int bilder, std::optional<int> dauer) {
  auto w = gif_animation(ziel, 0);
  for (int i = 0; i < bilder; ++i) {
    Raster r(Modus::RGBA, 4, 4);
    for (std::size_t k = 0; k < r.daten.size(); k += 4) r.daten[k] = static_cast<std::uint8_t>(i * 40), r.daten[k + 3] = 255;
    w->bild(r, dauer.value_or(0));
  }
  w->ende();
  return quorvel::testing::read_file(ziel);
}

TEST_F(BildUmwandeln, AnAnimationStaysAnimatedOnlyAsGifOrWebp) {
  const fs::path quelle = ordner / "anim.gif";
  animation(quelle, 3, 250);
  const auto klein = umwandeln(quelle, "klein");
  EXPECT_TRUE(klein.hinweise.empty());
  std::vector<int> dauern;
  bilder_lesen(klein.aus, [&](Raster&& r, int schleifen) {
    dauern.push_back(r.dauer_ms);
    EXPECT_EQ(schleifen, 0);
  });
  EXPECT_EQ(dauern, (std::vector<int>{250, 250, 250}));
  int webp_bilder = 0;
  bilder_lesen(umwandeln(quelle, "webp").aus, [&](Raster&&, int) { ++webp_bilder; });
  EXPECT_EQ(webp_bilder, 3);
  for (const char* z : {"png", "jpg", "ico", "pdf"}) {
    const auto l = umwandeln(quelle, z);
    ASSERT_EQ(l.hinweise.size(), 1u) << z;
    EXPECT_EQ(l.hinweise[0].k(), "konv.h.animiert") << z;
  }
}

TEST_F(BildUmwandeln, AFrameWithoutDurationShowsAHundredMilliseconds) {
  const fs::path quelle = ordner / "ohne.gif";
  animation(quelle, 2, std::nullopt);
  std::vector<int> dauern;
  bilder_lesen(umwandeln(quelle, "webp").aus, [&](Raster&& r, int) { dauern.push_back(r.dauer_ms); });
  EXPECT_EQ(dauern, (std::vector<int>{100, 100}));
}

TEST_F(BildUmwandeln, SixHundredFramesConvertAndOneMoreIsRefusedBeforeDecoding) {
  const fs::path erlaubt = ordner / "600.gif";
  animation(erlaubt, 600, 10);
  EXPECT_EQ(code_von(erlaubt, "klein"), "kein Fehler");
  const fs::path zu_viel = ordner / "601.gif";
  animation(zu_viel, 601, 10);
  int gemeldet = 0;
  const erkennung::Erkannt e = erkennung::erkenne(zu_viel);
  ausfuehrung::Fortschritt f{[&](double w) { gemeldet += w > 0.05; }, {}};
  try {
    bild_umwandeln(e, ziel(e, "klein"), {}, faehig(), ordner / "x.gif", f, fehler::Abbruch());
    FAIL() << "601 frames converted";
  } catch (const KonverterFehler& k) {
    EXPECT_EQ(k.code, "K-ZU-GROSS");
    EXPECT_EQ(k.meldung.k(), "konv.m.animationZuViele");
  }
  EXPECT_EQ(gemeldet, 0);  // no frame was decoded
}

TEST_F(BildUmwandeln, BrokenFilesFailWithTheirOwnSentences) {
  const std::string jpeg = jpeg_schreiben(farbig(200, 200), JpegArt{90, false, false, false});
  const std::string png = png_schreiben(farbig(64, 64), 6, false);
  std::string png_kaputt = png;
  for (std::size_t i = png.size() / 2; i < png.size() / 2 + 40; ++i) png_kaputt[i] = static_cast<char>(png_kaputt[i] ^ 0x5a);
  struct Fall {
    const char* name;
    std::string bytes;
    const char* erwartet;
  };
  const std::vector<Fall> faelle = {
      {"abgeschnitten.jpg", jpeg.substr(0, jpeg.size() / 2), "K-BILD-ABGESCHNITTEN konv.m.bildAbgeschnitten"},
      {"abgeschnitten.png", png.substr(0, png.size() * 2 / 3), "K-BILD-ABGESCHNITTEN konv.m.bildAbgeschnitten"},
      {"kaputt.png", png_kaputt, "K-BILD-DEFEKT konv.m.bildDefekt"},
      {"keins.png", png.substr(0, 8) + std::string(200, 'x'), "K-DATEI-DEFEKT konv.m.bildKeinBild"},
  };
  for (const auto& f : faelle) {
    const fs::path p = ablegen(f.name, f.bytes);
    const erkennung::Erkannt e(p, erkennung::Typ::BILD, fs::path(f.name).extension().string().substr(1), "Bild");
    try {
      bild_umwandeln(e, ziel(e, "webp"), {}, faehig(),
                     ordner / "x.webp", {}, fehler::Abbruch());
      ADD_FAILURE() << f.name << " converted";
    } catch (const KonverterFehler& k) {
      EXPECT_EQ(k.code + " " + k.meldung.k(), f.erwartet) << f.name;
      EXPECT_EQ(k.technisch.find(ordner.string()), std::string::npos) << f.name;
    }
  }
}

TEST_F(BildUmwandeln, PdfPageMeasuresThePictureAtTheLevelsResolution) {
  const fs::path quelle = ablegen("seite.png", png_schreiben(farbig(300, 150), 6, false));
  const std::string pdf = quorvel::testing::read_file(umwandeln(quelle, "pdf").aus);
  EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  EXPECT_NE(pdf.find("/MediaBox [0 0 144 72]"), std::string::npos);
  EXPECT_NE(pdf.find("/Filter /DCTDecode"), std::string::npos);
  ziele::Optionen ziel;
  ziel.zielgroesse_mb = 0.0001;  // no effect on PDF
  EXPECT_TRUE(umwandeln(quelle, "pdf", ziel).hinweise.empty());
}

TEST_F(BildUmwandeln, TheJobRunnerPublishesTheConvertedPicture) {
  const fs::path quelle = ablegen("foto.png", png_schreiben(farbig(120, 80), 6, false));
  ausfuehrung::Auftrag a(quelle, "jpg");
  const auto r = ausfuehrung::umwandeln(a, {}, std::nullopt, faehig());
  const Raster aus = lesen(r.ausgabe);
  EXPECT_EQ(aus.breite, 120);
  EXPECT_EQ(aus.modus, Modus::RGB);
  EXPECT_EQ(r.ausgabe.extension(), ".jpg");
}

// A PNG whose header claims `b` x `h` pixels and that holds no pixel data.
std::string png_kopf(std::uint32_t b, std::uint32_t h) {
  auto be = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  auto stueck = [&](const std::string& art_und_daten) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(art_und_daten.data()), static_cast<uInt>(art_und_daten.size())));
    return be(static_cast<std::uint32_t>(art_und_daten.size() - 4)) + art_und_daten + be(crc);
  };
  return std::string("\x89PNG\r\n\x1a\n", 8) + stueck("IHDR" + be(b) + be(h) + std::string("\x08\x02\x00\x00\x00", 5)) +
         stueck("IDAT\x78\x9c") + stueck("IEND");
}

TEST_F(BildUmwandeln, APictureAboveThePixelLimitIsRefusedBeforeDecoding) {
  const fs::path riesig = ablegen("riesig.png", png_kopf(20000, 20000));
  const erkennung::Erkannt e(riesig, erkennung::Typ::BILD, "png", "PNG");
  try {
    bild_umwandeln(e, ziel(e, "jpg"), {}, faehig(), ordner / "x.jpg", {}, fehler::Abbruch());
    FAIL() << "converted";
  } catch (const KonverterFehler&) {
    FAIL() << "the general mapping names this one";
  } catch (...) {
    EXPECT_EQ(fehler::aus_ausnahme(std::current_exception()).code, "K-BILD-ZU-GROSS");
  }
  EXPECT_FALSE(fs::exists(ordner / "x.jpg"));
}

TEST_F(BildUmwandeln, ACancelledJobLeavesNoOutput) {
  const fs::path quelle = ablegen("foto.png", png_schreiben(farbig(64, 64), 6, false));
  fehler::Abbruch abbruch;
  abbruch.setzen();
  const erkennung::Erkannt e = erkennung::erkenne(quelle);
  EXPECT_THROW(bild_umwandeln(e, ziel(e, "jpg"), {}, faehig(), ordner / "x.jpg", {}, abbruch), fehler::KonverterAbbruch);
  EXPECT_THROW(ausfuehrung::umwandeln(ausfuehrung::Auftrag(quelle, "jpg"), {}, abbruch, faehig()), fehler::KonverterAbbruch);
  EXPECT_EQ(std::distance(fs::directory_iterator(ordner), fs::directory_iterator()), 1);
}

TEST_F(BildUmwandeln, TheMeasuredEstimateEncodesAWindowAsTheConversionWould) {
  Raster gross = farbig(2400, 1600);
  const fs::path quelle = ablegen("gross.png", png_schreiben(gross, 1, false));
  const erkennung::Erkannt e = erkennung::erkenne(quelle);
  const ziele::Ziel z = ziel(e, "jpg");
  const auto s = messen::schaetze_gemessen(e, z, {}, faehig());
  EXPECT_TRUE(s.gemessen);
  const auto l = umwandeln(quelle, "jpg");
  const double echt = static_cast<double>(fs::file_size(l.aus));
  EXPECT_GT(static_cast<double>(s.bytes), echt / 3);
  EXPECT_LT(static_cast<double>(s.bytes), echt * 3);
  // An animation to an animated format is not sampled: the rule of thumb answers.
  const fs::path anim = ordner / "a.gif";
  animation(anim, 3, 100);
  const erkennung::Erkannt ea = erkennung::erkenne(anim);
  EXPECT_FALSE(messen::schaetze_gemessen(ea, ziel(ea, "webp"), {}, faehig()).gemessen);
}

}  // namespace
}  // namespace quorvel::konverter::bild
