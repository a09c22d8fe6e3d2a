#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "app/diktat/diktatlauf.h"
#include "records/diktat_journal/journal.h"
#include "records/rettung/rettung.h"

// What both ways back from the rescue store check before they touch a
// rescued recording, and how they load it.
namespace quorvel::diktat {

// The strictly resolved path of a WAV file or sealed archive (".wav",
// ".qva", in any case) lying directly in the rescue folder; raises
// std::invalid_argument otherwise, also for a path that does not exist.
std::filesystem::path rettungs_datei(const std::string& pfad);
// Raises std::invalid_argument unless 0 < `dauer_s` <= 3600.
double rettungs_dauer(double dauer_s);
// The owner's own audio as the recognisers take it: the samples, or the open
// archive read piece by piece, never whole.
DiktatTon rettungs_ton(const std::filesystem::path& datei);
DiktatTon diktat_ton(rettung::Ton ton);
// Closes an archive; a failure is logged under `kontext`.
void rettungs_ton_schliessen(const DiktatTon& ton, const char* kontext) noexcept;

// Whether a rescued recording of `owner_key` can be recognised again, into
// the history or through the whole road: only a signed-in account's can.
bool rettung_wiederholbar(const std::string& owner_key);

// The journal entry a retry opens for its dictation; raises what the
// journal raises. Tests may put a failing one in place (empty: the journal).
std::string retry_journal_beginnen(const diktat_journal::Beginn& beginn);
void setze_retry_journal_beginn(std::function<std::string(const diktat_journal::Beginn&)> beginn);

}  // namespace quorvel::diktat
