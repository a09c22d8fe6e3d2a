#include "watch/bild_sicher.h"

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::bild_sicher {
namespace {

using Pixel = std::function<std::array<std::uint8_t, 4>(int, int)>;

void be32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

void chunk(std::string& png, const std::string& typ, const std::string& inhalt) {
  be32(png, static_cast<std::uint32_t>(inhalt.size()));
  const std::string roh = typ + inhalt;
  png += roh;
  be32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(roh.data()), static_cast<uInt>(roh.size()))));
}

std::string ihdr(std::uint32_t breite, std::uint32_t hoehe, bool alpha) {
  std::string d;
  be32(d, breite);
  be32(d, hoehe);
  d += '\x08';
  d += alpha ? '\x06' : '\x02';
  d += std::string(3, '\0');
  return d;
}

std::string zlib(const std::string& roh) {
  uLongf n = compressBound(static_cast<uLong>(roh.size()));
  std::string out(n, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(roh.data()),
                     static_cast<uLong>(roh.size())),
            Z_OK);
  out.resize(n);
  return out;
}

const std::string SIGNATUR = "\x89PNG\r\n\x1a\n";

// A PNG of the test's own, with chunks before the image data and bytes
// behind its end as a crafted file carries them.
std::string png(int breite, int hoehe, bool alpha, const Pixel& pixel,
                const std::vector<std::pair<std::string, std::string>>& vorher = {}, const std::string& dahinter = "") {
  std::string p = SIGNATUR;
  chunk(p, "IHDR", ihdr(static_cast<std::uint32_t>(breite), static_cast<std::uint32_t>(hoehe), alpha));
  for (const auto& [typ, inhalt] : vorher) chunk(p, typ, inhalt);
  std::string zeilen;
  for (int y = 0; y < hoehe; ++y) {
    zeilen += '\0';
    for (int x = 0; x < breite; ++x) {
      const auto px = pixel(x, y);
      for (int k = 0; k < (alpha ? 4 : 3); ++k) zeilen += static_cast<char>(px[static_cast<std::size_t>(k)]);
    }
  }
  chunk(p, "IDAT", zlib(zeilen));
  chunk(p, "IEND", "");
  return p + dahinter;
}

Pixel verlauf() {
  return [](int x, int y) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 128, 255};
  };
}

// Only the first bytes matter to the header check.
std::string nur_kopf(std::uint32_t breite, std::uint32_t hoehe) {
  std::string p = SIGNATUR;
  chunk(p, "IHDR", ihdr(breite, hoehe, false));
  return p + std::string(68 - p.size(), '\0');
}

std::string riff(const std::string& tag, const std::string& rest) {
  std::string d = "RIFF" + std::string(4, '\0') + "WEBP" + tag + std::string(4, '\0') + rest;
  d.resize(std::max<std::size_t>(d.size(), 30), '\0');
  return d;
}

std::string fehler(const std::function<void()>& f) {
  try {
    f();
  } catch (const BildFehler& e) {
    return e.what();
  }
  return "<kein Fehler>";
}

std::pair<int, int> masse(const std::string& webp) {
  int w = 0;
  int h = 0;
  EXPECT_TRUE(WebPGetInfo(reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size(), &w, &h));
  return {w, h};
}

std::string webp_von(int breite, int hoehe, bool verlustfrei) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(breite * hoehe * 3), 90);
  std::uint8_t* out = nullptr;
  const std::size_t n = verlustfrei ? WebPEncodeLosslessRGB(rgb.data(), breite, hoehe, breite * 3, &out)
                                    : WebPEncodeRGB(rgb.data(), breite, hoehe, breite * 3, 80, &out);
  std::string d(reinterpret_cast<const char*>(out), n);
  WebPFree(out);
  return d;
}

std::string mit_exif(const std::string& webp) {
  WebPMux* mux = WebPMuxNew();
  const WebPData bild{reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size()};
  EXPECT_EQ(WebPMuxSetImage(mux, &bild, 1), WEBP_MUX_OK);
  const std::string exif = "Exif\0\0GPS 52.5 13.4";
  const WebPData block{reinterpret_cast<const std::uint8_t*>(exif.data()), exif.size()};
  EXPECT_EQ(WebPMuxSetChunk(mux, "EXIF", &block, 1), WEBP_MUX_OK);
  WebPData out;
  EXPECT_EQ(WebPMuxAssemble(mux, &out), WEBP_MUX_OK);
  std::string d(reinterpret_cast<const char*>(out.bytes), out.size);
  WebPDataClear(&out);
  WebPMuxDelete(mux);
  return d;
}

std::string animiert(int bilder) {
  WebPAnimEncoderOptions o;
  WebPAnimEncoderOptionsInit(&o);
  WebPAnimEncoder* enc = WebPAnimEncoderNew(8, 8, &o);
  WebPConfig c;
  WebPConfigInit(&c);
  for (int i = 0; i < bilder; ++i) {
    WebPPicture p;
    WebPPictureInit(&p);
    p.width = p.height = 8;
    std::vector<std::uint8_t> rgb(8 * 8 * 3, static_cast<std::uint8_t>(40 * i));
    WebPPictureImportRGB(&p, rgb.data(), 24);
    EXPECT_TRUE(WebPAnimEncoderAdd(enc, &p, i * 100, &c));
    WebPPictureFree(&p);
  }
  WebPAnimEncoderAdd(enc, nullptr, bilder * 100, nullptr);
  WebPData out;
  WebPDataInit(&out);
  EXPECT_TRUE(WebPAnimEncoderAssemble(enc, &out));
  std::string d(reinterpret_cast<const char*>(out.bytes), out.size);
  WebPDataClear(&out);
  WebPAnimEncoderDelete(enc);
  return d;
}

TEST(BildSicher, TheHeaderDecidesBeforeAnyDecoder) {
  std::string vp8x = riff("VP8X", std::string(8, '\0'));
  std::string vp8 = riff("VP8 ", std::string(10, '\0'));
  vp8[26] = '\x64';
  vp8[27] = '\xC0';  // width 100 with both scale bits set
  vp8[28] = '\x32';
  vp8[29] = '\x00';
  struct Fall {
    std::string daten;
    const char* art;
    std::string meldung;
  };
  const Fall faelle[] = {
      {"", "PNG", "leer"},
      {std::string(25000001, 'x'), "PNG", "zu gross: 25000001 Byte"},
      {nur_kopf(30000, 30000), "PNG", "Kante zu lang: 30000x30000"},
      {nur_kopf(10000, 4001), "PNG", "zu viele Pixel: 40010000"},
      {nur_kopf(0, 5), "PNG", "Masse unbrauchbar"},
      {SIGNATUR + std::string(15, '\0'), "PNG", "keine PNG-Signatur"},
      {"\xFF\xD8\xFF\xE0" + std::string(40, '\0'), "PNG", "keine PNG-Signatur"},
      {SIGNATUR + std::string(4, '\0') + "IDAT" + std::string(12, '\0'), "PNG", "PNG ohne IHDR an der erwarteten Stelle"},
      {riff("VP8L", ""), "WEBP", "verlustfreies WebP wird nicht angenommen"},
      {riff("ALPH", ""), "WEBP", "unbekannte WebP-Art: b'ALPH'"},
      {riff("a\\'\x01", ""), "WEBP", "unbekannte WebP-Art: b'a\\\\\\'\\x01'"},
      {"RIFF" + std::string(26, '\0'), "WEBP", "keine WebP-Signatur"},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(fehler([&] { (void)pruefe_kopf(f.daten, f.art); }), f.meldung) << f.meldung;
  }
  using Masse = std::pair<std::int64_t, std::int64_t>;
  EXPECT_EQ(pruefe_kopf(nur_kopf(10000, 4000), "PNG"), Masse(10000, 4000));
  EXPECT_EQ(pruefe_kopf(vp8x, "WEBP"), Masse(1, 1));
  EXPECT_EQ(pruefe_kopf(vp8, "WEBP"), Masse(100, 50));
  // A header that announces a huge image is refused by the header alone.
  EXPECT_EQ(fehler([&] { (void)bereite_auf(nur_kopf(30000, 30000)); }), "Kante zu lang: 30000x30000");
}

TEST(BildSicher, ScreenshotsComeOutAsSmallCleanWebP) {
  struct Fall {
    int breite, hoehe, soll_breite, soll_hoehe;
  };
  for (const Fall& f : {Fall{2560, 1440, 1920, 1080}, Fall{2148, 1000, 1919, 893}, Fall{1920, 1200, 1920, 1200},
                        Fall{10000, 1, 1920, 1}, Fall{3, 2, 3, 2}}) {
    const std::string webp = bereite_auf(png(f.breite, f.hoehe, false, verlauf()));
    EXPECT_EQ(masse(webp), std::pair(f.soll_breite, f.soll_hoehe)) << f.breite << "x" << f.hoehe;
    EXPECT_LE(webp.size(), MAX_FERTIG);
    EXPECT_TRUE(ist_sauber(webp));
  }
  // A WebP input takes the WebP decoder.
  EXPECT_EQ(masse(bereite_auf(webp_von(40, 30, false), "WEBP")), std::pair(40, 30));
}

TEST(BildSicher, NothingButPixelsRidesAlong) {
  const std::string geheim = "GPS 52.5208 13.4094";
  const std::string eingabe =
      png(16, 16, false, verlauf(),
          {{"iCCP", std::string("Profil\0\0", 8) + zlib(std::string(200, 'p') + geheim)},
           {"eXIf", "MM\0*" + geheim},
           {"tEXt", std::string("Description\0", 12) + geheim},
           {"tEXt", std::string("parameters\0", 11) + geheim}},
          "PK\x03\x04 zip behind the end " + geheim);
  const std::string webp = bereite_auf(eingabe);
  EXPECT_TRUE(ist_sauber(webp));
  EXPECT_EQ(webp.find(geheim), std::string::npos);
  EXPECT_EQ(webp.find("PK\x03\x04"), std::string::npos);
  // The check itself sees a block that is there.
  EXPECT_FALSE(ist_sauber(mit_exif(webp_von(16, 16, false))));
  EXPECT_TRUE(ist_sauber(webp_von(16, 16, false)));
}

TEST(BildSicher, AlphaIsDroppedNotComposited) {
  // Fully transparent pixels with a stored colour keep that colour.
  const std::string webp = bereite_auf(png(32, 32, true, [](int, int) { return std::array<std::uint8_t, 4>{200, 30, 60, 0}; }));
  int w = 0;
  int h = 0;
  std::uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size(), &w, &h);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(rgba[3], 255) << "no alpha in the output";
  EXPECT_NEAR(rgba[0], 200, 12);
  EXPECT_NEAR(rgba[1], 30, 12);
  EXPECT_NEAR(rgba[2], 60, 12);
  WebPFree(rgba);
}

TEST(BildSicher, RefusalsOfTheDecodeStep) {
  std::string actl;
  be32(actl, 2);
  be32(actl, 0);
  const std::string apng = png(8, 8, false, verlauf(), {{"acTL", actl}});
  EXPECT_EQ(fehler([&] { (void)bereite_auf(apng); }), "mehrere Einzelbilder");
  EXPECT_EQ(fehler([&] { (void)bereite_auf(animiert(2), "WEBP"); }), "mehrere Einzelbilder");
  // The PNG's image data cut off, and a WebP whose data is noise.
  std::string kaputt = png(64, 64, false, verlauf());
  kaputt.resize(kaputt.size() - 40);
  EXPECT_TRUE(fehler([&] { (void)bereite_auf(kaputt); }).starts_with("nicht lesbar: ")) << fehler([&] { (void)bereite_auf(kaputt); });
  std::string rauschen = webp_von(64, 64, false);
  for (std::size_t i = 40; i < rauschen.size(); ++i) rauschen[i] = static_cast<char>(i * 7);
  EXPECT_TRUE(fehler([&] { (void)bereite_auf(rauschen, "WEBP"); }).starts_with("nicht lesbar: "));
  // A WebP handed over as a PNG never reaches another decoder.
  EXPECT_EQ(fehler([&] { (void)bereite_auf(webp_von(8, 8, false)); }), "keine PNG-Signatur");
}

TEST(BildSicher, TheQualityLadderStartsAtTheCallersQuality) {
  std::vector<int> versuche;
  EXPECT_EQ(fehler([&] { (void)_bereite_auf(png(64, 64, false, verlauf()), "PNG", 50, 10, [&](int q) { versuche.push_back(q); }); }),
            "laesst sich nicht klein genug komprimieren");
  EXPECT_EQ(versuche, (std::vector<int>{50, 60, 45, 30}));
  versuche.clear();
  (void)_bereite_auf(png(64, 64, false, verlauf()), "PNG", 80, MAX_FERTIG, [&](int q) { versuche.push_back(q); });
  EXPECT_EQ(versuche, std::vector<int>{80}) << "the first that fits is returned";
}

}  // namespace
}  // namespace quorvel::bild_sicher
