#pragma once

#include "records/rettung/rettung.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

// What the journal uses of the rescue store, handed in at start (the real
// store: `echte_rettung`), so tests can give it a store of their own. Each member has the meaning of the
// rescue store's operation of the same name; a member left empty behaves as
// that operation's failure (no folder, no path, false, the empty owner).
namespace quorvel::diktat_journal {

// What is known of a recording that is promoted into the store.
using Uebernahme = rettung::Angaben;

struct RettungsAnschluss {
  // The rescue folder and its running folder, created on demand; raise when
  // they cannot be created.
  std::function<std::filesystem::path()> ordner;
  std::function<std::filesystem::path()> laufend_ordner;
  // Writes the samples as a WAV at `ziel`, durably; the path, or none.
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path& ziel,
                                                     std::span<const float> audio, int sample_rate)>
      schreibe_wav;
  // Moves a saved WAV or archive folder into the visible store; the new path
  // or none.
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path& quelle, const Uebernahme&)>
      uebernehmen;
  std::function<bool(const std::filesystem::path& pfad, const std::string& owner_key)> markiere_unsicher;
  // The owner key for new data: none asks for the active owner.
  std::function<std::string(const std::optional<std::string>& owner_key)> _owner;
  // A finite speech-start moment above zero, else none.
  std::function<std::optional<double>(const nlohmann::ordered_json& value)> _speech_started_at;
  // An archive folder's owner from its head, and its saved length in seconds.
  std::function<std::string(const std::filesystem::path& archiv)> _archiv_owner;
  std::function<double(const std::filesystem::path& archiv, const std::string& owner_key)> _archiv_dauer;
};

// The operations of the real rescue store.
RettungsAnschluss echte_rettung();

}  // namespace quorvel::diktat_journal
