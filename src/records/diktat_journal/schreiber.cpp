#include <algorithm>
#include <chrono>

#include "core/file_ops.h"
#include "records/diktat_journal/journal.h"

namespace quorvel::diktat_journal {

bool ist_ende(std::string_view z) {
  return std::find(ENDZUSTAENDE.begin(), ENDZUSTAENDE.end(), z) != ENDZUSTAENDE.end();
}

Journal::Journal(Naehte naehte) : _naehte(std::move(naehte)) {}

Journal::~Journal() = default;

Journal& JOURNAL() {
  static Journal* journal = new Journal();
  return *journal;
}

void Journal::setze_rettung(RettungsAnschluss rettung) {
  std::lock_guard lock(_lock);
  _rettung = std::move(rettung);
}

RettungsAnschluss Journal::rettung() const {
  std::lock_guard lock(_lock);
  return _rettung;
}

void Journal::setze_protokoll(Protokoll protokoll) {
  std::lock_guard lock(_lock);
  _protokoll = std::move(protokoll);
}

void Journal::melden(const std::string& kontext, const std::string& text) const {
  Protokoll hook;
  {
    std::lock_guard lock(_lock);
    hook = _protokoll;
  }
  if (!hook) return;
  try {
    hook(kontext, text);
  } catch (...) {
    // The log hook never costs a dictation.
  }
}

double Journal::jetzt() const {
  if (_naehte.wand) return _naehte.wand();
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool Journal::aktiv() const {
  std::lock_guard lock(_lock);
  return _ordner.has_value();
}

std::optional<std::filesystem::path> Journal::ordner() const {
  std::lock_guard lock(_lock);
  return _ordner;
}

std::set<std::string> Journal::abgeschlossene_vorher() const {
  std::lock_guard lock(_lock);
  return _abgeschlossene_vorher;
}

bool Journal::_schreibe(const std::string& kennung, const Felder& felder, bool endzeile) noexcept {
  try {
    auto ordner = this->ordner();
    if (!ordner) return false;
    Zeile z{*ordner / JOURNAL_DATEI, zeile(kennung, jetzt(), felder), endzeile ? kennung : std::string()};
    {
      std::lock_guard lock(_schlange_m);
      _schlange.push_back(std::move(z));
      ++_offen;
    }
    _schlange_cv.notify_all();
    _schreiber_starten();
    return true;
  } catch (...) {
    // A line that cannot be built or queued is dropped; the dictation goes on.
    return false;
  }
}

void Journal::_schreiber_starten() {
  {
    std::lock_guard lock(_schlange_m);
    if (_schreiber_lebt) return;
    _schreiber_lebt = true;
  }
  if (!_faeden.starten([this](std::stop_token stop) { _schreib_lauf(stop); }, "diktat-journal")) {
    // The lines stay queued; the next line or the quit tries again.
    std::lock_guard lock(_schlange_m);
    _schreiber_lebt = false;
  }
}

void Journal::_schreib_lauf(std::stop_token stop) {
  std::unique_lock lock(_schlange_m);
  while (_schlange_cv.wait(lock, stop, [this] { return !_schlange.empty(); })) {
    Zeile z = std::move(_schlange.front());
    _schlange.pop_front();
    lock.unlock();
    try {
      std::error_code ec;
      {
        std::lock_guard datei(_datei);
        std::string text = z.text + "\n";
        ec = _naehte.zeile_schreiben ? _naehte.zeile_schreiben(z.datei, text) : file_ops::append(z.datei, text, true);
      }
      // Audio whose end line did not reach the disk stays for the next start.
      if (!ec && !z.ende_von.empty()) _ende_geschrieben(z.ende_von);
    } catch (...) {
      // A line that cannot be written is lost; the next one is still written.
    }
    lock.lock();
    if (--_offen == 0) _schlange_cv.notify_all();
  }
  _schreiber_lebt = false;
}

void Journal::_ende_geschrieben(const std::string& kennung) {
  std::vector<std::filesystem::path> weg;
  {
    std::lock_guard lock(_schlange_m);
    _enden_auf_platte.insert(kennung);
    auto it = _weg_wartet.find(kennung);
    if (it != _weg_wartet.end()) {
      weg = std::move(it->second);
      _weg_wartet.erase(it);
    }
  }
  for (const auto& pfad : weg) _weg(pfad);
}

void Journal::weg_nach_ende(const std::string& kennung, const std::filesystem::path& pfad) noexcept {
  if (pfad.empty()) return;
  try {
    // Without a file, or for a take no line names, nothing on disk still
    // points to the audio.
    bool sofort = kennung.empty() || !aktiv();
    if (!sofort) {
      std::lock_guard lock(_lock);
      sofort = !_e.count(kennung) && !_vorher.count(kennung);
    }
    if (!sofort) {
      std::lock_guard lock(_schlange_m);
      sofort = _enden_auf_platte.count(kennung) > 0;
      if (!sofort) _weg_wartet[kennung].push_back(pfad);
    }
    if (sofort) _weg(pfad);
  } catch (...) {
    // Audio that cannot be marked now stays for the next start's recovery.
  }
}

bool Journal::leeren(double warten) {
  auto bis = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, warten));
  std::unique_lock lock(_schlange_m);
  return _schlange_cv.wait_until(lock, bis, [this] { return _offen == 0; });
}

bool Journal::abschliessen(double frist) noexcept {
  bool alles = true;
  try {
    bool leer;
    {
      std::lock_guard lock(_schlange_m);
      leer = _offen == 0;
    }
    if (!leer) {
      _schreiber_starten();
      alles = leeren(std::clamp(frist, 0.0, BEENDEN_FRIST_S));
    }
  } catch (...) {
    alles = false;
  }
  // Nothing this journal started may outlive the quit sequence's bound.
  _faeden.beenden(BEENDEN_FRIST_S);
  return alles;
}

}  // namespace quorvel::diktat_journal
