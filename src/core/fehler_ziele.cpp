#include "core/fehler_ziele.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/fehlercodes.h"
#include "core/text/utf8_text.h"

namespace quorvel::fehler_ziele {
namespace {

constexpr Ziel MIKROFON{ART_EINSTELLUNGEN, "mikrofon"};
constexpr Ziel ERKENNUNG{ART_EINSTELLUNGEN, "erkennung"};

constexpr std::string_view TEXT_EINSTELLUNGEN = "fehlerziel.einstellungen";
constexpr std::string_view TEXT_KONTO = "fehlerziel.konto";
constexpr std::string_view TEXT_HILFE = "fehlerziel.hilfe";

// Caption keys of targets with a caption of their own; every other settings
// or page target takes TEXT_EINSTELLUNGEN.
constexpr std::array<std::pair<Ziel, std::string_view>, 1> TEXT_ZIEL{{
    {{ART_SEITE, "konto"}, TEXT_KONTO},
}};

template <std::size_t N>
const Ziel* row_of(const std::array<Zeile, N>& table, std::string_view key) {
  auto found = std::find_if(table.begin(), table.end(),
                            [&](const Zeile& row) { return row.schluessel == key; });
  return found == table.end() ? nullptr : &found->ziel;
}

bool bekannt(std::string_view code) {
  return fehlercodes::KATALOG().enthaelt(code) || fehlercodes::UMWANDLER().enthaelt(code);
}

std::string_view caption_of(const Ziel& target) {
  for (const auto& [key, caption] : TEXT_ZIEL) {
    if (key == target) return caption;
  }
  return TEXT_EINSTELLUNGEN;
}

}  // namespace

const std::array<Zeile, 25> ZIELE{{
    {"D-100", MIKROFON},  {"D-101", MIKROFON},  {"D-102", MIKROFON},
    {"D-108", MIKROFON},  {"D-201", MIKROFON},  {"D-305", MIKROFON},
    {"D-304", {ART_SEITE, "text"}},
    {"D-401", ERKENNUNG}, {"D-402", ERKENNUNG}, {"D-403", ERKENNUNG},
    {"D-404", ERKENNUNG}, {"D-405", ERKENNUNG}, {"D-906", ERKENNUNG},
    {"E-100", ERKENNUNG}, {"E-101", ERKENNUNG}, {"E-102", ERKENNUNG},
    {"E-103", ERKENNUNG}, {"E-104", ERKENNUNG}, {"E-201", ERKENNUNG},
    {"E-203", ERKENNUNG}, {"E-204", ERKENNUNG}, {"E-301", ERKENNUNG},
    {"E-901", ERKENNUNG},
    {"A-201", ERKENNUNG},
    {"K-900", {ART_SEITE, "konto"}},
}};

const std::array<Zeile, 3> QUELLEN{{
    {"mikrofon", MIKROFON},
    {"aufnahme", MIKROFON},
    {"engine", ERKENNUNG},
}};

std::vector<std::string> alle_codes() {
  std::vector<std::string> codes;
  for (const auto* table : {&fehlercodes::KATALOG(), &fehlercodes::UMWANDLER()}) {
    for (const auto& row : table->zeilen()) codes.push_back(row.first);
  }
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  return codes;
}

Ziel ziel(std::string_view code) {
  const Ziel* row = row_of(ZIELE, code);
  return row ? *row : Ziel{ART_WEB, ""};
}

std::string hilfe_adresse(std::string_view code) {
  return bekannt(code) ? fehlercodes::hilfe_url(code) : fehlercodes::HILFE_URL();
}

nlohmann::ordered_json aktion(std::string_view text, std::string_view quelle,
                              std::string_view code) {
  auto result = nlohmann::ordered_json::object();
  if (text::strip_utf8(text).empty()) return result;
  std::string deciding = fehlercodes::code_aus_text(text);
  if (deciding.empty()) deciding = code;
  Ziel target{ART_WEB, ""};
  if (const Ziel* row = row_of(ZIELE, deciding); row && !deciding.empty()) {
    target = *row;
  } else if (const Ziel* source = row_of(QUELLEN, quelle); source && deciding.empty()) {
    target = *source;
  }
  bool web = target.first == ART_WEB;
  result["art"] = target.first;
  result["ziel"] = web ? std::string_view() : target.second;
  result["url"] = web ? hilfe_adresse(deciding) : std::string();
  result["text"] = web ? TEXT_HILFE : caption_of(target);
  result["code"] = deciding;
  return result;
}

}  // namespace quorvel::fehler_ziele
