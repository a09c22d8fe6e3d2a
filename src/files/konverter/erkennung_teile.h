#pragma once

#include "files/konverter/erkennung.h"
#include "files/konverter/medien/medien.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The steps of detection, each testable on its own: the signature chain, the
// archive look, the text decoding and table sniffing, the media and image
// probes. Only erkennung and the media conversion use them.
namespace quorvel::konverter::erkennung::teile {

// The format key the first bytes name ("" when no binary format fits); at
// most 64 bytes are looked at.
std::string magic(std::string_view kopf);
// "docx", "xlsx", "pptx" or "zip" for a file that begins like a ZIP archive.
std::string zip_art(const std::filesystem::path& p);

struct Dekodiert {
  std::u32string text;
  std::string kodierung;  // "utf-8", "utf-8-sig", "utf-16", "cp1252"
};
// The head as text, or nothing when it is not text.
std::optional<Dekodiert> text_dekodieren(std::string_view roh);
// "," ";" "\t" "|" or "" when no separator splits the lines alike.
std::string csv_trenner(std::u32string_view text);
bool ist_html(std::u32string_view text);

// The media probe: streams, sizes, rate, codecs, duration, then rotation.
void medien_lesen(Erkannt& e);
// The image probe through konverter::bild: size and animation.
void bild_lesen(Erkannt& e);
// Sets `drehung` (as the media's own reader found it) and swaps the size
// for 90/270, once.
void drehung_lesen(Erkannt& e, int drehung);
// The cover test is the media reader's; detection and the conversions share it.
using medien::ist_titelbild;

}  // namespace quorvel::konverter::erkennung::teile
