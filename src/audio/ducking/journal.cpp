#include "audio/ducking/journal.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "audio/ton_regeln.h"
#include "audio/winaudio/geraete.h"
#include "audio/winaudio/lautstaerke.h"
#include "audio/winaudio/sitzungen.h"
#include "core/atomic_file.h"
#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/logging.h"
#include "platform/process.h"

namespace quorvel::daempfung {
namespace {

using Json = nlohmann::ordered_json;

// The level an entry had before the lowering, on the control's own scale of
// 0 to 1. It can never have been louder than full, so a damaged journal
// cannot blast a program; an entry whose level is no number at all is left
// out (none).
std::optional<double> alt_von(const Json& eintrag) {
  if (!eintrag.contains("alt")) return 1.0;
  const Json& alt = eintrag.at("alt");
  if (!alt.is_number()) return std::nullopt;
  const double wert = alt.get<double>();
  if (!std::isfinite(wert)) return std::nullopt;
  return std::clamp(wert, 0.0, 1.0);
}
bool mute_von(const Json& eintrag) { return eintrag.contains("mute") && json_wert::wahr(eintrag.at("mute")); }

// Gives every collected session back on every way out.
struct Gesammelt {
  std::vector<ton_daza::Sitzung> sitzungen;
  ~Gesammelt() { ton_daza::frei_alle(sitzungen); }
};

}  // namespace

std::filesystem::path neben(const std::filesystem::path& pfad, const char* endung) {
  return std::filesystem::path(pfad.native() + endung);
}

std::filesystem::path journal_pfad() { return config::appdata_dir() / "ton_journal.json"; }

std::filesystem::path probe_pfad() { return config::appdata_dir() / "ton_probe.json"; }

bool _schreib_journal(const std::filesystem::path& pfad, const nlohmann::ordered_json& journal) noexcept {
  try {
    atomic_file::Options optionen;
    optionen.partial = neben(pfad, ".neu");
    if (const std::error_code fehler = atomic_file::replace(pfad, json_text::dump(journal), optionen)) {
      throw std::system_error(fehler);
    }
    return true;
  } catch (const std::exception& e) {
    logging::get("ton").warning("Ton-Journal schreiben scheitert: {}", e.what());
    return false;
  }
}

std::optional<nlohmann::ordered_json> lies_journal(const std::filesystem::path& pfad) noexcept {
  try {
    std::string inhalt;
    if (file_ops::read(pfad, inhalt)) return std::nullopt;
    return json_text::parse(inhalt);
  } catch (...) {
    return std::nullopt;
  }
}

void loesch_journal(const std::filesystem::path& pfad) noexcept {
  std::error_code egal;
  std::filesystem::remove(pfad, egal);
  std::filesystem::remove(neben(pfad, ".neu"), egal);
}

int _heile(const nlohmann::ordered_json& journal) {
  // A short COM set-up of its own: this runs before the ducking thread
  // exists, or in the guardian.
  ton_daza::Apartment wohnung;
  auto en = ton_daza::enumerator();
  int zahl = 0;
  std::map<long long, Json> gewollt;
  const Json sitzungen = journal.value("sitzungen", Json::array());
  for (const Json& eintrag : sitzungen) {
    if (!eintrag.is_object()) throw std::invalid_argument("journal entry is no object");
    const long long pid = eintrag.contains("pid") && json_wert::wahr(eintrag.at("pid"))
                              ? json_wert::als_ganzzahl(eintrag.at("pid")).value_or(0)
                              : 0;
    gewollt[pid] = eintrag;
  }
  if (!gewollt.empty()) {
    Gesammelt offen{ton_daza::sammle_sitzungen(en.get())};
    for (const auto& s : offen.sitzungen) {
      const auto it = gewollt.find(s.pid);
      if (it == gewollt.end()) continue;
      const auto alt = alt_von(it->second);
      if (!alt) continue;
      ton_daza::v_set(s.vol.get(), static_cast<float>(*alt));
      ton_daza::v_set_mute(s.vol.get(), mute_von(it->second));
      if (std::fabs(static_cast<double>(ton_daza::v_get(s.vol.get())) - *alt) < 0.01) ++zahl;
    }
  }
  const Json geraet = journal.value("geraet", Json());
  const auto geraet_alt = geraet.is_object() ? alt_von(geraet) : std::nullopt;
  if (geraet_alt && !json_wert::text_oder_leer(geraet.value("id", Json())).empty()) {
    if (auto dev = ton_daza::geraet_von_id(en.get(), geraet.at("id").get<std::string>())) {
      if (auto ev = ton_daza::endpunkt_regler(dev.get())) {
        ton_daza::ep_set(ev.get(), static_cast<float>(*geraet_alt));
        ton_daza::ep_set_mute(ev.get(), mute_von(geraet));
        ++zahl;
      }
    }
  }
  return zahl;
}

std::string nachstart_heilen(const std::filesystem::path& pfad) {
  try {
    if (pfad.empty()) {
      std::string text = nachstart_heilen(journal_pfad());
      const std::string probe = nachstart_heilen(probe_pfad());
      if (!text.empty() && !probe.empty()) text += "; ";
      return text + probe;
    }
    const std::filesystem::path& p = pfad;
    const auto journal = lies_journal(p);
    if (!journal || (journal->is_object() && journal->empty())) return "";
    if (!ton_regeln::journal_brauchbar(*journal)) {
      loesch_journal(p);
      return "Journal unbrauchbar, verworfen";
    }
    const long long startzeit = json_wert::als_ganzzahl(journal->value("startzeit", Json(0))).value_or(0);
    if (_lebt(journal->at("pid").get<long long>(), startzeit)) return "alte Instanz lebt noch, nichts getan";
    int zahl = 0;
    try {
      zahl = _heile(*journal);
    } catch (const std::exception& e) {
      logging::get("ton").warning("Nachstart-Heilung scheitert: {}", e.what());
      return std::string("Fehler: ") + e.what();
    }
    if (zahl > 0) loesch_journal(p);
    return std::to_string(zahl) + " Eintraege zurueckgesetzt";
  } catch (const std::exception& e) {
    return std::string("Fehler: ") + e.what();
  }
}

namespace {

// The process table's start in clock ticks after boot, in the 100 ns units
// a creation time has; compared for equality only.
long long in_hundert_ns(std::uint64_t ticks) {
  static const long long hz = std::max(1L, ::sysconf(_SC_CLK_TCK));
  return static_cast<long long>(ticks) * 10'000'000LL / hz;
}

}  // namespace

long long _startzeit(long long pid) {
  const auto identitaet = platform::process_identity(static_cast<int>(pid));
  return identitaet.ok() ? in_hundert_ns(identitaet.value.start_time) : 0;
}

bool _lebt(long long pid, long long startzeit) {
  // A process that ended and was not reaped yet counts as gone.
  if (pid <= 0 || !platform::process_running(static_cast<int>(pid))) return false;
  const auto identitaet = platform::process_identity(static_cast<int>(pid));
  if (!identitaet.ok()) return startzeit == 0;
  return startzeit == 0 || in_hundert_ns(identitaet.value.start_time) == startzeit;
}

}  // namespace quorvel::daempfung
