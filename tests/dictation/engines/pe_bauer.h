#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Small PE/COFF files built in code: one section holding an export
// directory and an import directory, enough for the loader pre-check, after
// as many sections elsewhere in the address space as asked for.
namespace quorvel::testing {

struct PeImport {
  std::string dll;
  std::vector<std::string> namen;
  int ordinale = 0;              // imports by ordinal after the names
  bool nur_first_thunk = false;  // OriginalFirstThunk 0
};

struct PeBauer {
  bool pe64 = true;
  std::optional<std::uint16_t> magic;
  std::optional<std::vector<std::string>> exporte;  // absent: no export directory
  std::vector<PeImport> importe;                    // empty: no import directory
  bool export_ohne_namen_tabelle = false;           // NumberOfNames 0, AddressOfNames 0
  std::uint16_t abschnitte = 1;                     // the one with the data comes last

  static constexpr std::uint32_t VA = 0x1000;
  static constexpr std::uint32_t ROH = 0x400;

  std::string bytes() const {
    std::string s;  // section content; RVA = VA + offset
    auto rva = [&] { return static_cast<std::uint32_t>(VA + s.size()); };
    auto u16 = [](std::string& o, std::uint32_t v) { o += static_cast<char>(v & 0xFF), o += static_cast<char>((v >> 8) & 0xFF); };
    auto u32 = [&](std::string& o, std::uint32_t v) { u16(o, v & 0xFFFF), u16(o, v >> 16); };
    auto u64 = [&](std::string& o, std::uint64_t v) { u32(o, static_cast<std::uint32_t>(v)), u32(o, static_cast<std::uint32_t>(v >> 32)); };
    auto setze32 = [](std::string& o, std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) o[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::uint32_t export_rva = 0, import_rva = 0;
    if (exporte) {
      export_rva = rva();
      std::size_t dir = s.size();
      s.append(40, '\0');
      if (!export_ohne_namen_tabelle) {
        std::vector<std::uint32_t> name_rvas;
        std::string namen;
        std::uint32_t tabelle = rva();
        s.append(4 * exporte->size(), '\0');
        for (std::size_t i = 0; i < exporte->size(); ++i) {
          setze32(s, tabelle - VA + 4 * i, rva());
          s += (*exporte)[i] + '\0';
        }
        setze32(s, dir + 24, static_cast<std::uint32_t>(exporte->size()));
        setze32(s, dir + 32, tabelle);
      }
    }
    if (!importe.empty()) {
      import_rva = rva();
      std::size_t deskriptoren = s.size();
      s.append(20 * (importe.size() + 1), '\0');
      const std::size_t breite = pe64 ? 8 : 4;
      for (std::size_t d = 0; d < importe.size(); ++d) {
        const auto& imp = importe[d];
        std::uint32_t tabelle = rva();
        std::size_t tabellen_ort = s.size();
        s.append(breite * (imp.namen.size() + static_cast<std::size_t>(imp.ordinale) + 1), '\0');
        for (std::size_t i = 0; i < imp.namen.size(); ++i) {
          std::uint32_t hint = rva();
          std::string e;
          if (pe64) u64(e, hint); else u32(e, hint);
          s.replace(tabellen_ort + breite * i, breite, e);
          s += std::string(2, '\0') + imp.namen[i] + '\0';
        }
        for (int o = 0; o < imp.ordinale; ++o) {
          std::string e;
          if (pe64) u64(e, (std::uint64_t{1} << 63) | static_cast<std::uint64_t>(o + 1));
          else u32(e, 0x80000000u | static_cast<std::uint32_t>(o + 1));
          s.replace(tabellen_ort + breite * (imp.namen.size() + static_cast<std::size_t>(o)), breite, e);
        }
        std::uint32_t name = rva();
        s += imp.dll + '\0';
        std::size_t at = deskriptoren + 20 * d;
        setze32(s, at, imp.nur_first_thunk ? 0 : tabelle);
        setze32(s, at + 12, name);
        setze32(s, at + 16, tabelle);
      }
    }
    const std::uint32_t optional_groesse = pe64 ? 240 : 224;
    const std::size_t opt = 64 + 24;
    const std::size_t tabelle = opt + optional_groesse;
    const auto kopf_ende = static_cast<std::uint32_t>(tabelle + 40 * abschnitte);
    const std::uint32_t roh = std::max(ROH, (kopf_ende + 0x1FF) & ~0x1FFu);
    std::string f(roh, '\0');
    setze32(f, 60, 64);
    f.replace(64, 4, std::string("PE\0\0", 4));
    f[64 + 6] = static_cast<char>(abschnitte & 0xFF);
    f[64 + 7] = static_cast<char>(abschnitte >> 8);
    f[64 + 20] = static_cast<char>(optional_groesse);
    std::uint16_t m = magic.value_or(pe64 ? 0x20B : 0x10B);
    f[opt] = static_cast<char>(m & 0xFF);
    f[opt + 1] = static_cast<char>(m >> 8);
    const std::size_t verzeichnisse = opt + (pe64 ? 112 : 96);
    setze32(f, verzeichnisse, export_rva);
    setze32(f, verzeichnisse + 8, import_rva);
    for (std::uint32_t i = 0; i + 1 < abschnitte; ++i) {  // empty of raw data, above the one that holds it
      const std::size_t leer = tabelle + 40 * i;
      setze32(f, leer + 8, 0x1000);
      setze32(f, leer + 12, 0x100000 + 0x1000 * i);
    }
    const std::size_t abschnitt = tabelle + 40 * (abschnitte - 1u);
    f.replace(abschnitt, 6, ".rdata");
    setze32(f, abschnitt + 8, static_cast<std::uint32_t>(s.size()));
    setze32(f, abschnitt + 12, VA);
    setze32(f, abschnitt + 16, static_cast<std::uint32_t>(s.size()));
    setze32(f, abschnitt + 20, roh);
    return f + s;
  }
};

}  // namespace quorvel::testing
