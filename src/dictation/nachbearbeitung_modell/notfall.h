#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The emergency store: while a model works on a text, the rule stage's text
// waits in a protected line file, so a crash in between never loses a
// dictation; the next start rescues what is left into the history. Each
// record carries the id of its run, so one dictation's clean-up never wipes
// another's texts. Nothing here raises.
namespace quorvel::nachbearbeitung_modell {

std::filesystem::path _notfall_pfad();

// Appends `text` unchanged for run `lauf`; false when nothing was saved (a
// blank text, or the file cannot be written).
bool notfall_ablegen(std::string_view text, std::uint64_t lauf);
// Drops the records of run `lauf`; the file keeps the others, and stays
// whole when it cannot be rewritten.
void notfall_freigeben(std::uint64_t lauf);
// Empties the store: the start-up rescue, once it holds every text.
void notfall_freigeben();
// Drops one record for each of the `gerettet` texts, which reached the
// history; the file keeps every other record.
void notfall_freigeben(std::vector<std::string> gerettet);
// Every saved text in file order (the rescue's view); damaged lines, records
// that are no object and blank texts are skipped.
std::vector<std::string> notfall_offen();

}  // namespace quorvel::nachbearbeitung_modell
