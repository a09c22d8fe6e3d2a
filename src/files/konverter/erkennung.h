#pragma once

#include "files/konverter/texte.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a file is, told from its content and never from its name: the kinds,
// the one table of formats every list of extensions comes from, the
// detection record and `erkenne`. "Ergebnis der Erkennung. Alles darin ist
// nur gelesen, nie geraten."
namespace quorvel::konverter::erkennung {

enum class Typ { VIDEO, AUDIO, BILD, DOKUMENT, TABELLE, UNBEKANNT };

// "video", "audio", "bild", "dokument", "tabelle", "unbekannt".
std::string_view wert(Typ typ);
inline bool operator==(Typ typ, std::string_view text) { return wert(typ) == text; }

struct Format {
  std::string key;
  Typ typ;
  std::string name;
  std::vector<std::string> endungen;  // lower case, with the dot
};

// The 34 formats in their fixed order; the order is that of every list
// derived from them.
const std::vector<Format>& FORMATE();
// The row of `key`; nullptr for "unbekannt" and anything else not in it.
const Format* format(std::string_view key);
// Every extension of the table once, in table order.
std::vector<std::string> alle_endungen();
// Keys whose files the media probe opens: exactly those of kind VIDEO/AUDIO.
bool ist_medienformat(std::string_view key);

struct Erkannt {
  Erkannt() = default;
  Erkannt(std::filesystem::path pfad_, Typ typ_, std::string format_, std::string anzeigename_)
      : pfad(std::move(pfad_)), typ(typ_), format(std::move(format_)), anzeigename(std::move(anzeigename_)) {}

  std::filesystem::path pfad;
  Typ typ = Typ::UNBEKANNT;
  std::string format;
  std::string anzeigename;
  std::uint64_t groesse = 0;
  bool endung_passt = true;
  bool lesbar = true;
  texte::T grund;
  std::optional<double> dauer;
  std::optional<int> breite;
  std::optional<int> hoehe;
  std::optional<double> fps;
  bool hat_bild = false;
  bool hat_ton = false;
  std::string video_codec;
  std::string audio_codec;
  std::optional<std::int64_t> audio_bitrate;
  std::optional<int> abtastrate;
  std::optional<int> kanaele;
  bool animiert = false;
  std::optional<int> seiten;
  std::string kodierung;
  std::string trenner;
  int drehung = 0;
  bool masse_gedreht = false;

  // The extension of `pfad` in lower case with its dot; empty without one.
  std::string endung() const;
};

// Detects kind and properties of the file at `pfad`. Raises only when the
// file cannot be read at all (KonverterFehler "K-DATEI-FEHLT" for a missing
// path or a folder, "K-DATEI-GESPERRT" for a refused read); every other
// finding lands in `lesbar` and `grund`.
Erkannt erkenne(const std::filesystem::path& pfad);

}  // namespace quorvel::konverter::erkennung
