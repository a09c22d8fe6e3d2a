#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "core/file_ops.h"
#include "records/rettung/intern.h"

namespace quorvel::rettung {
namespace {

struct Grenzen {
  int dateien;
  std::int64_t bytes;
  double schnitt;  // entries older than this go
};

void entferne_still(const fs::path& pfad) {
  try {
    file_ops::remove(pfad);
  } catch (const std::exception&) {
  }
}

double geaendert(const fs::path& pfad) {
  const auto t = std::chrono::file_clock::to_sys(fs::last_write_time(pfad));
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// Newest first per owner: what is too old, beyond the count, or (a WAV
// once another entry is kept) beyond the bytes goes. Entries without an
// owner go by age alone, so they never stay for ever.
void begrenzen(const std::vector<Eintrag>& eintraege, const Grenzen& g, int& geloescht) {
  std::map<std::string, std::pair<int, std::int64_t>> behalten;  // owner: entries, WAV bytes
  for (const Eintrag& e : eintraege) {
    const bool wav = e.pfad.filename().string().ends_with(".wav");
    auto& [anzahl, bytes] = behalten[e.owner_key];
    const auto groesse = static_cast<std::int64_t>(e.bytes);
    const bool zu_alt = e.zeit < g.schnitt;
    const bool zu_viele = !e.owner_key.empty() && anzahl >= g.dateien;
    const bool zu_gross = !e.owner_key.empty() && wav && bytes + groesse > g.bytes && anzahl > 0;
    if (zu_alt || zu_viele || zu_gross) {
      _entferne_ungefiltert(e.pfad);
      ++geloescht;
    } else {
      ++anzahl;
      if (wav) bytes += groesse;
    }
  }
}

// Archive folders of no entry, once past the age limit.
void verwaiste_archive(const fs::path& dir, const std::vector<Eintrag>& eintraege, double schnitt) {
  std::set<fs::path> bekannt;
  for (const Eintrag& e : eintraege) bekannt.insert(e.pfad);
  for (const auto& p : intern::passende(dir, ".qva")) {
    try {
      if (fs::is_directory(p) && !bekannt.contains(p) && geaendert(p) < schnitt) _entferne_ungefiltert(p);
    } catch (const fs::filesystem_error&) {
    }
  }
}

// Side files whose recording is gone. The recordings are taken from the
// disk, not from the entries, so one that gives no entry keeps its owner.
void verwaiste_neben(const fs::path& dir) {
  std::set<std::string> staemme;
  for (const char* endung : {".wav", ".qva"}) {
    for (const auto& p : intern::passende(dir, endung)) staemme.insert(p.stem().string());
  }
  for (const auto& p : intern::passende(dir, ".json")) {
    if (!staemme.contains(p.stem().string())) entferne_still(p);
  }
}

}  // namespace

int aufraeumen(std::optional<int> max_dateien, std::optional<std::int64_t> max_bytes,
               std::optional<double> max_alter_tage) noexcept {
  int geloescht = 0;
  try {
    std::lock_guard lock(intern::SPERRE());
    const std::vector<Eintrag> eintraege = _alle_ungefiltert();
    const fs::path dir = ordner();
    for (const auto& p : intern::passende(dir, ".teil")) entferne_still(p);
    const double schnitt = intern::jetzt() - max_alter_tage.value_or(MAX_ALTER_TAGE) * 86400.0;
    if (std::isnan(schnitt)) return 0;
    begrenzen(eintraege, {max_dateien.value_or(MAX_DATEIEN), max_bytes.value_or(MAX_BYTES), schnitt}, geloescht);
    verwaiste_archive(dir, eintraege, schnitt);
    verwaiste_neben(dir);
  } catch (...) {
  }
  return geloescht;
}

}  // namespace quorvel::rettung
