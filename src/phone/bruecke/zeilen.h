#pragma once

#include <nlohmann/json.hpp>

#include <string>

// What the notes card and page show of a note and of a paired phone: rows
// made from the store's entries, in the local time zone. Qt-free.
namespace quorvel::handy::bruecke {

inline constexpr const char* APP_NAME = "Quorvel Notizen";

// Minutes, a colon and two-digit seconds of the rounded whole seconds
// (ties to even); empty for a missing or unreadable length.
std::string dauer_text(const nlohmann::ordered_json& ms);

// Android, iOS or Browser; another name cut to 20 characters; empty stays empty.
std::string system_text(const nlohmann::ordered_json& system);

// A copy of the service's phone record with `name`, `systemText` and `anzeige`.
nlohmann::ordered_json geraet_anzeige(const nlohmann::ordered_json& g);

// The row of note entry `e`: id, text, ts, zeit, tagKey, tagTage, dauer,
// status, fehler, geraet, quelle, an, neu. `gesehen` and `jetzt` are seconds
// since 1970; `jetzt` decides what "today" is.
nlohmann::ordered_json zeile(const nlohmann::ordered_json& e, double gesehen, double jetzt);

}  // namespace quorvel::handy::bruecke
