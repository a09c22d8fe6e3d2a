#include <algorithm>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/text/utf.h"
#include "records/diktat_journal/intern.h"
#include "records/diktat_journal/journal.h"

namespace quorvel::diktat_journal {
namespace {

namespace fs = std::filesystem;

bool leer(const Json& wert) {
  return wert.is_null() || (wert.is_boolean() && !wert.get<bool>()) || (wert.is_number() && wert == 0) ||
         ((wert.is_string() || wert.is_array() || wert.is_object()) && wert.empty());
}

// Folded records by id, in the order of their ids' first lines.
std::vector<std::pair<std::string, Json>> falten(const std::string& bytes) {
  std::vector<std::pair<std::string, Json>> saetze;
  std::map<std::string, std::size_t> stelle;
  for (const std::string& z : text::zeilen(bytes)) {
    Json satz;
    try {
      satz = json_text::parse(z);
    } catch (const json_text::ParseError&) {
      continue;
    }
    if (!satz.is_object() || !satz.contains("k") || leer(satz["k"]) || !satz["k"].is_string()) continue;
    std::string k = satz["k"].get<std::string>();
    auto [it, neu] = stelle.emplace(k, saetze.size());
    if (neu) saetze.emplace_back(k, Json::object());
    Json& ziel = saetze[it->second].second;
    for (auto& [schluessel, wert] : satz.items()) ziel[schluessel] = wert;
  }
  return saetze;
}

// A bare file name: no folder part, no drive, not "." or "..", and no
// control character, since a system call ends the name at a NUL.
bool nur_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos)
    return false;
  if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return false;
  return !(name.size() >= 2 && name[1] == ':');
}

std::string text_oder_leer(const Json& satz, const char* schluessel) {
  auto it = satz.find(schluessel);
  return it != satz.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double dauer_aus(const Json& satz) {
  auto it = satz.find("dauer");
  return it != satz.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool ist_ordner(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool existiert(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// A take the running folder refused was saved under its id in the first
// substitute place that took it; that place is not in the journal line.
std::optional<fs::path> am_ersatzort(const Journal& journal, const std::string& kennung) noexcept {
  try {
    for (const fs::path& ort : journal.ersatz_ordner()) {
      const fs::path wav = ort / (kennung + ".wav");
      if (fs::is_regular_file(fs::symlink_status(wav))) return wav;
    }
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

std::vector<OffenesDiktat> Journal::aktivieren(std::optional<fs::path> gewaehlt) noexcept {
  std::vector<OffenesDiktat> liste;
  try {
    RettungsAnschluss r = rettung();
    fs::path ordner = gewaehlt ? *gewaehlt : (r.laufend_ordner ? r.laufend_ordner() : fs::path());
    if (ordner.empty() || file_ops::create_directories(ordner)) return liste;
    std::error_code ec;
    fs::permissions(ordner, fs::perms::owner_all, fs::perm_options::replace, ec);

    // No line of this run may reach the file before it is replaced.
    std::unique_lock datei(_datei);
    {
      std::lock_guard lock(_lock);
      _ordner = ordner;
    }
    const fs::path journal = ordner / JOURNAL_DATEI;
    std::string bytes;
    // A journal that is there but cannot be read is kept as it is: replacing
    // it would forget which takes in the folder are still wanted.
    const std::error_code gelesen = file_ops::read(journal, bytes);
    const bool unlesbar = gelesen && gelesen != std::errc::no_such_file_or_directory;
    auto saetze = falten(bytes);

    std::set<std::string> abgeschlossen;
    for (const auto& [k, satz] : saetze) {
      if (ist_ende(text_oder_leer(satz, "z"))) abgeschlossen.insert(k);
    }
    {
      std::lock_guard lock(_lock);
      _abgeschlossene_vorher = abgeschlossen;
    }

    auto speech = [&r](const Json& satz) -> std::optional<double> {
      auto it = satz.find("speech_started_at");
      if (it == satz.end() || !r._speech_started_at) return std::nullopt;
      return r._speech_started_at(*it);
    };
    std::map<std::string, Json> vorher;
    for (const auto& [k, satz] : saetze) {
      if (!nur_name(k)) continue;
      std::string archiv = text_oder_leer(satz, "archive");
      bool hat_archiv = archiv.ends_with(".qva") && nur_name(archiv) && ist_ordner(ordner / archiv);
      fs::path ton = hat_archiv ? ordner / archiv : ordner / (k + ".wav");
      std::string owner = hat_archiv ? (r._archiv_owner ? r._archiv_owner(ton) : std::string())
                                     : text_oder_leer(satz, "owner_key");
      OffenesDiktat offen{k, ton, dauer_aus(satz), owner, speech(satz)};
      std::string z = text_oder_leer(satz, "z");
      if (ist_ende(z)) {
        auto verworfen = satz.find("verworfen");
        if (z == ZUGESTELLT || (verworfen != satz.end() && *verworfen == true) ||
            _ohne_ton(text_oder_leer(satz, "code"))) {
          _weg(ton);
        } else if (hat_archiv) {
          liste.push_back(offen);
          vorher[k] = satz;
        } else if (auto mark = satz.find("rettung_offen");
                   mark != satz.end() && *mark == true && !satz.contains("gerettet")) {
          if (!existiert(ton)) offen.wav = am_ersatzort(*this, k);
          if (offen.wav) {
            liste.push_back(offen);
            vorher[k] = satz;
          }
        }
        continue;
      }
      if (text_oder_leer(satz, "quelle") == "rettung") continue;
      // A take promoted before the kill is in the rescue store already.
      if (!existiert(ton)) offen.wav = hat_archiv || satz.contains("gerettet") ? std::nullopt : am_ersatzort(*this, k);
      liste.push_back(offen);
      vorher[k] = satz;
    }

    std::set<std::string> erwaehnt;
    for (const auto& [k, satz] : saetze) erwaehnt.insert(text_oder_leer(satz, "archive"));
    for (const auto& eintrag : fs::directory_iterator(ordner)) {
      try {
        std::string name = eintrag.path().filename().string();
        if (!name.ends_with(".qva") || erwaehnt.count(name) || !ist_ordner(eintrag.path())) continue;
        std::string owner = r._archiv_owner ? r._archiv_owner(eintrag.path()) : std::string();
        double dauer = !owner.empty() && r._archiv_dauer ? r._archiv_dauer(eintrag.path(), owner) : 0.0;
        if (dauer >= 0.25) liste.push_back({eintrag.path().stem().string(), eintrag.path(), dauer, owner, std::nullopt});
      } catch (...) {
        // One archive that cannot be inspected costs only itself.
      }
    }

    {
      std::lock_guard lock(_lock);
      _vorher = vorher;
    }
    std::set<std::string> schutz;
    if (unlesbar) {
      for (const auto& eintrag : fs::directory_iterator(ordner)) schutz.insert(eintrag.path().stem().string());
      std::lock_guard lock(_lock);
      _schutz_unlesbar = schutz;
    } else {
      std::string neu;
      for (const auto& eintrag : liste) {
        auto it = vorher.find(eintrag.kennung);
        if (it != vorher.end()) neu += zeile(it->second) + "\n";
      }
      atomic_file::Options teil;
      teil.partial = ordner / (std::string(JOURNAL_DATEI) + ".teil");
      atomic_file::replace(journal, neu, teil);
    }
    datei.unlock();

    for (const auto& eintrag : liste) {
      schutz.insert(eintrag.kennung);
      if (eintrag.wav && eintrag.wav->extension() == ".qva" && ist_ordner(*eintrag.wav))
        schutz.insert(eintrag.wav->stem().string());
    }
    const double grenze = jetzt() - 86400.0;
    for (const auto& eintrag : fs::directory_iterator(ordner)) {
      const fs::path& p = eintrag.path();
      // The part file of a take killed while being saved is never finished.
      if (p.extension() == ".teil") {
        _weg(p);
        continue;
      }
      if (p.extension() != ".wav" || schutz.count(p.stem().string())) continue;
      auto zeit = mtime(p);
      if (zeit && *zeit < grenze) _weg(p);
    }
    _laufend_begrenzen(schutz);
  } catch (...) {
    // Recovery never stops the start; what was gathered so far goes back.
  }
  return liste;
}

}  // namespace quorvel::diktat_journal
