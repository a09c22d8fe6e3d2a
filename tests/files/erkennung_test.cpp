#include "files/konverter/erkennung.h"
#include "files/konverter/erkennung_teile.h"
#include "files/konverter/fehler.h"
#include "files/konverter/medien/medien.h"

#include "core/file_ops.h"

#include <gtest/gtest.h>

#include <string>

#include "data_folders.h"
#include "konverter_korpus.h"
#include "test_files.h"

namespace quorvel::konverter::erkennung {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(Formate, TableOrderAndDerivedExtensions) {
  EXPECT_EQ(FORMATE().size(), 34u);
  EXPECT_EQ(Typ::BILD, "bild");
  const auto alle = alle_endungen();
  ASSERT_GE(alle.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(alle.begin(), alle.begin() + 5),
            (std::vector<std::string>{".mp4", ".m4v", ".mov", ".qt", ".webm"}));
  for (const char* doppelt : {".mp4", ".ogg", ".asf"}) EXPECT_EQ(std::count(alle.begin(), alle.end(), doppelt), 1);
  EXPECT_TRUE(ist_medienformat("wma"));
  EXPECT_FALSE(ist_medienformat("jpg"));
  EXPECT_EQ(format("zip")->typ, Typ::UNBEKANNT);
}

TEST(Erkannt, ExtensionAndDefaults) {
  EXPECT_EQ(Erkannt("a/Foto.JPG", Typ::BILD, "jpg", "x").endung(), ".jpg");
  EXPECT_EQ(Erkannt("a/ohne", Typ::BILD, "jpg", "x").endung(), "");
  EXPECT_EQ(Erkannt("a/b.tar.gz", Typ::BILD, "jpg", "x").endung(), ".gz");
  const Erkannt e("x", Typ::VIDEO, "mp4", "MP4-Video");
  EXPECT_EQ(e.groesse, 0u);
  EXPECT_TRUE(e.endung_passt && e.lesbar);
  EXPECT_TRUE(e.grund.empty());
  EXPECT_FALSE(e.dauer || e.breite || e.fps || e.audio_bitrate);
  EXPECT_EQ(e.drehung, 0);
  EXPECT_FALSE(e.hat_bild || e.hat_ton || e.animiert || e.masse_gedreht);
}

TEST(Signatur, TheChainInItsOrder) {
  struct Fall {
    std::string kopf;
    const char* key;
  };
  const std::string nullen(4, '\0');
  const Fall faelle[] = {
      {"%PDF-1.7", "pdf"},
      {"\x89PNG\r\n\x1a\n....", "png"},
      {"\xFF\xD8\xFF\xE0", "jpg"},
      {"GIF89a....", "gif"},
      {"BM" + std::string(4, 'x') + nullen + "....", "bmp"},
      {"BM" + std::string(4, 'x') + nullen + "...", ""},  // 13 bytes: too short for a bitmap
      {"RIFF....WEBP", "webp"},
      {"RIFF....WAVE", "wav"},
      {"RIFF....AVI ", "avi"},
      {"RIFF....RMID", ""},  // another RIFF ends the chain empty
      {"RIFF....WAV", ""},   // cut before byte 12: tested further
      {"II*\0"s, "tiff"},
      {"MM\0*"s, "tiff"},
      {"\0\0\1\0\1\0"s, "ico"},
      {"\0\0\1\0\0\0"s, ""},  // an icon of no images
      {"\0\0\0\x18" "ftypavif"s, "avif"},
      {"\0\0\0\x18" "ftypmif1"s, "heic"},
      {"\0\0\0\x18" "ftypM4B "s, "m4a"},
      {"\0\0\0\x18" "ftypqt  "s, "mov"},
      {"\0\0\0\x18" "ftypisom"s, "mp4"},
      {"fLaC", "flac"},
      {"OggS", "ogg"},
      {"ID3\x04", "mp3"},
      {"FORM....AIFC", "aiff"},
      {"FORM....XXXX", ""},
      {"\x1A\x45\xDF\xA3....webm", "webm"},
      {"\x1A\x45\xDF\xA3....matroska", "mkv"},
      {"FLV\x01", "flv"},
      {"\x30\x26\xB2\x75\x8E\x66\xCF\x11", "wmv"},
      {"\xFF\xF1", "aac"},
      {"\xFF\xF9", "aac"},
      {"\xFF\xFB", "mp3"},
      {"\xFF\xF3", "mp3"},
      {"\xFF\xFE", "mp3"},  // a UTF-16 mark that did not decode
      {"PK\x03\x04", "zip"},
      {"hallo", ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(teile::magic(f.kopf), f.key) << f.kopf;
}

TEST(TextDekodieren, EncodingsAttemptsAndControlCharacters) {
  struct Fall {
    std::string roh;
    const char* kodierung;  // nullptr: not text
  };
  const std::string utf8_zeichen = "\xC3\xA4";
  const Fall faelle[] = {
      {"", "utf-8"},
      {"abc\xE2\x82", "utf-8"},  // cut inside the last character
      {"abc\xE2", "utf-8"},
      {"abc\0"s, nullptr},
      {"\xEF\xBB\xBF", "utf-8-sig"},
      {"\xFF\xFE", "utf-16"},
      {"\xFF\xFE\0\0"s, "utf-16"},
      {"\xFE\xFF\0A"s, "utf-16"},
      {"Gr\xE4" "sse", "cp1252"},
      {"ab\x81" "cdef", nullptr},  // 0x81 has no character and is not cut off
      {"ab\x8D" "cdef", nullptr},
      {"ab\x8F" "cdef", nullptr},
      {"ab\x90" "cdef", nullptr},
      {"ab\x9D" "cdef", nullptr},
      {"\x1B\x1B" + std::string(248, 'a'), "utf-8"},
      {"\x1B\x1B\x1B" + std::string(247, 'a'), nullptr},
      {std::string(10, '\x01') + std::string(990, 'a'), "utf-8"},
      {std::string(11, '\x01') + std::string(989, 'a'), nullptr},
      {"\t\r\f\v\n" + std::string(10, '\t'), "utf-8"},
      {"\x1B\x1B\x1B" "\xE4", nullptr},  // too many controls in UTF-8: cp1252 is never tried
  };
  for (const auto& f : faelle) {
    const auto d = teile::text_dekodieren(f.roh);
    if (!f.kodierung) {
      EXPECT_FALSE(d) << f.roh;
      continue;
    }
    ASSERT_TRUE(d) << f.roh;
    EXPECT_EQ(d->kodierung, f.kodierung) << f.roh;
  }
  EXPECT_EQ(teile::text_dekodieren("abc\xE2\x82")->text, U"abc");
  EXPECT_EQ(teile::text_dekodieren("\xEF\xBB\xBF")->text, U"");
  // A bad byte among the last three is cut off rather than read as cp1252.
  EXPECT_EQ(teile::text_dekodieren("Gr\xE4")->text, U"Gr");
  EXPECT_EQ(teile::text_dekodieren("Gr\xE4" "sse")->text, U"Gr\u00e4sse");
}

TEST(CsvTrenner, FieldsCountedAsATableReaderCountsThem) {
  struct Fall {
    std::u32string text;
    const char* trenner;
  };
  std::u32string zwanzig;
  for (int i = 0; i < 20; ++i) zwanzig += U"a;b\n";
  const Fall faelle[] = {
      {U"a;b;c", ""},
      {U"a;b;c\n\n  \n1;2;3\n", ";"},
      {U"a,b;c\n1,2;3", ","},
      {U"1,5;2,5\n3,5;4,5", ","},  // German decimals in a semicolon table: "," splits alike
      {U"\"x,y\",z\n1,2", ","},
      {U"a;b;\na;b", ""},
      {U"a\tb\nc\td", "\t"},
      {U"a|b\nc|d", "|"},
      {U"a b\nc d", ""},
      {zwanzig + U"a;b;c\n", ";"},  // only the first 20 lines count
      {U"\"a;b\";c\n\"x\"\"y\";z", ";"},
      {U"\"offen;b\nx;y", ""},
      {U"a\u2028b;c\r\nd;e\rf;g", ""},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(teile::csv_trenner(f.text), f.trenner) << std::string(f.text.begin(), f.text.end());
  }
}

TEST(IstHtml, DoctypeTagsAndTheFirst2048Characters) {
  EXPECT_TRUE(teile::ist_html(U"\n\n  <!DOCTYPE HTML><p>"));
  EXPECT_TRUE(teile::ist_html(U"Text mit <html> darin"));
  EXPECT_TRUE(teile::ist_html(U"<head></head><body>"));
  EXPECT_FALSE(teile::ist_html(U"<body> allein"));
  EXPECT_FALSE(teile::ist_html(std::u32string(2048, U'x') + U"<html>"));
}

TEST(Drehung, RoundingAndTheSwap) {
  EXPECT_EQ(medien::drehung_runden(90.0), 90);
  EXPECT_EQ(medien::drehung_runden(-90.0), 270);
  EXPECT_EQ(medien::drehung_runden(181.4), 180);
  EXPECT_EQ(medien::drehung_runden(91.6), 0);
  EXPECT_EQ(medien::drehung_runden(std::nan("")), 0);
  Erkannt e("x", Typ::VIDEO, "mp4", "MP4-Video");
  e.breite = 1920;
  e.hoehe = 1080;
  teile::drehung_lesen(e, 90);
  teile::drehung_lesen(e, 90);
  EXPECT_EQ(*e.breite, 1080);
  EXPECT_EQ(*e.hoehe, 1920);
  EXPECT_TRUE(e.masse_gedreht);
  Erkannt ohne("x", Typ::VIDEO, "mp4", "MP4-Video");
  ohne.breite = 0;
  ohne.hoehe = 0;
  teile::drehung_lesen(ohne, 270);
  EXPECT_EQ(ohne.drehung, 270);
  EXPECT_FALSE(ohne.masse_gedreht);
}

// One row per sample: what detection makes of it, read from the content.
TEST(Erkenne, TheCorpus) {
  const fs::path& d = testing::korpus::ordner();
  struct Fall {
    const char* datei;
    const char* key;
    Typ typ;
    const char* name;
    bool endung_passt;
    bool lesbar;
    const char* grund_key;
  };
  const Fall faelle[] = {
      {"film.mp4", "mp4", Typ::VIDEO, "MP4-Video", true, true, ""},
      {"ton.mp4", "m4a", Typ::AUDIO, "M4A-Audio", true, true, ""},
      {"gedreht.mp4", "mp4", Typ::VIDEO, "MP4-Video", true, true, ""},
      {"clip.ogv", "ogv", Typ::VIDEO, "Ogg-Video", true, true, ""},
      {"lied.mp3", "mp3", Typ::AUDIO, "MP3-Audio", true, true, ""},
      {"ton.wav", "wav", Typ::AUDIO, "WAV-Audio", true, true, ""},
      {"ton.flac", "flac", Typ::AUDIO, "FLAC-Audio", true, true, ""},
      {"bewegt.gif", "gif", Typ::BILD, "GIF-Bild", true, true, ""},
      {"cover.png", "png", Typ::BILD, "PNG-Bild", true, true, ""},
      {"bild.bmp", "bmp", Typ::BILD, "BMP-Bild", true, true, ""},
      {"bild.tif", "tiff", Typ::BILD, "TIFF-Bild", true, true, ""},
      {"bild.webp", "webp", Typ::BILD, "WebP-Bild", true, true, ""},
      {"symbol.ico", "ico", Typ::BILD, "Symbol (ICO)", true, true, ""},
      {"riesig.png", "png", Typ::BILD, "PNG-Bild", true, false, "konv.m.bildZuGross"},
      {"brief.docx", "docx", Typ::DOKUMENT, "Word-Dokument", true, true, ""},
      {"brief_als.zip", "docx", Typ::DOKUMENT, "Word-Dokument", false, true, ""},
      {"tabelle.xlsx", "xlsx", Typ::TABELLE, "Excel-Tabelle", true, true, ""},
      {"folien.pptx", "pptx", Typ::DOKUMENT, "PowerPoint-Datei", true, true, ""},
      {"text.odt", "zip", Typ::UNBEKANNT, "ZIP-Archiv", false, true, ""},
      {"archiv.zip", "zip", Typ::UNBEKANNT, "ZIP-Archiv", true, true, ""},
      {"abgeschnitten.zip", "zip", Typ::UNBEKANNT, "ZIP-Archiv", true, true, ""},
      {"notiz.txt", "txt", Typ::DOKUMENT, "Textdatei", true, true, ""},
      {"notiz16.txt", "txt", Typ::DOKUMENT, "Textdatei", true, true, ""},
      {"alt.txt", "txt", Typ::DOKUMENT, "Textdatei", true, true, ""},
      {"seite.txt", "html", Typ::DOKUMENT, "Webseite (HTML)", false, true, ""},
      {"daten", "csv", Typ::TABELLE, "CSV-Tabelle", false, true, ""},
      {"binaer.dat", "mp3", Typ::AUDIO, "MP3-Audio", false, false, "konv.m.defekt"},
      {"foto.heic", "heic", Typ::BILD, "HEIC-Bild", true, false, "konv.m.heic"},
      {"kaputt.jpg", "jpg", Typ::BILD, "JPG-Bild", true, false, "konv.m.defekt"},
      {"leer.mp4", "unbekannt", Typ::UNBEKANNT, "Leere Datei", true, false, "konv.m.leer"},
      {"rauschen.bin", "unbekannt", Typ::UNBEKANNT, "Unbekannte Datei", true, true, "konv.m.artUnbekannt"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.datei);
    const std::string vorher = testing::read_file(d / f.datei);
    const Erkannt e = erkenne(d / f.datei);
    EXPECT_EQ(e.format, f.key);
    EXPECT_EQ(e.typ, f.typ);
    EXPECT_EQ(e.anzeigename, f.name);
    EXPECT_EQ(e.endung_passt, f.endung_passt);
    EXPECT_EQ(e.lesbar, f.lesbar);
    EXPECT_EQ(e.grund.k(), f.grund_key);
    EXPECT_EQ(e.groesse, vorher.size());
    EXPECT_EQ(testing::read_file(d / f.datei), vorher);
  }
}

TEST(Erkenne, WhatTheProbesRead) {
  const fs::path& d = testing::korpus::ordner();
  const Erkannt film = erkenne(d / "film.mp4");
  EXPECT_EQ(film.breite, 64);
  EXPECT_EQ(film.hoehe, 48);
  EXPECT_TRUE(film.hat_bild && film.hat_ton);
  EXPECT_EQ(film.video_codec, "mpeg4");
  EXPECT_EQ(film.audio_codec, "aac");
  EXPECT_EQ(film.abtastrate, 44100);
  EXPECT_EQ(film.kanaele, 1);
  ASSERT_TRUE(film.fps && film.dauer);
  EXPECT_DOUBLE_EQ(*film.fps, 10.0);
  EXPECT_NEAR(*film.dauer, 1.0, 0.1);
  // The matrix written as 90 degrees reads back from the mp4 as -90, as
  // ffprobe shows it too; -90 is 270.
  const Erkannt gedreht = erkenne(d / "gedreht.mp4");
  EXPECT_EQ(gedreht.drehung, 270);
  EXPECT_EQ(gedreht.breite, 48);
  EXPECT_EQ(gedreht.hoehe, 64);
  EXPECT_TRUE(gedreht.masse_gedreht);
  EXPECT_EQ(film.drehung, 0);
  const Erkannt kopfueber = erkenne(d / "kopfueber.mp4");
  EXPECT_EQ(kopfueber.drehung, 180);
  EXPECT_EQ(kopfueber.breite, 64);
  EXPECT_FALSE(kopfueber.masse_gedreht);
  const Erkannt lied = erkenne(d / "lied.mp3");
  EXPECT_TRUE(lied.hat_ton);
  EXPECT_FALSE(lied.hat_bild);
  EXPECT_FALSE(lied.breite);
  ASSERT_TRUE(lied.audio_bitrate);
  EXPECT_GT(*lied.audio_bitrate, 0);
  EXPECT_TRUE(erkenne(d / "bewegt.gif").animiert);
  EXPECT_FALSE(erkenne(d / "cover.png").animiert);
  EXPECT_EQ(erkenne(d / "cover.png").breite, 32);
  EXPECT_EQ(erkenne(d / "notiz16.txt").kodierung, "utf-16");
  EXPECT_EQ(erkenne(d / "alt.txt").kodierung, "cp1252");
  EXPECT_EQ(erkenne(d / "notiz.txt").kodierung, "utf-8");
  EXPECT_EQ(erkenne(d / "daten").trenner, ";");
  EXPECT_FALSE(erkenne(d / "foto.heic").breite);
  for (const char* bild : {"bild.bmp", "bild.tif", "bild.webp"}) {
    const Erkannt b = erkenne(d / bild);
    EXPECT_EQ(b.breite, 40) << bild;
    EXPECT_EQ(b.hoehe, 20) << bild;
    EXPECT_TRUE(b.hat_bild) << bild;
    EXPECT_FALSE(b.animiert) << bild;
  }
  EXPECT_EQ(erkenne(d / "symbol.ico").breite, 48);
}

class ErkenneDateien : public quorvel::testing::DataFolderTest {
 protected:
  void TearDown() override {
    file_ops::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  fs::path datei(const std::string& name, const std::string& bytes) {
    testing::write_file(work() / name, bytes);
    return work() / name;
  }
};

TEST_F(ErkenneDateien, OnlyAnUnreadableFileRaises) {
  fs::create_directories(work() / "ordner");
  for (const fs::path& p : {work() / "ordner", work() / "fehlt.mp4"}) {
    try {
      erkenne(p);
      ADD_FAILURE() << p;
    } catch (const fehler::KonverterFehler& f) {
      EXPECT_EQ(f.code, "K-DATEI-FEHLT");
    }
  }
  const auto p = datei("gesperrt.txt", "Inhalt");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Read ? std::make_error_code(std::errc::permission_denied) : std::error_code{};
  });
  try {
    erkenne(p);
    ADD_FAILURE();
  } catch (const fehler::KonverterFehler& f) {
    EXPECT_EQ(f.code, "K-DATEI-GESPERRT");
  }
}

TEST_F(ErkenneDateien, TextKindsByContentAndExtension) {
  struct Fall {
    const char* name;
    const char* inhalt;
    const char* key;
    bool endung_passt;
    const char* trenner;
  };
  const Fall faelle[] = {
      {"ohne", "nur Text", "txt", true, ""},
      {"ohne_tabelle", "a;b\nc;d", "csv", false, ";"},
      {"tabelle.txt", "a;b\nc;d", "txt", true, ""},
      {"liste.tsv", "eins\nzwei", "csv", true, "\t"},
      {"eine.csv", "a;b", "csv", true, ","},
      {"notiz.md", "# Titel", "md", true, ""},
  };
  for (const auto& f : faelle) {
    const Erkannt e = erkenne(datei(f.name, f.inhalt));
    EXPECT_EQ(e.format, f.key) << f.name;
    EXPECT_EQ(e.endung_passt, f.endung_passt) << f.name;
    EXPECT_EQ(e.trenner, f.trenner) << f.name;
  }
}

}  // namespace
}  // namespace quorvel::konverter::erkennung
