#include "dictation/engines/ladepruefung/pe_lesen.h"

#include <cstdint>
#include <cstring>
#include <span>

#include "core/text/utf8_text.h"
#include "platform/file_mapping.h"

namespace quorvel::ladepruefung {
namespace {

using Bytes = std::span<const std::byte>;

constexpr std::uint16_t PE32 = 0x10B;
constexpr std::uint16_t PE32_PLUS = 0x20B;
constexpr std::size_t NAME_MAX_BYTES = 512;
// What the system loader accepts: every address lookup walks the sections, so
// a crafted count of tens of thousands would make each table entry cost that.
constexpr std::uint16_t ABSCHNITTE_HOECHSTENS = 96;

std::uint64_t lies(Bytes d, std::uint64_t offset, std::size_t breite) {
  if (offset > d.size() || d.size() - offset < breite) throw std::out_of_range("read past the end of the file");
  std::uint64_t wert = 0;
  for (std::size_t i = 0; i < breite; ++i) {
    wert |= static_cast<std::uint64_t>(std::to_integer<unsigned>(d[offset + i])) << (8 * i);
  }
  return wert;
}

std::uint32_t u32(Bytes d, std::uint64_t o) { return static_cast<std::uint32_t>(lies(d, o, 4)); }
std::uint16_t u16(Bytes d, std::uint64_t o) { return static_cast<std::uint16_t>(lies(d, o, 2)); }

struct Abschnitt {
  std::uint64_t va, groesse, ra;
};

struct Kopf {
  std::uint16_t magic;
  std::uint64_t verzeichnisse;
  std::vector<Abschnitt> abschnitte;
};

Kopf abschnitte(Bytes d) {
  std::uint64_t pe = u32(d, 60);
  static constexpr unsigned char SIGNATUR[4] = {'P', 'E', 0, 0};
  if (pe > d.size() || d.size() - pe < 4 || std::memcmp(d.data() + pe, SIGNATUR, 4) != 0) throw PeFehler("kein PE");
  std::uint16_t anzahl = u16(d, pe + 6);
  std::uint16_t optional_groesse = u16(d, pe + 20);
  std::uint64_t optional = pe + 24;
  Kopf kopf{u16(d, optional), 0, {}};
  if (kopf.magic != PE32 && kopf.magic != PE32_PLUS) throw PeFehler("unbekannter Kopf");
  if (anzahl > ABSCHNITTE_HOECHSTENS) throw PeFehler("zu viele Abschnitte");
  kopf.verzeichnisse = optional + (kopf.magic == PE32_PLUS ? 112 : 96);
  for (std::uint64_t i = 0; i < anzahl; ++i) {
    std::uint64_t s = optional + optional_groesse + 40 * i;
    std::uint64_t virtuell = u32(d, s + 8), roh = u32(d, s + 16);
    kopf.abschnitte.push_back({u32(d, s + 12), std::max(virtuell, roh), u32(d, s + 20)});
  }
  return kopf;
}

std::uint64_t ort(const std::vector<Abschnitt>& abschnitte, std::uint64_t rva) {
  for (const auto& a : abschnitte) {
    if (a.va <= rva && rva < a.va + a.groesse) return rva - a.va + a.ra;
  }
  throw PeFehler("Adresse außerhalb");
}

std::string name(Bytes d, std::uint64_t o) {
  std::uint64_t ende = std::min<std::uint64_t>(o + NAME_MAX_BYTES, d.size());
  std::string text;
  for (std::uint64_t i = o; i < ende; ++i) {
    auto b = std::to_integer<unsigned char>(d[i]);
    if (b == 0) return text;
    text += b < 0x80 ? std::string(1, static_cast<char>(b)) : std::string("\xEF\xBF\xBD");
  }
  throw PeFehler("Name ohne Ende");
}

std::vector<std::string> namen_der_tabelle(Bytes d, const Kopf& kopf, std::uint64_t tabelle) {
  const std::size_t breite = kopf.magic == PE32_PLUS ? 8 : 4;
  const std::uint64_t ordinal = std::uint64_t{1} << (breite * 8 - 1);
  std::vector<std::string> namen;
  for (std::uint64_t o = tabelle;; o += breite) {
    std::uint64_t eintrag = lies(d, o, breite);
    if (eintrag == 0) return namen;
    if (eintrag & ordinal) continue;
    namen.push_back(name(d, ort(kopf.abschnitte, eintrag & 0x7FFFFFFF) + 2));
  }
}

}  // namespace

std::unordered_set<std::string> exporte(const std::filesystem::path& pfad) {
  platform::FileMapping datei(pfad);
  Bytes d = datei.bytes();
  Kopf kopf = abschnitte(d);
  std::uint32_t rva = u32(d, kopf.verzeichnisse);
  std::unordered_set<std::string> namen;
  if (rva == 0) return namen;
  std::uint64_t verzeichnis = ort(kopf.abschnitte, rva);
  std::uint32_t anzahl = u32(d, verzeichnis + 24);
  std::uint64_t tabelle = ort(kopf.abschnitte, u32(d, verzeichnis + 32));
  for (std::uint64_t i = 0; i < anzahl; ++i) namen.insert(name(d, ort(kopf.abschnitte, u32(d, tabelle + 4 * i))));
  return namen;
}

std::optional<std::vector<std::string>> importe(const std::filesystem::path& pfad, std::string_view dll) {
  platform::FileMapping datei(pfad);
  Bytes d = datei.bytes();
  Kopf kopf = abschnitte(d);
  std::uint32_t rva = u32(d, kopf.verzeichnisse + 8);
  if (rva == 0) return std::nullopt;
  const std::string gesucht = text::lower_ascii(dll);
  for (std::uint64_t o = ort(kopf.abschnitte, rva);; o += 20) {
    std::uint32_t original = u32(d, o), name_rva = u32(d, o + 12), first = u32(d, o + 16);
    if (name_rva == 0) return std::nullopt;
    if (text::lower_ascii(name(d, ort(kopf.abschnitte, name_rva))) != gesucht) continue;
    return namen_der_tabelle(d, kopf, ort(kopf.abschnitte, original != 0 ? original : first));
  }
}

}  // namespace quorvel::ladepruefung
