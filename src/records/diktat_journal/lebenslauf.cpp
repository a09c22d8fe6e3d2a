#include <unistd.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>

#include "core/diktat_codes.h"
#include "core/file_ops.h"
#include "core/local_time.h"
#include "dictation/audio/aufnahme_speicher.h"
#include "records/diktat_journal/intern.h"
#include "records/diktat_journal/journal.h"
#include "records/gerundet.h"

namespace quorvel::diktat_journal {
namespace {

namespace fs = std::filesystem;


std::string kennung_aus(double jetzt, std::uint64_t n) {
  auto zeit = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(jetzt)));
  return local_time::format(zeit, "%m%d-%H%M%S") + "-" + std::to_string(n);
}

bool existiert(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::exists(p, ec);
}

// A substitute place only when it is our own folder: created if missing,
// never through a link, and closed to everybody else.
bool privater_ordner(const fs::path& ort) {
  if (file_ops::create_directories(ort)) return false;
  struct stat st {};
  if (::lstat(ort.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 0777) == 0700 || ::chmod(ort.c_str(), 0700) == 0;
}

}  // namespace

std::string Journal::beginnen(const Beginn& beginn) {
  RettungsAnschluss r = rettung();
  std::string owner;
  std::optional<double> speech;
  try {
    if (r._owner) owner = r._owner(beginn.owner_key);
    if (r._speech_started_at && beginn.speech_started_at) speech = r._speech_started_at(*beginn.speech_started_at);
  } catch (...) {
    // An owner or speech start that cannot be told stays empty.
  }
  const double jetzt = this->jetzt();
  const std::string kennung = kennung_aus(jetzt, _n++);
  Eintrag e;
  e.t0 = jetzt;
  e.dauer = std::isfinite(beginn.dauer_s) ? beginn.dauer_s : 0.0;
  e.quelle = beginn.quelle;
  e.owner_key = owner;
  e.speech_started_at = speech;
  e.sicher = std::make_shared<audio::Ereignis>();
  e.sicher->setzen();
  const double dauer = e.dauer;
  {
    std::lock_guard lock(_lock);
    _e[kennung] = std::move(e);
  }
  _schreibe(kennung, {{"z", AUFGENOMMEN},
                      {"dauer", records::gerundet(dauer, 2)},
                      {"quelle", beginn.quelle},
                      {"owner_key", owner},
                      {"speech_started_at", speech ? Json(*speech) : Json(nullptr)}});
  // Inactive, the upkeep touches no disk and needs no thread.
  if (aktiv()) {
    pflege_anstossen();
  } else {
    aufraeumen();
  }
  return kennung;
}

void Journal::zustand(const std::string& kennung, std::string_view z) {
  {
    std::lock_guard lock(_lock);
    auto it = _e.find(kennung);
    if (it == _e.end() || ist_ende(it->second.z)) return;
    it->second.z = std::string(z);
  }
  _schreibe(kennung, {{"z", std::string(z)}});
}

void Journal::sicherung_starten(const std::string& kennung, std::function<void()> arbeit, bool hat_ton) {
  std::shared_ptr<audio::Ereignis> sicher;
  {
    std::lock_guard lock(_lock);
    auto it = _e.find(kennung);
    if (it == _e.end() || !_ordner) return;
    sicher = it->second.sicher;
    sicher->loeschen();
  }
  bool gestartet = _faeden.starten([arbeit = std::move(arbeit), sicher](std::stop_token) {
    try {
      arbeit();
    } catch (...) {
    }
    sicher->setzen();
  });
  if (!gestartet) {
    std::lock_guard lock(_lock);
    auto it = _e.find(kennung);
    if (it != _e.end()) it->second.verloren = hat_ton;
    sicher->setzen();
  }
}

void Journal::sichern(const std::string& kennung, std::shared_ptr<const std::vector<float>> audio, int sample_rate) {
  auto ordner = this->ordner();
  if (!ordner) return;
  fs::path ziel = *ordner / (kennung + ".wav");
  bool hat_ton = _hat_ton(audio);
  sicherung_starten(
      kennung, [this, kennung, audio = std::move(audio), sample_rate, ziel] { sicherung(kennung, audio, sample_rate, ziel); },
      hat_ton);
}

void Journal::sichern(const std::string& kennung, std::shared_ptr<const aufnahme_speicher::TonProtokoll> archiv) {
  bool hat_ton = archiv && archiv->laenge() > 0;
  sicherung_starten(kennung, [this, kennung, archiv = std::move(archiv)] { archiv_sicherung(kennung, archiv); },
                    hat_ton);
}

// Inside a catch block: the audio counts as lost unless a place was recorded.
void Journal::sicherung_gescheitert(const std::string& kennung) {
  {
    std::lock_guard lock(_lock);
    auto it = _e.find(kennung);
    if (it != _e.end()) it->second.verloren = it->second.wav.empty();
  }
  melden("diktat_sicherung", kennung + ": " + fehler_text());
}

std::optional<fs::path> Journal::ersatzweise(const std::string& kennung, const std::vector<float>& audio,
                                             int sample_rate) {
  RettungsAnschluss r = rettung();
  if (!r.schreibe_wav) return std::nullopt;
  for (const fs::path& ort : ersatz_ordner()) {
    try {
      if (!privater_ordner(ort)) continue;
      if (auto pfad = r.schreibe_wav(ort / (kennung + ".wav"), audio, sample_rate)) {
        melden("diktat_sicherung", kennung + ": Ersatzort " + pfad->string());
        return pfad;
      }
    } catch (...) {
      // The next place is tried.
    }
  }
  return std::nullopt;
}

void Journal::sicherung(const std::string& kennung, std::shared_ptr<const std::vector<float>> audio, int sample_rate,
                        fs::path ziel) {
  try {
    RettungsAnschluss r = rettung();
    std::optional<fs::path> pfad;
    if (audio && r.schreibe_wav) pfad = r.schreibe_wav(ziel, *audio, sample_rate);
    if (!pfad && _hat_ton(audio)) pfad = ersatzweise(kennung, *audio, sample_rate);
    fs::path weg;
    {
      std::lock_guard lock(_lock);
      auto it = _e.find(kennung);
      if (it != _e.end()) {
        Eintrag& e = it->second;
        if (pfad && e.verwerfen) {
          weg = *pfad;
          e.wav.clear();
          e.verloren = false;
        } else {
          e.wav = pfad.value_or(fs::path());
          e.verloren = !pfad && _hat_ton(audio);
        }
      }
    }
    if (!weg.empty()) {
      weg_nach_ende(kennung, weg);
    } else if (pfad) {
      zustand(kennung, GESICHERT);
    } else {
      melden("diktat_sicherung", kennung + ": Ton NICHT gesichert");
    }
  } catch (...) {
    sicherung_gescheitert(kennung);
  }
}

// The recorder wrote the archive from the start; safekeeping only checks it
// is there, off the interface thread like every other disk touch.
void Journal::archiv_sicherung(const std::string& kennung,
                               std::shared_ptr<const aufnahme_speicher::TonProtokoll> archiv) {
  try {
    const fs::path ordner = archiv ? archiv->directory().parent_path() : fs::path();
    const std::size_t laenge = archiv ? archiv->laenge() : 0;
    std::error_code ec;
    const fs::path wav = laenge > 0 && fs::is_directory(ordner, ec) ? ordner : fs::path();
    bool zeilen = false;
    fs::path weg;
    {
      std::lock_guard lock(_lock);
      auto it = _e.find(kennung);
      if (it == _e.end()) return;
      Eintrag& e = it->second;
      if (!wav.empty() && e.verwerfen) {
        weg = wav;
        e.wav.clear();
        e.verloren = false;
      } else {
        e.wav = wav;
        e.verloren = wav.empty() && laenge > 0;
        zeilen = !wav.empty() && !ist_ende(e.z);
      }
    }
    if (!weg.empty()) weg_nach_ende(kennung, weg);
    if (!zeilen) return;
    _schreibe(kennung, {{"z", GESICHERT}, {"archive", wav.filename().string()}});
    zustand(kennung, GESICHERT);
  } catch (...) {
    sicherung_gescheitert(kennung);
  }
}

bool Journal::ton_verloren(const std::string& kennung, double warten) {
  std::shared_ptr<audio::Ereignis> sicher;
  {
    std::lock_guard lock(_lock);
    auto it = _e.find(kennung);
    if (it == _e.end()) return false;
    sicher = it->second.sicher;
  }
  if (warten > 0) sicher->warten(warten);
  std::lock_guard lock(_lock);
  auto it = _e.find(kennung);
  return it != _e.end() && it->second.verloren && it->second.gerettet.empty();
}

std::optional<fs::path> Journal::wav(const std::string& kennung, double warten) {
  std::shared_ptr<audio::Ereignis> sicher;
  {
    std::lock_guard lock(_lock);
    auto it = _e.find(kennung);
    if (it == _e.end()) return std::nullopt;
    sicher = it->second.sicher;
  }
  sicher->warten(std::max(0.0, warten));
  fs::path pfad;
  {
    std::lock_guard lock(_lock);
    auto it = _e.find(kennung);
    if (it != _e.end()) pfad = it->second.wav;
  }
  if (!existiert(pfad)) return std::nullopt;
  return pfad;
}

std::optional<fs::path> Journal::befoerdern(const std::string& kennung, const Befoerderung& b) noexcept {
  try {
    RettungsAnschluss r = rettung();
    Uebernahme u;
    {
      std::lock_guard lock(_lock);
      auto it = _e.find(kennung);
      if (it == _e.end()) return std::nullopt;
      const Eintrag& e = it->second;
      if (b.owner_key && *b.owner_key != e.owner_key) return std::nullopt;
      if (!e.gerettet.empty()) {
        if (b.retry_unsafe && !(r.markiere_unsicher && r.markiere_unsicher(e.gerettet, e.owner_key)))
          return std::nullopt;
        return e.gerettet;
      }
      u.dauer = e.dauer;
      u.owner_key = e.owner_key;
      u.speech_started_at = e.speech_started_at;
    }
    u.grund = b.grund;
    u.sprache = b.sprache;
    u.retry_unsafe = b.retry_unsafe;
    auto ort = wav(kennung, SICHERN_WARTEN_S);
    if (!ort || !r.uebernehmen) return std::nullopt;
    auto ziel = r.uebernehmen(*ort, u);
    {
      std::lock_guard lock(_lock);
      auto it = _e.find(kennung);
      if (it != _e.end()) {
        it->second.gerettet = ziel.value_or(fs::path());
        if (ziel) it->second.wav.clear();
      }
    }
    // A move that failed leaves the WAV where it was; the mark lets the next
    // start offer that take again instead of taking it for finished.
    if (ziel) {
      _schreibe(kennung, {{"gerettet", ziel->filename().string()}});
    } else {
      _schreibe(kennung, {{"rettung_offen", true}});
    }
    return ziel;
  } catch (...) {
    return std::nullopt;
  }
}

bool Journal::ende(const std::string& kennung, std::string_view ergebnis, std::string_view code, EndeArt art) {
  bool bekannt = false;
  bool spaet = false;
  fs::path weg;
  {
    std::lock_guard lock(_lock);
    auto it = _e.find(kennung);
    if (it != _e.end()) {
      bekannt = true;
      Eintrag& e = it->second;
      spaet = ist_ende(e.z);
      if (!spaet) {
        e.z = std::string(ergebnis);
        e.code = std::string(code);
        e.ende_t = jetzt();
        if (art.verwerfen || _ohne_ton(code)) {
          e.verwerfen = true;
          weg = e.wav;
          e.wav.clear();
        }
      }
    }
  }
  const std::string text = std::string(ergebnis) + " " + std::string(code);
  if (spaet) {
    melden("diktat_spaet", kennung + " " + text);
    return false;
  }
  if (art.protokoll) melden("diktat_ende", (kennung.empty() ? std::string("-") : kennung) + " " + text);
  bool vorher;
  {
    std::lock_guard lock(_lock);
    vorher = _vorher.erase(kennung) > 0;
  }
  if (!bekannt && !vorher) return true;
  Felder felder{{"z", std::string(ergebnis)}, {"code", std::string(code)}};
  if (art.verwerfen) felder.emplace_back("verworfen", true);
  // The audio goes only behind its end line: a crash between the two must
  // not bring the take back as interrupted without its audio.
  weg_nach_ende(kennung, weg);
  _schreibe(kennung, felder, true);
  return true;
}

bool Journal::offen(const std::string& kennung) const {
  std::lock_guard lock(_lock);
  auto it = _e.find(kennung);
  return it != _e.end() && !ist_ende(it->second.z);
}

std::optional<Eintrag> Journal::eintrag(const std::string& kennung) const {
  std::lock_guard lock(_lock);
  auto it = _e.find(kennung);
  if (it == _e.end()) return std::nullopt;
  return it->second;
}

}  // namespace quorvel::diktat_journal
