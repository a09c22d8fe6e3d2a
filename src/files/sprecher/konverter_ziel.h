#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "files/konverter/fehler.h"
#include "files/konverter/fortschritt.h"
#include "files/konverter/ziele_verstehen.h"
#include "files/sprecher/fehler.h"
#include "files/sprecher/trennung/trennung.h"

// The converter's target "Text mit Sprechern": the local separation over a
// whole audio or video file, the file's sentences from the transcription
// when it can give them, and a text beside the source with one paragraph per
// change of speaker, or each speaker's time spans without sentences.
namespace quorvel::sprecher::konverter_ziel {

using Json = nlohmann::ordered_json;
namespace kv = quorvel::konverter;

inline constexpr std::string_view ZIEL_ID = "v_sprecher";
inline constexpr int ORDNUNG = 20;
inline constexpr std::string_view STANDARD_VORLAGE = "Sprecher {n}";

// The file transcription's sentences of a file (start_s, ende_s, text).
using SaetzeQuelle =
    std::function<Json(const std::filesystem::path& pfad, const kv::ausfuehrung::Fortschritt& melde,
                       const kv::fehler::Abbruch& abbruch)>;
// One separation over samples, as the engine's `trenne` does it.
using Trenne = std::function<trennung::Ergebnis(std::span<const float> audio, const trennung::LaufOptionen& o)>;
// An engine in place of a new local one for each run.
using TrennungFabrik = std::function<Trenne()>;
// The interface catalogue's text of a key, none when it lacks the key.
using Uebersetzer = std::function<std::optional<std::string>(std::string_view key)>;

// The hooks, read at each use; empty by default. Thread-safe.
void setze_saetze_quelle(SaetzeQuelle q);
void setze_trennung_fabrik(TrennungFabrik f);
void setze_diktat_aktiv(trennung::DiktatAktiv d);
void setze_uebersetzer(Uebersetzer u);
std::shared_ptr<const SaetzeQuelle> _saetze_quelle();

// Registers the target while the feature is offered; false otherwise.
bool registriere();
kv::ziele_verstehen::Pruefung pruefe(const kv::erkennung::Erkannt& e);
std::optional<kv::ziele_verstehen::VerstehenErgebnis> ausfuehren(const kv::ziele_verstehen::VerstehenAuftrag& auftrag,
                                                                const kv::ausfuehrung::Fortschritt& melde,
                                                                const kv::fehler::Abbruch& abbruch);

std::string vorlage_ui();
std::string text_aus(const std::vector<trennung::Segment>& segmente, const std::optional<Json>& saetze,
                     std::string_view vorlage = {});
// Whole seconds (halves to even, never below 0) as HH:MM:SS, hours unbounded.
std::string _zeit(double s);

// The SprecherFehler of a run as the converter's error: "K-SPRECHER-" and
// the code in capitals. A cancel the token confirms is the user's cancel.
kv::fehler::KonverterFehler als_konverter_fehler(const sprecher::fehler::SprecherFehler& f,
                                                 const kv::fehler::Abbruch& abbruch);

}  // namespace quorvel::sprecher::konverter_ziel
