// The statistics object's file: choice per account, the shared instance, the
// one-time adoption of figures from before the first sign-in, the device id,
// loading and saving.
#include "records/stats.h"

#include <sys/random.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "account/daten_besitz.h"
#include "account/gast_erbe.h"
#include "account/geraete_fingerabdruck.h"
#include "core/atomic_file.h"
#include "core/config_appdata.h"
#include "core/crypto_store.h"
#include "core/gerundet.h"
#include "core/json_wert.h"
#include "core/nachschreiber.h"
#include "core/text/utf8_text.h"
#include "records/history/history_intern.h"
#include "records/stats_intern.h"

namespace quorvel::stats {

namespace fs = std::filesystem;
using namespace intern;

// What documents of one file share: saves of one file never overlap, an older
// snapshot never replaces a newer one, and a document reading the file first
// waits for the saves still on their way (an account switch there and back
// loses no booking).
struct Stats::Datei {
  std::mutex m;  // the counts; never held across a write
  std::condition_variable cv;
  int offen = 0;
  unsigned long long generation = 0;
  std::mutex schreiben;  // one write of the file at a time
  unsigned long long geschrieben = 0;  // under `schreiben`
};

namespace {

std::string normalisiert(std::string_view key) { return text::lower_utf8(text::strip_utf8(key)); }

struct Modul {
  std::mutex binden;  // set_account as a whole, and the first get
  std::atomic<bool> nebenher{false};  // shared objects get a writer thread
  std::atomic<std::shared_ptr<Stats>> instanz;
  std::mutex schluessel_lock;
  std::string schluessel;
  std::mutex dateien_lock;
  std::map<std::string, std::weak_ptr<Stats::Datei>> dateien;
  std::mutex geraet_lock;
  std::string geraet_cache;
  std::function<std::string()> fingerabdruck;
  std::function<std::optional<std::string>()> zufall;
  std::mutex pfad_lock;
  std::optional<fs::path> stats_path;
};

Modul& modul() {
  // Never destroyed: the device id's thread may still be at work when the
  // program ends.
  static Modul& m = *new Modul;
  return m;
}

std::shared_ptr<Stats::Datei> datei_fuer(const fs::path& pfad) {
  std::error_code ec;
  fs::path voll = fs::absolute(pfad, ec);
  if (ec) voll = pfad;
  const std::string name = voll.lexically_normal().string();
  auto& m = modul();
  const std::lock_guard l(m.dateien_lock);
  auto& eintrag = m.dateien[name];
  auto d = eintrag.lock();
  if (!d) {
    d = std::make_shared<Stats::Datei>();
    eintrag = d;
  }
  return d;
}

std::string schluessel_lesen() {
  auto& m = modul();
  const std::lock_guard l(m.schluessel_lock);
  return m.schluessel;
}

void schluessel_setzen(std::string k) {
  auto& m = modul();
  const std::lock_guard l(m.schluessel_lock);
  m.schluessel = std::move(k);
}

std::optional<std::string> zufall_hex() {
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return std::nullopt;
  static constexpr std::string_view HEX = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : bytes) {
    out += HEX[b >> 4];
    out += HEX[b & 0xF];
  }
  return out;
}

}  // namespace

fs::path STATS_PATH() {
  auto& m = modul();
  const std::lock_guard l(m.pfad_lock);
  if (!m.stats_path) m.stats_path = config::appdata_dir() / "stats.json";
  return *m.stats_path;
}

fs::path _path_for(std::string_view key) {
  const std::string k = normalisiert(key);
  if (k.empty()) return STATS_PATH();
  return config::appdata_dir() / ("stats-" + history::dateiname_teil(k) + ".json");
}

std::string account_key() { return schluessel_lesen(); }

namespace {

std::shared_ptr<Stats> neues_objekt(const std::string& k) {
  auto neu = std::make_shared<Stats>(_path_for(k), k);
  if (modul().nebenher.load()) neu->nebenher_schreiben();
  return neu;
}

}  // namespace

std::shared_ptr<Stats> get() {
  auto& m = modul();
  if (auto s = m.instanz.load()) return s;
  const std::lock_guard l(m.binden);
  if (auto s = m.instanz.load()) return s;
  const std::string k = schluessel_lesen();
  auto neu = neues_objekt(k);
  m.instanz.store(neu);
  return neu;
}

void nebenher_schreiben() {
  auto& m = modul();
  const std::lock_guard l(m.binden);
  m.nebenher.store(true);
  if (auto s = m.instanz.load()) s->nebenher_schreiben();
}

void ausstehendes_schreiben() {
  if (auto s = modul().instanz.load()) s->ausstehendes_schreiben();
}

void set_account(std::string_view key) {
  const std::string k = normalisiert(key);
  auto& m = modul();
  // Serialises bindings only: `get` reads the published instance meanwhile.
  const std::lock_guard l(m.binden);
  if (k == schluessel_lesen() && m.instanz.load()) return;
  if (!k.empty()) _adopt_device_local(k);
  auto neu = neues_objekt(k);
  schluessel_setzen(k);
  m.instanz.store(std::move(neu));
}

void binden(std::shared_ptr<Stats> stats) {
  auto& m = modul();
  const std::lock_guard l(m.binden);
  if (!stats) {
    schluessel_setzen({});
    m.instanz.store(nullptr);
    return;
  }
  schluessel_setzen(stats->key());
  if (m.nebenher.load()) stats->nebenher_schreiben();
  m.instanz.store(std::move(stats));
}

void _adopt_device_local(std::string_view key) {
  try {
    const std::string k = normalisiert(key);
    if (k.empty()) return;
    const fs::path ziel = _path_for(k);
    try {
      const std::string gast = gast_erbe::vorgaenger(k);
      if (!gast.empty() && gast_erbe::datei_uebernehmen(_path_for(gast), gast, ziel, k)) return;
    } catch (...) {
    }
    if (fs::exists(ziel) || !fs::exists(STATS_PATH())) return;
    if (!daten_besitz::darf_erben("stats", k, config::appdata_dir())) return;
    const Json wert = crypto_store::read_json(STATS_PATH(), nullptr, {});
    if (wert.is_object()) (void)crypto_store::write_json_atomic(ziel, wert, k);
  } catch (...) {
  }
}

std::string _geraet_id() {
  auto& m = modul();
  const std::lock_guard l(m.geraet_lock);
  if (!m.geraet_cache.empty()) return m.geraet_cache;
  fs::path datei;
  try {
    datei = config::appdata_dir() / GERAET_ID_DATEI;
    std::ifstream ein(datei, std::ios::binary);
    std::ostringstream inhalt;
    if (ein) inhalt << ein.rdbuf();
    const std::string gelesen(text::strip_utf8(inhalt.str()));
    if (!gelesen.empty()) {
      m.geraet_cache = std::string(text::utf8_prefix(gelesen, 12));
      return m.geraet_cache;
    }
  } catch (...) {
  }
  std::string id;
  try {
    const std::string fp = m.fingerabdruck ? m.fingerabdruck() : account::geraete_schutz::machine_fingerprint();
    id = std::string(text::utf8_prefix(text::strip_utf8(fp), 12));
  } catch (...) {
  }
  if (id.empty()) {
    try {
      id = (m.zufall ? m.zufall() : zufall_hex()).value_or("");
    } catch (...) {
    }
  }
  if (id.empty()) return std::string(UNBEKANNT);
  if (!datei.empty()) {
    try {
      atomic_file::Options o;
      o.partial = datei.string() + ".tmp";
      (void)atomic_file::replace(datei, id, o);
    } catch (...) {
    }
  }
  m.geraet_cache = id;
  return id;
}

void geraet_id_vorbereiten() {
  std::thread([] {
    try {
      (void)_geraet_id();
    } catch (...) {
    }
  }).detach();
}

void _geraet_quellen_setzen(std::function<std::string()> fingerabdruck,
                            std::function<std::optional<std::string>()> zufall) {
  auto& m = modul();
  const std::lock_guard l(m.geraet_lock);
  m.fingerabdruck = std::move(fingerabdruck);
  m.zufall = std::move(zufall);
}

void _test_zuruecksetzen() {
  auto& m = modul();
  {
    const std::lock_guard l(m.binden);
    m.nebenher.store(false);
    m.instanz.store(nullptr);
    schluessel_setzen({});
  }
  {
    const std::lock_guard l(m.geraet_lock);
    m.geraet_cache.clear();
  }
  const std::lock_guard l(m.pfad_lock);
  m.stats_path.reset();
}

// ---------------------------------------------------------------------------

Stats::Stats(std::string_view key) : Stats(std::optional<fs::path>(_path_for(key)), key) {}

Stats::Stats(std::optional<fs::path> path, std::string_view key)
    : _path(path && !path->empty() ? *path : STATS_PATH()), _key(normalisiert(key)) {
  _geraet = _geraet_id();
  _datei = datei_fuer(_path);
  {
    // A dropped document of this file finishes its saves before this one reads it.
    std::unique_lock l(_datei->m);
    _datei->cv.wait(l, [this] { return _datei->offen == 0; });
    std::error_code ec;
    _existed = fs::exists(_path, ec);
  }
  _seed_legacy_rule = !_existed;
  _load();
}

// One pending state at most: a change while one waits only asks again,
// since the writer forms the state when it runs. A pending state is
// counted among the file's open saves from its ask on, so a document
// reading the file waits for it.
Stats::~Stats() {
  // The writer's last run, then its thread, before anything it reads goes.
  _schreiber.reset();
}

void Stats::nebenher_schreiben() {
  const std::lock_guard l(_lock);
  if (_schreiber) return;
  _schreiber = std::make_unique<Nachschreiber>([this] { _schreiber_lauf(); });
}

void Stats::_set_vor_tage_kopie_for_tests(std::function<void()> haken) {
  const std::lock_guard l(_lock);
  _vor_tage_kopie = std::move(haken);
}

void Stats::_schreiber_lauf() {
  std::optional<Speicherstand> stand;
  std::function<void()> haken;
  {
    const std::lock_guard l(_lock);
    haken = _vor_tage_kopie;
    try {
      if (_lesbar) stand = _stand_bilden_locked(true);
    } catch (...) {
      // Nothing formed, nothing written: the next change asks again.
      stand.reset();
    }
  }
  if (stand) {
    // Years of days take milliseconds to copy: done without the lock, so
    // the figures' readers (the interface among them) do not wait for it.
    // The days are given back under the lock, where their holders count.
    std::shared_ptr<const Json> tage = std::move(stand->tage);
    if (haken) haken();
    try {
      stand->inhalt["days"] = *tage;
    } catch (...) {
      // Nothing written: the next change asks again.
      stand.reset();
    }
    const std::lock_guard l(_lock);
    tage.reset();
  }
  if (stand) {
    try {
      _schreiben(std::move(*stand));
    } catch (...) {
      // A refused write; the figures stay in memory for the next save.
      std::fprintf(stderr, "[stats] Speichern im Hintergrund abgebrochen\n");
    }
    return;
  }
  {
    const std::lock_guard dl(_datei->m);
    --_datei->offen;
  }
  _datei->cv.notify_all();
}

void Stats::ausstehendes_schreiben() {
  Nachschreiber* s = nullptr;
  {
    const std::lock_guard l(_lock);
    s = _schreiber.get();
  }
  if (s) s->abwarten();
}

std::string Stats::stoerung() const { return _schreibfehler.load() ? std::string(SCHREIBFEHLER) : std::string(); }

namespace {

const std::set<std::string>& bekannte_felder() {
  static const std::set<std::string> f = {"days", "streak_rule", "best_streak", "hoechst", "stunden", "tag_stunden",
                                          "max_words_dictate", "max_duration_dictate", "max_tempo_dictate", "merker"};
  return f;
}

// A JSON number without fraction or exponent: what nlohmann reads as an integer.
bool ist_ganzzahl(const Json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

bool regel_gueltig(const Json& r) {
  if (!r.is_object()) return false;
  const auto version = r.find("version");
  if (version == r.end() || !version->is_number() || version->get<double>() != 1.0) return false;
  const auto anzahl = r.find("anchor_count");
  if (anzahl == r.end() || !ist_ganzzahl(*anzahl) || anzahl->get<long long>() < 0) return false;
  const auto wechsel = r.find("cutover_day");
  if (wechsel == r.end() || !wechsel->is_string()) return false;
  const auto wechsel_tag = datum_aus(wechsel->get_ref<const std::string&>());
  if (!wechsel_tag) return false;
  if (anzahl->get<long long>() > 0) {
    const auto anker = r.find("anchor_day");
    if (anker == r.end() || !anker->is_string()) return false;
    const auto anker_tag = datum_aus(anker->get_ref<const std::string&>());
    if (!anker_tag || (*anker_tag != *wechsel_tag && *anker_tag != plus_tage(*wechsel_tag, -1))) return false;
  }
  return true;
}

std::map<int, long long> lies_stunden(const Json& v) {
  std::map<int, long long> fan;
  if (!v.is_object()) return fan;
  for (const auto& [name, wert] : v.items()) {
    const auto stunde = json_wert::als_ganzzahl(Json(name));
    const auto anzahl = ganz_oder_nichts(wert);
    if (!stunde || !anzahl || wert.is_null()) continue;
    if (*stunde >= 0 && *stunde <= 23 && *anzahl > 0) fan[static_cast<int>(*stunde)] = *anzahl;
  }
  return fan;
}

std::map<std::string, long long> lies_tag_stunden(const Json& v) {
  std::map<std::string, long long> masken;
  if (!v.is_object()) return masken;
  for (const auto& [tag, wert] : v.items()) {
    const auto maske = ganz_oder_nichts(wert);
    if (!maske || wert.is_null()) continue;
    if (*maske > 0) masken[tag] = *maske & ALLE_STUNDEN_MASKE;
  }
  return masken;
}

}  // namespace

void Stats::_load() {
  // Judged here before anything is written: a file in an older form is
  // protected again only once it reads as a whole.
  bool aeltere_form = false;
  auto [inhalt, zustand] = crypto_store::read_json_status_unveraendert(_path, nullptr, _key, aeltere_form);
  _lesbar = zustand != crypto_store::KAPUTT;
  bool regel_da = false;
  if (inhalt.is_object()) {
    const auto days = inhalt.find("days");
    if (days != inhalt.end() && !days->is_null() && !days->is_object() &&
        !(days->is_array() && days->empty()) && !(days->is_string() && days->get_ref<const std::string&>().empty())) {
      // A hand-made file: kept as it is, never overwritten, nothing loaded.
      _lesbar = false;
      inhalt = nullptr;
    }
  }
  if (inhalt.is_object()) {
    for (const auto& [name, wert] : inhalt.items()) {
      if (!bekannte_felder().count(name)) _passthrough_fields[name] = wert;
    }
    // A record no figure could read is dropped here, so the figures never
    // raise over it; the rest of the file stays readable.
    if (const auto it = inhalt.find("days"); it != inhalt.end() && it->is_object()) {
      _days_ersetzen(nur_lesbare_tage(*it, "Laden"));
    }
    if (const auto it = inhalt.find("hoechst"); it != inhalt.end() && it->is_object()) _hoechst = *it;
    if (const auto it = inhalt.find("best_streak"); it != inhalt.end()) {
      if (const auto z = ganz_oder_nichts(*it)) _best_streak = *z;
    }
    if (const auto it = inhalt.find("stunden"); it != inhalt.end()) _stunden = lies_stunden(*it);
    if (const auto it = inhalt.find("tag_stunden"); it != inhalt.end()) _tag_stunden = lies_tag_stunden(*it);
    if (const auto it = inhalt.find("max_words_dictate"); it != inhalt.end()) {
      _max_woerter_diktat = std::max(0LL, ganz_oder_nichts(*it).value_or(0));
    }
    auto reell_positiv = [&](const char* feld) {
      const auto it = inhalt.find(feld);
      if (it == inhalt.end()) return 0.0;
      const auto z = reell_oder_nichts(*it);
      return z && std::isfinite(*z) ? std::max(0.0, *z) : 0.0;
    };
    _max_dauer_diktat = reell_positiv("max_duration_dictate");
    _max_tempo_diktat = reell_positiv("max_tempo_dictate");
    if (const auto it = inhalt.find("merker"); it != inhalt.end() && it->is_array()) {
      for (const Json& e : *it) {
        std::string t = e.is_string() ? e.get<std::string>() : json_wert::als_text(e);
        if (!t.empty()) _merker.insert(std::move(t));
      }
    }
    if (const auto it = inhalt.find("streak_rule"); it != inhalt.end()) {
      if (regel_gueltig(*it)) {
        _streak_rule = *it;
        regel_da = true;
      } else {
        _lesbar = false;
      }
    }
  }
  bool speichern = aeltere_form && _lesbar;
  if (!regel_da) {
    std::pair<long long, std::string> alt{0, ""};
    const double t = intern::jetzt();
    if (_lesbar) alt = _legacy_streak(t);
    _streak_rule = Json{{"version", 1}, {"anchor_day", alt.second}, {"anchor_count", alt.first},
                        {"cutover_day", _day(t)}};
    _allow_preserve_streak = _lesbar;
    speichern = speichern || (_existed && _lesbar);
  }
  if (speichern) {
    std::optional<Speicherstand> stand;
    {
      const std::lock_guard l(_lock);
      stand = _save_locked();
    }
    _nach_aenderung(std::move(stand));
  }
}

std::optional<Stats::Speicherstand> Stats::_save_locked(bool nebenher) {
  // Every change ends here, also one that an unreadable file keeps in memory.
  ++_stand;
  if (!_lesbar) return std::nullopt;
  if (nebenher && _schreiber) {
    // Counted before the ask, so the run it starts never drops the count
    // below the saves still open; an ask that joins a waiting run takes
    // its count back.
    {
      const std::lock_guard dl(_datei->m);
      ++_datei->offen;
    }
    if (!_schreiber->anstossen()) {
      {
        const std::lock_guard dl(_datei->m);
        --_datei->offen;
      }
      _datei->cv.notify_all();
    }
    return std::nullopt;
  }
  Speicherstand stand = _stand_bilden_locked();
  const std::lock_guard l(_datei->m);
  ++_datei->offen;
  return stand;
}

// The file's content as the figures stand, numbered after every earlier one.
Stats::Speicherstand Stats::_stand_bilden_locked(bool tage_teilen) {
  Json o = Json::object();
  for (const auto& [name, wert] : _passthrough_fields.items()) o[name] = wert;
  // With the days shared, their place in the file stays where it is.
  o["days"] = tage_teilen ? Json() : _days();
  if (!_streak_rule.is_null()) o["streak_rule"] = _streak_rule;
  if (_best_streak) o["best_streak"] = *_best_streak;
  if (!_stunden.empty()) {
    Json fan = Json::object();
    for (const auto& [stunde, anzahl] : _stunden) fan[std::to_string(stunde)] = anzahl;
    o["stunden"] = std::move(fan);
  }
  if (!_tag_stunden.empty()) {
    Json masken = Json::object();
    for (const auto& [tag, maske] : _tag_stunden) masken[tag] = maske;
    o["tag_stunden"] = std::move(masken);
  }
  if (_max_woerter_diktat != 0) o["max_words_dictate"] = _max_woerter_diktat;
  if (_max_dauer_diktat != 0.0) o["max_duration_dictate"] = zahl::gerundet(_max_dauer_diktat, 2);
  if (_max_tempo_diktat != 0.0) o["max_tempo_dictate"] = zahl::gerundet(_max_tempo_diktat, 2);
  if (!_merker.empty()) o["merker"] = Json(std::vector<std::string>(_merker.begin(), _merker.end()));
  if (!_hoechst.empty()) o["hoechst"] = _hoechst;
  const std::lock_guard l(_datei->m);
  Speicherstand stand{std::move(o), ++_datei->generation, nullptr};
  if (tage_teilen) stand.tage = _tage;
  return stand;
}

Json& Stats::_days_aendern() {
  // Under the lock every holder besides this one is a writer's state.
  if (_tage.use_count() > 1) _tage = std::make_shared<Json>(*_tage);
  return *_tage;
}

void Stats::_days_ersetzen(Json tage) { _tage = std::make_shared<Json>(std::move(tage)); }

std::string Stats::_dateiname_fuer_meldung() const {
  // The account key stays out of the error output.
  return _key.empty() ? _path.filename().string() : std::string("stats-<konto>.json");
}

bool Stats::_schreiben(Speicherstand stand) {
  // However the write ends, the save leaves the file's open count, so a
  // document reading the file never waits for it in vain.
  struct Abschluss {
    Datei& d;
    ~Abschluss() {
      {
        const std::lock_guard l(d.m);
        --d.offen;
      }
      d.cv.notify_all();
    }
  };
  bool ok = true;
  {
    const Abschluss abschluss{*_datei};
    const std::lock_guard l(_datei->schreiben);
    if (stand.generation > _datei->geschrieben) {
      ok = crypto_store::write_json_atomic(_path, stand.inhalt, _key);
      if (ok) _datei->geschrieben = stand.generation;
    }
  }
  if (ok) {
    _schreibfehler.store(false);
    _speicherfehler_seit.store(0.0);
  } else {
    double null = 0.0;
    (void)_speicherfehler_seit.compare_exchange_strong(null, intern::jetzt());
    _schreibfehler.store(true);
    std::fprintf(stderr,
                 "[stats] Speichern fehlgeschlagen (%s), Stand bleibt im Speicher, naechster Versuch beim "
                 "naechsten Buchen\n",
                 _dateiname_fuer_meldung().c_str());
  }
  return ok;
}

Json Stats::streak_rule() const {
  const std::lock_guard l(_lock);
  return _streak_rule;
}

}  // namespace quorvel::stats
