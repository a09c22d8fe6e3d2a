#include "dictation/audio/ton_archiv.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/atomic_file.h"
#include "core/crypto_store.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/schreibsperre.h"
#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::aufnahme_speicher {
namespace {

namespace fs = std::filesystem;

constexpr char SCHEMA[] =
    "CREATE TABLE IF NOT EXISTS blocks (start INTEGER "
    "PRIMARY KEY, count INTEGER, offset INTEGER, "
    "sealed_len INTEGER)";

struct SqlFehler : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void ausfuehren(sqlite3* db, const char* sql) {
  char* fehler = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &fehler) != SQLITE_OK) {
    const std::string text = fehler ? fehler : sqlite3_errmsg(db);
    sqlite3_free(fehler);
    throw SqlFehler(text);
  }
}

std::string gestutzt(const std::string& key) { return text::to_utf8(text::strip(text::from_utf8(key))); }

std::int64_t groesse(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw std::system_error(errno, std::generic_category(), "audio.bin");
  return st.st_size;
}

}  // namespace

TonArchiv::TonArchiv(fs::path directory, const std::string& owner_key, int sample_rate, bool writable,
                     std::int64_t klar_max_bytes)
    : directory_(std::move(directory)),
      owner_key_(gestutzt(owner_key)),
      sample_rate_(sample_rate),
      writable_(writable),
      _klar_max(std::max<std::int64_t>(0, klar_max_bytes)) {
  if (owner_key_.empty()) throw audio::SpeicherFehler("Konto fehlt für geschützte Aufnahme");
  if (sample_rate_ <= 0) throw std::invalid_argument("invalid sample rate");
  _entropy = crypto_store::entropy_for(owner_key_);
  _entropy.insert(_entropy.end(), ENTROPIE_ZUSATZ.begin(), ENTROPIE_ZUSATZ.end());
  try {
    writable_ ? anlegen() : oeffnen();
  } catch (...) {
    if (_file >= 0) ::close(_file);
    if (_db) sqlite3_close(_db);
    throw;
  }
}

TonArchiv::~TonArchiv() {
  try {
    close();
  } catch (...) {
  }
}

void TonArchiv::anlegen() {
  if (fs::exists(directory_)) {
    throw fs::filesystem_error("archive folder", directory_, std::make_error_code(std::errc::file_exists));
  }
  if (auto ec = file_ops::create_directories(directory_)) throw fs::filesystem_error("archive folder", directory_, ec);
  const nlohmann::ordered_json kopf = {{"version", 1}, {"owner_key", owner_key_}, {"sample_rate", sample_rate_}};
  json_text::DumpOptions roh;
  roh.ensure_ascii = false;
  if (auto ec = atomic_file::replace(datei("meta.json"), json_text::dump(kopf, roh))) {
    throw fs::filesystem_error("meta.json", datei("meta.json"), ec);
  }
  _meta_ungesichert = true;
  schreibsperre::pruefen(datei("audio.bin"));
  _file = ::open(datei("audio.bin").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (_file < 0) throw fs::filesystem_error("audio.bin", datei("audio.bin"), {errno, std::generic_category()});
  _index_oeffnen();
}

void TonArchiv::oeffnen() {
  std::string text;
  if (auto ec = file_ops::read(datei("meta.json"), text))
    throw fs::filesystem_error("meta.json", datei("meta.json"), ec);
  const auto kopf = json_text::parse(text);
  if (!kopf.is_object()) throw json_text::ParseError("meta.json is no object");
  using Wert = std::decay_t<decltype(kopf)>;
  const auto feld = [&](const char* k) { return kopf.contains(k) ? kopf[k] : Wert(); };
  const bool passt = feld("version") == 1 && feld("owner_key").is_string() &&
                     feld("owner_key").get<std::string>() == owner_key_ &&
                     json_wert::als_ganzzahl(feld("sample_rate")).value_or(0) == sample_rate_;
  if (!passt) throw audio::SpeicherFehler("Aufnahme gehört zu anderem Konto oder Format");
  _file = ::open(datei("audio.bin").c_str(), O_RDONLY | O_CLOEXEC);
  if (_file < 0) throw fs::filesystem_error("audio.bin", datei("audio.bin"), {errno, std::generic_category()});
  try {
    _index_lesen();
    _scan();
  } catch (const SqlFehler&) {
    _index_neu_aufbauen();
  }
}

void TonArchiv::_index_oeffnen() {
  file_ops::check_database_open(datei("index.sqlite"));
  if (sqlite3_open_v2(datei("index.sqlite").c_str(), &_db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    throw SqlFehler(_db ? sqlite3_errmsg(_db) : "index.sqlite");
  }
  ausfuehren(_db, "PRAGMA synchronous=OFF");
  ausfuehren(_db, "PRAGMA cache_size=-2048");
  ausfuehren(_db, SCHEMA);
}

// A reader takes the rows of the index file read-only and reconciles them
// with audio.bin in memory only.
void TonArchiv::_index_lesen() {
  sqlite3* db = nullptr;
  struct Schliessen {
    sqlite3*& db;
    ~Schliessen() { sqlite3_close(db); }
  } schliessen{db};
  if (sqlite3_open_v2(datei("index.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    throw SqlFehler(db ? sqlite3_errmsg(db) : "index.sqlite");
  }
  ausfuehren(db, "PRAGMA cache_size=-2048");
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT start, count, offset, sealed_len FROM blocks", -1, &st, nullptr) != SQLITE_OK) {
    throw SqlFehler(sqlite3_errmsg(db));
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const satz::Zeile z{sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2),
                        sqlite3_column_int64(st, 3)};
    index_[z.start] = z;
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) throw SqlFehler(sqlite3_errmsg(db));
}

void TonArchiv::_scan() {
  const std::int64_t n = groesse(_file);
  std::erase_if(index_, [n](const auto& e) { return !satz::moeglich(e.second, n); });
  // The last row sets the count and the place where the scan goes on, so its
  // record is checked now; a row that does not hold gives way to the scan.
  while (!index_.empty() && !satz::kopf_passt(_file, index_.rbegin()->second)) index_.erase(std::prev(index_.end()));
  std::int64_t pos = 0;
  if (!index_.empty()) {
    const satz::Zeile& letzte = index_.rbegin()->second;
    _count = letzte.start + letzte.count;
    pos = letzte.ende();
  }
  _count = satz::scannen(_file, n, pos, _count.load(), index_);
}

void TonArchiv::_index_neu_aufbauen() {
  index_.clear();
  _count = 0;
  _scan();
}

void TonArchiv::index_eintragen(const satz::Zeile& z) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(_db,
                         "INSERT INTO blocks (start, count, offset, "
                         "sealed_len) VALUES (?, ?, ?, ?)",
                         -1, &st, nullptr) != SQLITE_OK) {
    throw SqlFehler(sqlite3_errmsg(_db));
  }
  sqlite3_bind_int64(st, 1, z.start);
  sqlite3_bind_int64(st, 2, z.count);
  sqlite3_bind_int64(st, 3, z.offset);
  sqlite3_bind_int64(st, 4, z.sealed_len);
  const int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) throw SqlFehler(sqlite3_errmsg(_db));
  index_[z.start] = z;
}

}  // namespace quorvel::aufnahme_speicher

namespace quorvel::audio {

std::shared_ptr<TonSpeicher> datei_ton_speicher(const std::filesystem::path& ordner, const std::string& konto,
                                                int sample_rate, TonSpeicherArt art) {
  // A take is stored only while more than the reserve stays free: a new
  // store on a fuller disk would fail its first section moments after the
  // start, cutting the take while the user still speaks. Refused here, the
  // take does not start and the user hears why before saying a word.
  if (art.writable) {
    const auto platz = aufnahme_speicher::freier_platz(ordner.parent_path());
    if (!platz || *platz <= aufnahme_speicher::MIN_FREE) {
      throw SpeicherFehler("Datenträger fast voll", std::make_error_code(std::errc::no_space_on_device));
    }
  }
  return std::make_shared<aufnahme_speicher::TonArchiv>(ordner, konto, sample_rate, art.writable,
                                                        static_cast<std::int64_t>(art.klar_max_bytes));
}

}  // namespace quorvel::audio
