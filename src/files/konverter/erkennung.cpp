#include "files/konverter/erkennung.h"

#include <zip.h>

#include "core/file_ops.h"
#include "core/text/utf.h"
#include "files/konverter/bild/bild.h"
#include "files/konverter/erkennung_teile.h"
#include "files/konverter/fehler.h"
#include "files/konverter/medien/medien.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

namespace quorvel::konverter::erkennung {
namespace fs = std::filesystem;
using texte::T;

namespace {

constexpr std::size_t KOPF = 65536;
constexpr std::size_t SIGNATUR = 64;

std::vector<Format> baue_formate() {
  using enum Typ;
  return {
      {"mp4", VIDEO, "MP4-Video", {".mp4", ".m4v"}},
      {"mov", VIDEO, "QuickTime-Video", {".mov", ".qt"}},
      {"webm", VIDEO, "WebM-Video", {".webm"}},
      {"mkv", VIDEO, "MKV-Video", {".mkv"}},
      {"avi", VIDEO, "AVI-Video", {".avi"}},
      {"flv", VIDEO, "Flash-Video", {".flv"}},
      {"wmv", VIDEO, "Windows-Video", {".wmv", ".asf"}},
      {"ogv", VIDEO, "Ogg-Video", {".ogv", ".ogg"}},
      {"mp3", AUDIO, "MP3-Audio", {".mp3"}},
      {"m4a", AUDIO, "M4A-Audio", {".m4a", ".m4b", ".mp4"}},
      {"aac", AUDIO, "AAC-Audio", {".aac"}},
      {"wav", AUDIO, "WAV-Audio", {".wav", ".wave"}},
      {"flac", AUDIO, "FLAC-Audio", {".flac"}},
      {"ogg", AUDIO, "Ogg-Audio", {".ogg", ".oga", ".opus"}},
      {"aiff", AUDIO, "AIFF-Audio", {".aif", ".aiff"}},
      {"wma", AUDIO, "Windows-Audio", {".wma", ".asf"}},
      {"jpg", BILD, "JPG-Bild", {".jpg", ".jpeg", ".jpe", ".jfif"}},
      {"png", BILD, "PNG-Bild", {".png"}},
      {"gif", BILD, "GIF-Bild", {".gif"}},
      {"webp", BILD, "WebP-Bild", {".webp"}},
      {"avif", BILD, "AVIF-Bild", {".avif"}},
      {"bmp", BILD, "BMP-Bild", {".bmp", ".dib"}},
      {"tiff", BILD, "TIFF-Bild", {".tif", ".tiff"}},
      {"ico", BILD, "Symbol (ICO)", {".ico"}},
      {"heic", BILD, "HEIC-Bild", {".heic", ".heif"}},
      {"pdf", DOKUMENT, "PDF-Dokument", {".pdf"}},
      {"docx", DOKUMENT, "Word-Dokument", {".docx"}},
      {"pptx", DOKUMENT, "PowerPoint-Datei", {".pptx"}},
      {"txt", DOKUMENT, "Textdatei", {".txt", ".text", ".log"}},
      {"md", DOKUMENT, "Markdown-Text", {".md", ".markdown", ".mdown"}},
      {"html", DOKUMENT, "Webseite (HTML)", {".html", ".htm", ".xhtml"}},
      {"csv", TABELLE, "CSV-Tabelle", {".csv", ".tsv", ".tab"}},
      {"xlsx", TABELLE, "Excel-Tabelle", {".xlsx"}},
      {"zip", UNBEKANNT, "ZIP-Archiv", {".zip"}},
  };
}

bool enthalten(const std::vector<std::string>& liste, std::string_view x) {
  return std::find(liste.begin(), liste.end(), x) != liste.end();
}

const std::vector<std::string> TEXTENDUNGEN_CSV = {".csv", ".tsv", ".tab"};
const std::vector<std::string> TEXTENDUNGEN_MD = {".md", ".markdown", ".mdown"};
const std::vector<std::string> TEXTENDUNGEN_REIN = {".txt", ".text", ".md", ".log", ".markdown", ".mdown"};

using Text = std::optional<teile::Dekodiert>;

std::string text_art(const Text& text, const std::string& ext) {
  if (!text) return {};
  if (teile::ist_html(text->text)) return "html";
  if (enthalten(TEXTENDUNGEN_CSV, ext)) return "csv";
  if (enthalten(TEXTENDUNGEN_MD, ext)) return "md";
  if (!enthalten(TEXTENDUNGEN_REIN, ext) && !teile::csv_trenner(text->text).empty()) return "csv";
  return "txt";
}

void text_eigenschaften(Erkannt& e, const Text& text) {
  if (!text) return;
  e.kodierung = text->kodierung;
  if (e.format == "csv") {
    e.trenner = teile::csv_trenner(text->text);
    if (e.trenner.empty()) e.trenner = e.endung() == ".tsv" ? "\t" : ",";
  }
}

bool ist_audioschluessel(std::string_view key) {
  for (std::string_view k : {"mp3", "m4a", "aac", "flac", "wav", "wma", "aiff"}) {
    if (k == key) return true;
  }
  return false;
}

// "Container sagt wenig: Ton ohne Bild ist Audio, Bild mit Ton ist Video."
void medientyp_klaeren(Erkannt& e) {
  if (e.hat_bild) {
    if (!ist_audioschluessel(e.format)) {
      e.typ = Typ::VIDEO;
      if (e.format == "ogg") {
        e.format = "ogv";
        e.anzeigename = format("ogv")->name;
        e.endung_passt = enthalten(format("ogv")->endungen, e.endung());
      }
    }
    e.hat_bild = e.typ == Typ::VIDEO;
    return;
  }
  if (e.hat_ton) {
    e.typ = Typ::AUDIO;
    if (e.format == "mp4") {
      e.format = "m4a";
      e.anzeigename = format("m4a")->name;
      e.endung_passt = enthalten(format("m4a")->endungen, e.endung());
    }
    return;
  }
  e.lesbar = false;
  e.grund = T("konv.m.weder", "In der Datei ist weder Bild noch Ton zu finden.");
}

[[noreturn]] void lesefehler(std::error_code ec, const fs::path& pfad) {
  const fs::filesystem_error os("erkenne", pfad, ec);
  auto fehler = fehler::aus_ausnahme(std::make_exception_ptr(os));
  throw fehler;
}

std::string kopf_lesen(const fs::path& pfad, std::uint64_t& groesse) {
  std::error_code ec;
  const auto status = fs::status(pfad, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) lesefehler(ec, pfad);
  if (!fs::is_regular_file(status)) lesefehler(std::make_error_code(std::errc::no_such_file_or_directory), pfad);
  groesse = fs::file_size(pfad, ec);
  if (ec) lesefehler(ec, pfad);
  std::string kopf;
  if (auto lese = file_ops::read_head(pfad, KOPF, kopf)) lesefehler(lese, pfad);
  return kopf;
}

void eigenschaften(Erkannt& e, const Text& text) {
  try {
    if (ist_medienformat(e.format)) {
      teile::medien_lesen(e);
      medientyp_klaeren(e);
    } else if (e.typ == Typ::BILD && e.format != "heic") {
      teile::bild_lesen(e);
    } else if (e.format == "heic") {
      e.lesbar = false;
      e.grund = T("konv.m.heic",
                  "Dieses Bildformat (HEIC vom iPhone) kann Quorvel noch nicht lesen. Stelle am iPhone unter "
                  "Einstellungen, Kamera, Formate auf „Maximal kompatibel“ oder teile das Foto als JPG.");
    } else if (e.format == "txt" || e.format == "md" || e.format == "html" || e.format == "csv") {
      text_eigenschaften(e, text);
    }
  } catch (...) {
    e.lesbar = false;
    e.grund = fehler::aus_ausnahme(std::current_exception()).meldung;
  }
}

}  // namespace

std::string_view wert(Typ typ) {
  switch (typ) {
    case Typ::VIDEO: return "video";
    case Typ::AUDIO: return "audio";
    case Typ::BILD: return "bild";
    case Typ::DOKUMENT: return "dokument";
    case Typ::TABELLE: return "tabelle";
    case Typ::UNBEKANNT: break;
  }
  return "unbekannt";
}

const std::vector<Format>& FORMATE() {
  static const std::vector<Format> tabelle = baue_formate();
  return tabelle;
}

const Format* format(std::string_view key) {
  for (const auto& f : FORMATE()) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

std::vector<std::string> alle_endungen() {
  std::vector<std::string> alle;
  for (const auto& f : FORMATE()) {
    for (const auto& e : f.endungen) {
      if (!enthalten(alle, e)) alle.push_back(e);
    }
  }
  return alle;
}

bool ist_medienformat(std::string_view key) {
  const Format* f = format(key);
  return f && (f->typ == Typ::VIDEO || f->typ == Typ::AUDIO);
}

std::string Erkannt::endung() const {
  std::string ext = pfad.filename().extension().string();
  if (ext == ".") return {};
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
    return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
  });
  return ext;
}

Erkannt erkenne(const fs::path& pfad) {
  std::uint64_t groesse = 0;
  const std::string kopf = kopf_lesen(pfad, groesse);
  if (groesse == 0 || kopf.empty()) {
    Erkannt leer{pfad, Typ::UNBEKANNT, "unbekannt", "Leere Datei"};
    leer.groesse = groesse;
    leer.lesbar = false;
    leer.grund = T("konv.m.leer", "Die Datei ist leer, es steht nichts darin.");
    return leer;
  }
  // The head is decoded once, and only where a text kind can come of it.
  std::optional<Text> text;
  const auto dekodiert = [&]() -> const Text& {
    if (!text) text = teile::text_dekodieren(kopf);
    return *text;
  };
  const bool bom = kopf.starts_with("\xFF\xFE") || kopf.starts_with("\xFE\xFF") || kopf.starts_with("\xEF\xBB\xBF");
  std::string key = bom && dekodiert() ? "_text" : teile::magic(std::string_view(kopf).substr(0, SIGNATUR));
  Erkannt e{pfad, Typ::UNBEKANNT, "unbekannt", "Unbekannte Datei"};
  const std::string ext = e.endung();
  if (key == "zip") key = teile::zip_art(pfad);
  if (key.empty() || key == "_text") {
    key = text_art(dekodiert(), ext);
    if (key.empty()) key = "unbekannt";
  }
  e.groesse = groesse;
  if (key == "unbekannt") {
    e.grund = T("konv.m.artUnbekannt", "Diese Dateiart kennt Quorvel nicht.");
    return e;
  }
  const Format* f = format(key);
  e.typ = f->typ;
  e.format = key;
  e.anzeigename = f->name;
  e.endung_passt = enthalten(f->endungen, ext) || (key == "txt" && ext.empty());
  const bool textart = key == "txt" || key == "md" || key == "html" || key == "csv";
  static const Text kein_text;
  eigenschaften(e, textart ? dekodiert() : kein_text);
  return e;
}

}  // namespace quorvel::konverter::erkennung

namespace quorvel::konverter::erkennung::teile {
namespace {

bool beginnt(std::string_view k, std::string_view mit) { return k.substr(0, mit.size()) == mit; }

std::string_view teil(std::string_view k, std::size_t von, std::size_t laenge) {
  return von >= k.size() ? std::string_view() : k.substr(von, laenge);
}

unsigned char byte(std::string_view k, std::size_t i) { return static_cast<unsigned char>(k[i]); }

std::string riff(std::string_view art) {
  if (art == "WEBP") return "webp";
  if (art == "WAVE") return "wav";
  if (art == std::string_view("AVI ", 4)) return "avi";
  return {};
}

std::string marke(std::string_view brand) {
  if (brand == "avif" || brand == "avis") return "avif";
  for (std::string_view h : {"heic", "heix", "hevc", "hevx", "mif1", "msf1"}) {
    if (brand == h) return "heic";
  }
  if (brand == "M4A " || brand == "M4B " || brand == "M4P ") return "m4a";
  if (brand == "qt  ") return "mov";
  return "mp4";
}

}  // namespace

std::string magic(std::string_view k) {
  k = k.substr(0, 64);
  if (beginnt(k, "%PDF")) return "pdf";
  if (beginnt(k, "\x89PNG\r\n\x1a\n")) return "png";
  if (beginnt(k, "\xFF\xD8\xFF")) return "jpg";
  if (teil(k, 0, 6) == "GIF87a" || teil(k, 0, 6) == "GIF89a") return "gif";
  if (beginnt(k, "BM") && k.size() >= 14 && teil(k, 6, 4) == std::string_view("\0\0\0\0", 4)) return "bmp";
  if (teil(k, 0, 4) == "RIFF" && k.size() >= 12) return riff(teil(k, 8, 4));
  if (beginnt(k, std::string_view("II*\0", 4)) || beginnt(k, std::string_view("MM\0*", 4))) return "tiff";
  if (beginnt(k, std::string_view("\0\0\1\0", 4)) && k.size() >= 6 && (byte(k, 4) | (byte(k, 5) << 8)) > 0) return "ico";
  if (teil(k, 4, 4) == "ftyp") return marke(teil(k, 8, 4));
  if (beginnt(k, "fLaC")) return "flac";
  if (beginnt(k, "OggS")) return "ogg";
  if (beginnt(k, "ID3")) return "mp3";
  if (beginnt(k, "FORM") && (teil(k, 8, 4) == "AIFF" || teil(k, 8, 4) == "AIFC")) return "aiff";
  if (beginnt(k, "\x1A\x45\xDF\xA3")) return k.find("webm") != std::string_view::npos ? "webm" : "mkv";
  if (beginnt(k, "FLV\x01")) return "flv";
  if (beginnt(k, "\x30\x26\xB2\x75\x8E\x66\xCF\x11")) return "wmv";
  if (k.size() >= 2 && byte(k, 0) == 0xFF && (byte(k, 1) & 0xE0) == 0xE0) {
    return ((byte(k, 1) >> 1) & 3) == 0 ? "aac" : "mp3";
  }
  if (beginnt(k, "PK\x03\x04")) return "zip";
  return {};
}

std::string zip_art(const std::filesystem::path& p) {
  int fehler = 0;
  zip_t* roh = zip_open(p.c_str(), ZIP_RDONLY, &fehler);
  if (!roh) {
    switch (fehler) {
      case ZIP_ER_NOZIP:
      case ZIP_ER_INCONS:
        return "zip";
      case ZIP_ER_NOENT:
        throw std::filesystem::filesystem_error("zip_open", p, std::make_error_code(std::errc::no_such_file_or_directory));
      case ZIP_ER_MEMORY:
        throw std::bad_alloc();
      default:
        throw std::filesystem::filesystem_error("zip_open", p, std::error_code(errno ? errno : EIO, std::generic_category()));
    }
  }
  const std::unique_ptr<zip_t, decltype(&zip_discard)> archiv(roh, &zip_discard);
  const zip_int64_t anzahl = zip_get_num_entries(roh, 0);
  bool word = false, excel = false, folien = false;
  for (zip_int64_t i = 0; i < anzahl; ++i) {
    const char* name = zip_get_name(roh, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name) continue;
    const std::string_view n(name);
    word = word || n == "word/document.xml";
    excel = excel || n == "xl/workbook.xml";
    folien = folien || n.starts_with("ppt/");
  }
  if (word) return "docx";
  if (excel) return "xlsx";
  if (folien) return "pptx";
  return "zip";
}

}  // namespace quorvel::konverter::erkennung::teile

namespace quorvel::konverter::erkennung::teile {
namespace {

// Windows-1252 from 0x80 to 0x9F; 0 marks the five bytes without a character.
constexpr char32_t CP1252_OBEN[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<std::u32string> utf8_streng(std::string_view roh) {
  std::u32string aus(roh.size(), U'\0');
  std::size_t n = 0;
  for (std::size_t i = 0; i < roh.size();) {
    const auto c = static_cast<unsigned char>(roh[i]);
    if (c < 0x80) {
      aus[n++] = c;
      ++i;
      continue;
    }
    const auto schritt = text::utf8_step(roh, i);
    if (!schritt.valid) return std::nullopt;
    aus[n++] = schritt.value;
    i += schritt.length;
  }
  aus.resize(n);
  return aus;
}

std::optional<std::u32string> utf16_streng(std::string_view roh, bool klein) {
  if (roh.size() % 2 != 0) return std::nullopt;
  std::u32string aus;
  const auto einheit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(roh[i]);
    const auto b = static_cast<unsigned char>(roh[i + 1]);
    return klein ? (a | (b << 8)) : ((a << 8) | b);
  };
  for (std::size_t i = 0; i < roh.size(); i += 2) {
    const char32_t u = einheit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 3 >= roh.size()) return std::nullopt;
      const char32_t v = einheit(i + 2);
      if (v < 0xDC00 || v > 0xDFFF) return std::nullopt;
      aus += 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      aus += u;
    }
  }
  return aus;
}

std::optional<std::u32string> cp1252(std::string_view roh) {
  std::u32string aus;
  aus.reserve(roh.size());
  for (unsigned char c : roh) {
    if (c >= 0x80 && c <= 0x9F) {
      if (CP1252_OBEN[c - 0x80] == 0) return std::nullopt;
      aus += CP1252_OBEN[c - 0x80];
    } else {
      aus += c;
    }
  }
  return aus;
}

std::optional<std::u32string> dekodiere(std::string_view roh, std::string_view kodierung) {
  if (kodierung == "utf-8") return utf8_streng(roh);
  if (kodierung == "utf-8-sig") return utf8_streng(roh.substr(std::min<std::size_t>(3, roh.size())));
  if (kodierung == "utf-16") {
    if (roh.size() < 2) return std::nullopt;
    return utf16_streng(roh.substr(2), static_cast<unsigned char>(roh[0]) == 0xFF);
  }
  return cp1252(roh);
}

bool steuerzeichen(char32_t c) { return c < 32 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r'; }

bool zeilenende(char32_t c) {
  return c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 ||
         c == 0x2028 || c == 0x2029;
}

bool leerraum(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::vector<std::u32string_view> zeilen(std::u32string_view text) {
  std::vector<std::u32string_view> aus;
  std::size_t anfang = 0;
  const auto nimm = [&](std::size_t ende) {
    const auto z = text.substr(anfang, ende - anfang);
    if (std::any_of(z.begin(), z.end(), [](char32_t c) { return !leerraum(c); }) && aus.size() < 20) aus.push_back(z);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!zeilenende(text[i])) continue;
    nimm(i);
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    anfang = i + 1;
  }
  if (anfang < text.size()) nimm(text.size());
  return aus;
}

// Fields of one line read as a CSV record, leniently: a leading quote opens
// a quoted field (a doubled quote inside is one), text after its closing
// quote still belongs to it, a quote left open runs to the line's end.
std::size_t felder(std::u32string_view zeile, char32_t trenner) {
  enum { ANFANG, FELD, ZITAT, ZITAT_ENDE } zustand = ANFANG;
  std::size_t anzahl = 0;
  for (char32_t c : zeile) {
    switch (zustand) {
      case ANFANG:
        if (c == '"') {
          zustand = ZITAT;
        } else if (c == trenner) {
          ++anzahl;
        } else {
          zustand = FELD;
        }
        break;
      case FELD:
        if (c == trenner) {
          ++anzahl;
          zustand = ANFANG;
        }
        break;
      case ZITAT:
        if (c == '"') zustand = ZITAT_ENDE;
        break;
      case ZITAT_ENDE:
        if (c == '"') {
          zustand = ZITAT;
        } else if (c == trenner) {
          ++anzahl;
          zustand = ANFANG;
        } else {
          zustand = FELD;
        }
        break;
    }
  }
  return anzahl + 1;
}

}  // namespace

std::optional<Dekodiert> text_dekodieren(std::string_view roh) {
  if (roh.empty()) return Dekodiert{{}, "utf-8"};
  std::vector<std::string> versuche;
  if (roh.starts_with("\xEF\xBB\xBF")) {
    versuche = {"utf-8-sig"};
  } else if (roh.starts_with("\xFF\xFE") || roh.starts_with("\xFE\xFF")) {
    versuche = {"utf-16"};
  } else {
    if (roh.find('\0') != std::string_view::npos) return std::nullopt;
    versuche = {"utf-8", "cp1252"};
  }
  for (const auto& kodierung : versuche) {
    for (std::size_t weg = 0; weg < 4 && weg < roh.size(); ++weg) {
      auto text = dekodiere(roh.substr(0, roh.size() - weg), kodierung);
      if (!text) continue;
      const auto zahl = static_cast<std::size_t>(std::count_if(text->begin(), text->end(), steuerzeichen));
      if (zahl > std::max<std::size_t>(2, text->size() / 100)) return std::nullopt;
      return Dekodiert{std::move(*text), kodierung};
    }
  }
  return std::nullopt;
}

std::string csv_trenner(std::u32string_view text) {
  const auto liste = zeilen(text);
  if (liste.size() < 2) return {};
  for (char32_t kandidat : {U',', U';', U'\t', U'|'}) {
    std::size_t erste = felder(liste.front(), kandidat);
    bool gleich = erste >= 2;
    for (const auto& z : liste) gleich = gleich && felder(z, kandidat) == erste;
    if (gleich) return std::string(1, static_cast<char>(kandidat));
  }
  return {};
}

bool ist_html(std::u32string_view text) {
  auto stueck = text.substr(0, 2048);
  while (!stueck.empty() && leerraum(stueck.front())) stueck.remove_prefix(1);
  std::string klein;
  for (char32_t c : stueck) klein += c < 0x80 ? static_cast<char>(std::tolower(static_cast<int>(c))) : '\x7f';
  return klein.starts_with("<!doctype html") || klein.find("<html") != std::string::npos ||
         (klein.find("<head") != std::string::npos && klein.find("<body") != std::string::npos);
}

}  // namespace quorvel::konverter::erkennung::teile

namespace quorvel::konverter::erkennung::teile {
namespace {

struct Eingang {
  AVFormatContext* ctx = nullptr;
  ~Eingang() { avformat_close_input(&ctx); }
};

// FFmpeg's failures by kind: the system's own errors stay system errors (a
// vanished file is missing, not damaged), the rest are FFmpeg's.
[[noreturn]] void ffmpeg_fehler(int r, const std::filesystem::path& pfad) {
  for (int nr : {ENOENT, EACCES, EPERM, ENOMEM, ENOSPC}) {
    if (r == AVERROR(nr)) throw std::filesystem::filesystem_error("ffmpeg", pfad, std::error_code(nr, std::generic_category()));
  }
  if (r == AVERROR_INVALIDDATA) throw fehler::FfmpegUngueltig(r, "invalid data");
  throw fehler::FfmpegFehler(r, "ffmpeg");
}

bool bekannt(AVRational r) { return r.num != 0 && r.den != 0; }

void video(Erkannt& e, AVFormatContext* ctx, AVStream* s) {
  if (medien::ist_titelbild(s)) return;
  e.hat_bild = true;
  e.breite = s->codecpar->width;
  e.hoehe = s->codecpar->height;
  const AVCodecDescriptor* d = avcodec_descriptor_get(s->codecpar->codec_id);
  e.video_codec = d ? d->name : "";
  AVRational rate = s->avg_frame_rate;
  if (!bekannt(rate)) rate = av_guess_frame_rate(ctx, s, nullptr);
  e.fps = bekannt(rate) ? std::optional<double>(av_q2d(rate)) : std::nullopt;
  if (!e.dauer && s->duration != AV_NOPTS_VALUE && s->duration != 0 && bekannt(s->time_base)) {
    e.dauer = static_cast<double>(s->duration) * av_q2d(s->time_base);
  }
}

void ton(Erkannt& e, AVStream* s) {
  if (e.hat_ton) return;
  e.hat_ton = true;
  const AVCodecDescriptor* d = avcodec_descriptor_get(s->codecpar->codec_id);
  e.audio_codec = d ? d->name : "";
  if (s->codecpar->sample_rate > 0) e.abtastrate = s->codecpar->sample_rate;
  if (s->codecpar->ch_layout.nb_channels > 0) e.kanaele = s->codecpar->ch_layout.nb_channels;
  if (s->codecpar->bit_rate > 0) e.audio_bitrate = s->codecpar->bit_rate;
}

}  // namespace

void medien_lesen(Erkannt& e) {
  {
    Eingang ein;
    if (int r = avformat_open_input(&ein.ctx, e.pfad.c_str(), nullptr, nullptr); r < 0) ffmpeg_fehler(r, e.pfad);
    if (int r = avformat_find_stream_info(ein.ctx, nullptr); r < 0) ffmpeg_fehler(r, e.pfad);
    if (ein.ctx->duration != AV_NOPTS_VALUE && ein.ctx->duration != 0) {
      e.dauer = static_cast<double>(ein.ctx->duration) / 1000000.0;
    }
    for (unsigned i = 0; i < ein.ctx->nb_streams; ++i) {
      AVStream* s = ein.ctx->streams[i];
      if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) video(e, ein.ctx, s);
      if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ton(e, s);
    }
  }
  if (e.hat_bild) drehung_lesen(e, medien::drehung_lesen(e.pfad));
}

void drehung_lesen(Erkannt& e, int drehung) {
  e.drehung = drehung;
  if ((drehung == 90 || drehung == 270) && e.breite.value_or(0) != 0 && e.hoehe.value_or(0) != 0 && !e.masse_gedreht) {
    std::swap(e.breite, e.hoehe);
    e.masse_gedreht = true;
  }
}

void bild_lesen(Erkannt& e) {
  const bild::Kopf kopf = bild::oeffnen(e.pfad);
  e.breite = kopf.breite;
  e.hoehe = kopf.hoehe;
  e.animiert = kopf.bilder > 1;
  e.hat_bild = true;
}

}  // namespace quorvel::konverter::erkennung::teile
