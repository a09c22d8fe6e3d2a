#include "discord/leveldb/transaktion.h"

#include <algorithm>
#include <chrono>
#include <regex>
#include <system_error>
#include <vector>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/zufall.h"
#include "discord/leveldb/fehler.h"
#include "discord/leveldb/keybinds.h"
#include "discord/leveldb/log.h"
#include "discord/leveldb/snapshot.h"
#include "discord/leveldb/wertcodec.h"
#include "platform/byte_lock.h"

namespace quorvel::discord::leveldb {
namespace {

namespace fs = std::filesystem;

void pruefen(std::error_code fehler, const char* was) {
  if (fehler) throw std::system_error(fehler, was);
}

void entfernen(const fs::path& pfad) {
  const auto fehler = file_ops::remove(pfad);
  if (fehler && fehler != std::errc::no_such_file_or_directory) throw std::system_error(fehler, "receipt remove");
}

void write_receipt(const fs::path& pfad, const JsWert& beleg) {
  pruefen(file_ops::create_directories(pfad.parent_path()), "receipt folder");
  pruefen(atomic_file::replace(pfad, nach_utf8(js_stringify(beleg))), "receipt write");
}

// LevelDB's own lock on the database: while Discord has it open, taking
// it fails at once; there is no waiting.
class DbLock {
 public:
  explicit DbLock(const fs::path& folder) {
    try {
      lock_ = std::make_unique<platform::ByteLock>(folder / "LOCK");
      if (lock_->try_lock()) return;
    } catch (const std::system_error&) {
    }
    throw ProfileError("running");
  }
  ~DbLock() {
    if (lock_) lock_->unlock();
  }
  DbLock(const DbLock&) = delete;
  DbLock& operator=(const DbLock&) = delete;

 private:
  std::unique_ptr<platform::ByteLock> lock_;
};

std::string backup_name() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  const std::string u = zufall::uuid4_hex();
  return std::to_string(ms) + "-" + u.substr(0, 8) + "-" + u.substr(8, 4) + "-" + u.substr(12, 4) + "-" +
         u.substr(16, 4) + "-" + u.substr(20);
}

// Copies every file but LOCK; a link or a folder inside is nothing a
// LevelDB of Discord's makes, and we do not guess what it is.
fs::path sicherung(const fs::path& target, const fs::path& backups, std::optional<fs::path>& angelegt) {
  const fs::path ordner = backups / backup_name();
  pruefen(file_ops::create_directories(ordner), "backup folder");
  angelegt = ordner;
  for (const fs::directory_entry& e : fs::directory_iterator(target)) {
    if (e.is_symlink() || !e.is_regular_file()) throw ProfileError("schema");
    if (e.path().filename() == "LOCK") continue;
    pruefen(file_ops::copy_file(e.path(), ordner / e.path().filename()), "backup copy");
  }
  return ordner;
}

std::uint64_t append(const fs::path& log, const std::string& daten) {
  const std::uint64_t offset = fs::file_size(log);
  pruefen(file_ops::append(log, daten, true), "log append");
  return offset;
}

void truncate_log(const fs::path& log, std::uint64_t groesse) noexcept {
  std::error_code fehler;
  fs::resize_file(log, groesse, fehler);
}

template <typename F>
auto lesend(const char* code, F&& f) {
  try {
    return f();
  } catch (const FormatError&) {
    throw ProfileError(code);
  } catch (const std::system_error&) {
    throw ProfileError(code);
  }
}

std::size_t laenge(const std::optional<std::string>& w) { return w ? w->size() : 0; }

Ergebnis run_locked(const std::string& mode, const fs::path& target, const fs::path& receipt_file,
                    const std::optional<JsWert>& receipt, const StopCheck& check_stopped) {
  TableCache tables;
  const Snapshot snap = lesend("storage", [&] { return Snapshot(target, &tables); });
  const std::optional<std::string> before = snap.get(KEY());
  const std::optional<std::string> mb = snap.get(META());
  const std::optional<std::string> sb = snap.get(SOUND_KEY());
  const JsWert v = decode(before);
  const JsWert beleg_alt = receipt.value_or(JsWert(nullptr));
  const std::u16string ziel = aus_utf8(target.string());
  TransformErgebnis result = transform(v, mode, beleg_alt, ziel);

  if (result.fremd) {
    if (receipt) entfernen(receipt_file);
    Ergebnis e;
    e.ok = true;
    e.fremd = result.fremd;
    e.binding = get(get(v, u"_state"), *result.fremd);
    return e;
  }
  std::optional<SoundErgebnis> sounds;
  if (mode == "install" || truthy(get(beleg_alt, u"sounds"))) sounds = transform_sounds(decode(sb), mode, beleg_alt);
  if (!result.receipt.ist<std::nullptr_t>() && sounds) result.receipt.als<JsObjekt>()->set(u"sounds", sounds->before);

  const std::string after = encode(result.value, static_cast<std::uint8_t>((*before)[0]));
  const std::optional<std::string> sa = sounds ? std::optional(encode(sounds->value, static_cast<std::uint8_t>((*sb)[0]))) : sb;
  if (!mb) throw ProfileError("storage");
  const auto delta = static_cast<std::int64_t>(after.size()) - static_cast<std::int64_t>(before->size()) +
                     static_cast<std::int64_t>(laenge(sa)) - static_cast<std::int64_t>(laenge(sb));
  const std::string ma = resize(*mb, delta);
  const std::string neighbors = snap.digest();
  if (!snap.log_path || !snap.log_clean) throw ProfileError("storage");
  const bool owned = !result.receipt.ist<std::nullptr_t>();
  if (owned) write_receipt(receipt_file, result.receipt);

  std::vector<std::pair<std::string, std::string>> puts{{KEY(), after}, {META(), ma}};
  if (sounds) puts.emplace_back(SOUND_KEY(), *sa);
  bool angehaengt = false;
  try {
    check_stopped();
    const std::string record = log_record(make_batch(snap.last_sequence + 1, puts), snap.log_size);
    angehaengt = true;
    if (append(*snap.log_path, record) != snap.log_size) throw ProfileError("verify");
    const Snapshot danach = lesend("verify", [&] { return Snapshot(target, &tables); });
    if (danach.get(KEY()) != after || danach.get(META()) != ma || (sb && danach.get(SOUND_KEY()) != sa) ||
        danach.digest() != neighbors) {
      throw ProfileError("verify");
    }
  } catch (...) {
    if (angehaengt) truncate_log(*snap.log_path, snap.log_size);
    try {
      if (receipt) write_receipt(receipt_file, *receipt);
      else entfernen(receipt_file);
    } catch (const std::system_error&) {
    }
    throw;
  }
  if (!owned) entfernen(receipt_file);
  Ergebnis e;
  e.ok = true;
  e.owned = owned;
  return e;
}

void ordner_weg(const fs::path& ordner) noexcept {
  try {
    (void)file_ops::remove_all(ordner);
  } catch (...) {
  }
}

}  // namespace

std::optional<JsWert> read_receipt(const fs::path& path) {
  std::string text;
  if (const auto fehler = file_ops::read(path, text)) {
    if (fehler == std::errc::no_such_file_or_directory) return std::nullopt;
    throw std::system_error(fehler, "receipt read");
  }
  try {
    return js_parse(aus_utf8(text));
  } catch (const JsParseError&) {
    throw ProfileError("storage");
  }
}

void prune_backups(const fs::path& folder, std::size_t keep) noexcept {
  try {
    static const std::regex MUSTER("[0-9]+-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    std::vector<std::pair<std::string, fs::path>> eigene;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (!e.is_symlink() && e.is_directory() && std::regex_match(name, MUSTER)) eigene.emplace_back(name, e.path());
    }
    // By the number before the first "-", compared as digits of any length.
    std::stable_sort(eigene.begin(), eigene.end(), [](const auto& a, const auto& b) {
      const std::string x = a.first.substr(0, a.first.find('-')), y = b.first.substr(0, b.first.find('-'));
      const auto ohne_nullen = [](const std::string& s) { return s.substr(std::min(s.find_first_not_of('0'), s.size())); };
      const std::string xa = ohne_nullen(x), ya = ohne_nullen(y);
      return xa.size() != ya.size() ? xa.size() < ya.size() : xa < ya;
    });
    for (std::size_t i = 0; i + keep < eigene.size(); ++i) ordner_weg(eigene[i].second);
  } catch (...) {
  }
}

Ergebnis run(const std::string& mode, const fs::path& target, const fs::path& receipt_file,
             const StopCheck& check_stopped) {
  if ((mode != "install" && mode != "remove") || !target.is_absolute() || !receipt_file.is_absolute()) {
    throw ProfileError("arguments");
  }
  check_stopped();
  std::error_code fehler;
  if (!fs::exists(target / "CURRENT", fehler)) throw ProfileError("missing");
  const std::optional<JsWert> receipt = read_receipt(receipt_file);
  const fs::path backups = receipt_file.parent_path() / BACKUPS_ORDNER;
  const DbLock lock(target);
  check_stopped();
  std::optional<fs::path> backup;
  Ergebnis result;
  try {
    sicherung(target, backups, backup);
    result = run_locked(mode, target, receipt_file, receipt, check_stopped);
  } catch (...) {
    if (backup) ordner_weg(*backup);
    throw;
  }
  if (!result.fremd) {
    result.backup = backup->string();
    prune_backups(backups, mode == "remove" ? 1 : BACKUPS_KEPT);
  } else {
    ordner_weg(*backup);
  }
  return result;
}

Ergebnis outcome(const std::string& mode, const fs::path& target, const fs::path& receipt_file,
                 const StopCheck& check_stopped) noexcept {
  try {
    return run(mode, target, receipt_file, check_stopped);
  } catch (const ProfileError& e) {
    Ergebnis f;
    f.error = std::find(PUBLIC_ERRORS.begin(), PUBLIC_ERRORS.end(), e.code) != PUBLIC_ERRORS.end() ? e.code : "storage";
    return f;
  } catch (...) {
    Ergebnis f;
    f.error = "storage";
    return f;
  }
}

}  // namespace quorvel::discord::leveldb
