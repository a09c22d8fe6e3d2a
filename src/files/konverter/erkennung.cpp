#include "files/konverter/erkennung.h"

#include "core/file_ops.h"
#include "files/konverter/erkennung_teile.h"
#include "files/konverter/fehler.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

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
