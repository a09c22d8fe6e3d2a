#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

// The shipped model pins leave the files without an established public
// source as placeholders, and the catalogue serves those languages with the
// multilingual model. Tests of a language's own model fill the placeholders
// with well-formed stand-ins first: digests and revisions of the right
// length, names and addresses with the marker taken out.
namespace quorvel::testing {

namespace ladbare_pins_detail {

inline std::string hex_folge(std::size_t laenge, unsigned nummer) {
  std::string hex(laenge, 'e');
  const std::string ziffern = std::to_string(nummer);
  hex.replace(laenge - ziffern.size(), ziffern.size(), ziffern);
  return hex;
}

inline void ersetzen(nlohmann::ordered_json& wert, const std::string& schluessel, unsigned& nummer) {
  if (wert.is_object()) {
    for (auto& [name, kind] : wert.items()) ersetzen(kind, name, nummer);
    return;
  }
  if (!wert.is_string() || schluessel == "hinweis") return;
  std::string text = wert.get<std::string>();
  const std::size_t stelle = text.find("PLATZHALTER");
  if (stelle == std::string::npos) return;
  if (schluessel == "sha256") {
    wert = hex_folge(64, ++nummer);
  } else if (schluessel == "revision" || schluessel == "ct2_revision" || schluessel == "hf_stand") {
    wert = hex_folge(40, ++nummer);
  } else {
    wert = text.replace(stelle, std::string("PLATZHALTER").size(), "test");
  }
}

}  // namespace ladbare_pins_detail

// `pins` (the parsed model pins) with every placeholder filled.
inline nlohmann::ordered_json ohne_platzhalter(nlohmann::ordered_json pins) {
  unsigned nummer = 0;
  ladbare_pins_detail::ersetzen(pins, {}, nummer);
  return pins;
}

// The pins file `quelle` with every placeholder filled, written into
// `ordner`; the path of the copy.
inline std::filesystem::path ladbare_pins_datei(const std::filesystem::path& quelle,
                                                const std::filesystem::path& ordner) {
  std::ifstream in(quelle, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) throw std::runtime_error("model pins unreadable: " + quelle.string());
  std::filesystem::create_directories(ordner);
  const std::filesystem::path datei = ordner / "model_pins.json";
  std::ofstream(datei, std::ios::binary) << ohne_platzhalter(nlohmann::ordered_json::parse(text.str())).dump();
  return datei;
}

}  // namespace quorvel::testing
