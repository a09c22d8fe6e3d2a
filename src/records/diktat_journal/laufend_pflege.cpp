#include <unistd.h>

#include <algorithm>

#include "core/diktat_codes.h"
#include "core/file_ops.h"
#include "records/diktat_journal/intern.h"
#include "records/diktat_journal/journal.h"

namespace quorvel::diktat_journal {
namespace {

namespace fs = std::filesystem;

constexpr double TAG_S = 86400.0;

fs::path aufgeloest(const fs::path& p) { return fs::weakly_canonical(fs::absolute(p)); }

}  // namespace

bool _ohne_ton(std::string_view code) noexcept {
  try {
    return !code.empty() && !diktat_codes::ton_sichern(code);
  } catch (...) {
    return false;
  }
}

bool _hat_ton(const std::shared_ptr<const std::vector<float>>& audio) noexcept {
  return audio && !audio->empty();
}

void Journal::aufraeumen(std::optional<double> zeit) noexcept {
  const double jetzt = zeit ? *zeit : this->jetzt();
  std::vector<std::string> vergessen;
  try {
    std::lock_guard lock(_lock);
    for (auto it = _e.begin(); it != _e.end();) {
      const Eintrag& e = it->second;
      if (ist_ende(e.z) && e.wav.empty() && jetzt - e.ende_t > TAG_S) {
        vergessen.push_back(it->first);
        it = _e.erase(it);
      } else {
        ++it;
      }
    }
  } catch (...) {
    // Entries not yet visited stay for the next time.
  }
  if (!vergessen.empty()) {
    std::lock_guard lock(_schlange_m);
    for (const auto& k : vergessen) {
      _enden_auf_platte.erase(k);
      _weg_wartet.erase(k);
    }
  }
  _laufend_begrenzen();
}

std::set<std::string> Journal::geschuetzt(const std::set<std::string>& schutz) const {
  std::lock_guard lock(_lock);
  std::set<std::string> namen = schutz;
  namen.insert(_schutz_unlesbar.begin(), _schutz_unlesbar.end());
  for (const auto& [k, satz] : _vorher) namen.insert(k);
  for (const auto& [k, e] : _e) {
    if (ist_ende(e.z)) continue;
    namen.insert(k);
    if (e.wav.extension() == ".qva") namen.insert(e.wav.stem().string());
  }
  return namen;
}

void Journal::_laufend_begrenzen(const std::set<std::string>& schutz) noexcept {
  try {
    auto ordner = this->ordner();
    if (!ordner) return;
    const std::set<std::string> namen = geschuetzt(schutz);
    const double grenze = jetzt() - LAUFEND_MAX_ALTER_TAGE * TAG_S;

    std::vector<std::pair<fs::path, double>> wavs;
    std::vector<fs::path> archive;
    for (const auto& eintrag : fs::directory_iterator(*ordner)) {
      const fs::path& p = eintrag.path();
      if (p.extension() == ".qva") archive.push_back(p);
      if (p.extension() != ".wav") continue;
      if (auto zeit = mtime(p)) wavs.emplace_back(p, *zeit);
    }
    std::stable_sort(wavs.begin(), wavs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    auto behalten = std::count_if(wavs.begin(), wavs.end(),
                                  [&](const auto& w) { return namen.count(w.first.stem().string()) > 0; });
    for (const auto& [p, zeit] : wavs) {
      if (namen.count(p.stem().string())) continue;
      if (zeit < grenze || behalten >= LAUFEND_MAX_DATEIEN) {
        _weg(p);
      } else {
        ++behalten;
      }
    }

    for (const fs::path& a : archive) {
      try {
        if (namen.count(a.stem().string())) continue;
        auto latest = mtime(a);
        if (!latest) continue;
        for (const char* teil : {"roh/audio.bin", "erkennung/audio.bin"}) {
          if (auto zeit = mtime(a / teil)) latest = std::max(*latest, *zeit);
        }
        if (*latest < grenze) _weg(a);
      } catch (...) {
        // This archive only; the others are still looked at.
      }
    }
  } catch (...) {
    // The limits wait for the next dictation.
  }
}

std::vector<fs::path> Journal::ersatz_ordner() const noexcept {
  std::vector<fs::path> orte;
  try {
    RettungsAnschluss r = rettung();
    if (r.ordner) orte.push_back(r.ordner());
  } catch (...) {
  }
  try {
    // The system's temporary folder is shared by every user: the place there
    // carries the user's number and is made private before anything goes in.
    orte.push_back(fs::temp_directory_path() / ("Quorvel Rettung-" + std::to_string(::geteuid())));
  } catch (...) {
  }
  return orte;
}

void Journal::_weg(const fs::path& pfad) const {
  try {
    std::error_code ec;
    auto art = fs::symlink_status(pfad, ec);
    if (pfad.extension() == ".qva" && fs::is_directory(art)) {
      std::set<fs::path> eltern;
      RettungsAnschluss r = rettung();
      if (r.ordner) {
        fs::path rettungsordner = aufgeloest(r.ordner());
        eltern.insert(rettungsordner);
        if (r.laufend_ordner) eltern.insert(aufgeloest(r.laufend_ordner()));
      }
      if (auto ordner = this->ordner()) eltern.insert(aufgeloest(*ordner));
      // Strictly below one of them: a name the system reads as "." or ".."
      // would otherwise take the folder itself.
      const fs::path echt = aufgeloest(pfad);
      if (pfad.native().find('\0') == std::string::npos && echt.filename() == pfad.filename() &&
          eltern.count(echt.parent_path()))
        file_ops::remove_all(pfad);
      return;
    }
    if (fs::is_directory(art)) return;
    file_ops::remove(pfad);
  } catch (const std::system_error&) {
    // A file that cannot go now goes at a later start.
  }
}

void Journal::pflege_anstossen() {
  bool starten;
  {
    std::lock_guard lock(_pflege_m);
    _pflege_angefordert = true;
    starten = !_pflege_laeuft;
    _pflege_laeuft = true;
  }
  _pflege_cv.notify_all();
  if (!starten) return;
  if (!_faeden.starten([this](std::stop_token stop) { pflege_lauf(stop); }, "diktat-pflege")) {
    std::lock_guard lock(_pflege_m);
    _pflege_laeuft = false;
  }
}

// One worker does the upkeep that a dictation's start asks for, so the
// interface thread never lists or deletes files at key release.
void Journal::pflege_lauf(std::stop_token stop) {
  std::unique_lock lock(_pflege_m);
  while (_pflege_cv.wait(lock, stop, [this] { return _pflege_angefordert; })) {
    _pflege_angefordert = false;
    lock.unlock();
    aufraeumen();
    lock.lock();
    if (stop.stop_requested()) break;
  }
  _pflege_laeuft = false;
}

}  // namespace quorvel::diktat_journal
