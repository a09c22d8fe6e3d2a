#include "models/asr_integrity.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/path_key.h"
#include "core/sha256.h"
#include "models/downloader/intern.h"
#include "platform/file_identity.h"
#include "platform/process.h"

namespace quorvel::asr_integrity {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr int VERSION = 1;
constexpr const char* FELDER[] = {"change_time", "ctime_ns", "inode", "mtime_ns", "size"};

Json als_json(const Fingerprint& f) {
  Json wert = Json::object();
  wert["size"] = f.size;
  wert["mtime_ns"] = f.mtime_ns;
  wert["ctime_ns"] = f.ctime_ns;
  wert["inode"] = f.inode;
  wert["change_time"] = f.change_time;
  return wert;
}

// Exactly the five integer fields, or nothing.
std::optional<Fingerprint> aus_json(const Json& wert) {
  if (!wert.is_object() || wert.size() != std::size(FELDER)) return std::nullopt;
  for (const char* feld : FELDER) {
    auto it = wert.find(feld);
    if (it == wert.end() || !it->is_number_integer()) return std::nullopt;
  }
  return Fingerprint{wert["size"].get<std::int64_t>(), wert["mtime_ns"].get<std::int64_t>(),
                     wert["ctime_ns"].get<std::int64_t>(), wert["inode"].get<std::int64_t>(),
                     wert["change_time"].get<std::int64_t>()};
}

bool ganzzahl_gleich(const Json& wert, std::int64_t soll) {
  return wert.is_number_integer() && wert.get<std::int64_t>() == soll;
}

bool nicht_gefunden(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
         ec == std::errc::is_a_directory;
}

// Size, write and creation time and file id: what a rename leaves alone.
bool gleiche_identitaet(const Fingerprint& a, const Fingerprint& b) {
  return a.size == b.size && a.mtime_ns == b.mtime_ns && a.ctime_ns == b.ctime_ns && a.inode == b.inode;
}

}  // namespace

fs::path _receipt(const fs::path& path, const fs::path& root) {
  return root / (sha256::hex(path_key::form(path)) + ".json");
}

Fingerprint _fingerprint(const fs::path& path) {
  std::error_code fehler;
  const auto id = platform::file_identity(path, fehler);
  if (!id) throw std::system_error(fehler, "Model fingerprint unavailable");
  if (id->is_directory) throw std::system_error(EISDIR, std::generic_category(), "Model fingerprint unavailable");
  return {id->size, id->mtime_ns, id->birth_ns, static_cast<std::int64_t>(id->inode), id->change_ns};
}

bool ready(const fs::path& path, std::int64_t size, std::string_view sha256, const fs::path& root) noexcept {
  try {
    std::string inhalt;
    if (file_ops::read(_receipt(path, root), inhalt)) return false;
    Json beleg = json_text::parse(inhalt);
    if (!beleg.is_object()) return false;
    auto version = beleg.find("version");
    auto digest = beleg.find("sha256");
    auto groesse = beleg.find("size");
    auto abdruck = beleg.find("fingerprint");
    if (version == beleg.end() || !ganzzahl_gleich(*version, VERSION)) return false;
    if (digest == beleg.end() || !digest->is_string() || digest->get<std::string>() != sha256) return false;
    if (groesse == beleg.end() || !ganzzahl_gleich(*groesse, size)) return false;
    if (abdruck == beleg.end()) return false;
    std::optional<Fingerprint> gespeichert = aus_json(*abdruck);
    return gespeichert && *gespeichert == _fingerprint(path);
  } catch (...) {
    return false;
  }
}

void _write_receipt(const fs::path& path, std::int64_t size, std::string_view sha256, const fs::path& root,
                   const Fingerprint& fingerprint) {
  if (auto ec = file_ops::create_directories(root)) throw std::system_error(ec, "receipts folder");
  fs::path ziel = _receipt(path, root);
  atomic_file::Options optionen;
  optionen.partial = root / (ziel.filename().string() + "." + std::to_string(platform::current_process_id()) +
                             "." + std::to_string(platform::current_thread_id()) + ".tmp");
  Json beleg = Json::object();
  beleg["version"] = VERSION;
  beleg["sha256"] = std::string(sha256);
  beleg["size"] = size;
  beleg["fingerprint"] = als_json(fingerprint);
  json_text::DumpOptions form;
  form.sort_keys = true;
  if (auto ec = atomic_file::replace(ziel, json_text::dump(beleg, form), optionen)) {
    throw std::system_error(ec, "receipt");
  }
}

bool verify(const fs::path& path, std::int64_t size, std::string_view sha256, const fs::path& root,
            const downloader::Progress& progress) {
  if (ready(path, size, sha256, root)) return true;
  try {
    Fingerprint vorher = _fingerprint(path);
    if (vorher.size != size) return false;
    phase(progress, std::string(downloader::PHASE_VERIFYING));
    std::string digest =
        downloader::sha256_file(path, VERIFY_CHUNK, downloader::intern::lebenszeichen(progress, size));
    if (digest != downloader::intern::klein(std::string(sha256)) || _fingerprint(path) != vorher) return false;
    _write_receipt(path, size, sha256, root, vorher);
    return true;
  } catch (const std::system_error& e) {
    if (nicht_gefunden(e.code())) return false;
    throw;
  }
}

void phase(const downloader::Progress& progress, const std::string& state) {
  if (progress.phase) progress.phase(state);
}

downloader::Progress relay_phase(const downloader::Progress& source, downloader::Progress target) {
  if (source.phase) target.phase = source.phase;
  if (source.verify) target.verify = source.verify;
  return target;
}

bool record_verified(const fs::path& path, std::int64_t size, std::string_view sha256, const fs::path& root) {
  try {
    Fingerprint jetzt = _fingerprint(path);
    if (jetzt.size != size) return false;
    _write_receipt(path, size, sha256, root, jetzt);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void move_verified(const fs::path& src, const fs::path& dst, std::int64_t size, std::string_view sha256,
                   const fs::path& root) {
  std::optional<Fingerprint> gesehen;
  if (ready(src, size, sha256, root)) {
    try {
      gesehen = _fingerprint(src);
    } catch (const std::system_error&) {
    }
  }
  if (auto ec = file_ops::rename(src, dst)) throw std::system_error(ec, "move verified file");
  if (!gesehen) return;
  try {
    Fingerprint danach = _fingerprint(dst);
    if (gleiche_identitaet(danach, *gesehen)) _write_receipt(dst, size, sha256, root, danach);
  } catch (const std::system_error&) {
  }
}

}  // namespace quorvel::asr_integrity
