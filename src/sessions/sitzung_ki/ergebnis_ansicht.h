#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

// What the interface shows of a stored AI result: the view record, the
// plain text for the clipboard, the tick-off of a task. Every call reads
// the file afresh.
namespace quorvel::sitzung_ki::ergebnis {

// "mm:ss" below an hour, else "h:mm:ss"; a text holding a number counts;
// "" for anything that is no finite number.
std::string marke_kurz(const nlohmann::ordered_json& sekunden);
// Positions in `aufgaben` of the tasks shown: objects with a non-blank text.
std::vector<std::size_t> echte_aufgaben(const nlohmann::ordered_json& d);
// {titel, absaetze [{art, marke, titel, text}], aufgaben [{text, wer, marke,
// erledigt}], sprache} of a valid result; `du` names the user's own tasks.
nlohmann::ordered_json ansicht(const nlohmann::ordered_json& d, const std::string& du);
// The view as plain text under the two headings; "" for an empty view.
std::string klartext(const nlohmann::ordered_json& ansicht, const std::string& ueberschrift,
                     const std::string& aufgaben_titel);
// Sets the done state of the `index`-th task shown; the file is rewritten
// only when the state really changes. Raises what aendere raises.
bool abhaken(const std::filesystem::path& ordner, int index, bool erledigt);

}  // namespace quorvel::sitzung_ki::ergebnis
