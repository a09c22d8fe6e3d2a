#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class QObject;

// What the bridge uses of features that sit beside the converter (file
// transcription, speaker separation, the interface catalogue). Each owner
// sets its slots when the program is wired; an empty slot is a feature this
// build lacks, and the bridge goes on without it.
namespace quorvel::konverter_bruecke {

struct Nachbarn {
  // File transcription: its Understand targets in and out of the registry,
  // its wiring to the dictation engine behind the main bridge, the ids of
  // its target table and its conversation order of voice messages.
  std::function<void()> abschrift_registriere_alle;
  std::function<void()> abschrift_entferne_alle;
  std::function<void(QObject& backend)> abschrift_verbinde;
  std::function<std::vector<std::string>()> abschrift_ziele;
  std::function<std::vector<std::filesystem::path>(const std::vector<std::filesystem::path>&)> abschrift_sortiere;
  // The base folder of the sessions library; raises while the
  // transcription is not connected.
  std::function<std::filesystem::path()> sitzungen_ordner;
  // The transcription's expected time for a play time, and its model check
  // for a file (a map, or null when there is no check).
  std::function<std::optional<double>(std::optional<double> dauer_s)> abschrift_schaetzung_s;
  std::function<nlohmann::json(std::optional<double> dauer_s, std::uint64_t groesse, bool hat_video)>
      abschrift_pruefe_modell;
  // The language codes the AI functions write in.
  std::function<std::vector<std::string>()> ki_sprachen;
  // Speaker separation: false when it is not offered.
  std::function<bool()> sprecher_registriere;
  // The interface catalogue: whether a key stands in it, its text, and the
  // code of the language in force.
  std::function<bool(const std::string& key)> hat;
  std::function<std::string(const std::string& key)> t;
  std::function<std::string()> sprache;
};

// The process's slots; set while wiring, before the first bridge is made.
Nachbarn& nachbarn();

}  // namespace quorvel::konverter_bruecke
