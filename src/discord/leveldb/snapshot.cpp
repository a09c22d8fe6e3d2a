#include "discord/leveldb/snapshot.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "core/file_ops.h"
#include "core/sha256.h"
#include "discord/leveldb/bytes.h"
#include "discord/leveldb/log.h"

namespace quorvel::discord::leveldb {
namespace {

namespace fs = std::filesystem;

std::string lesen(const fs::path& pfad) {
  std::string text;
  if (const auto fehler = file_ops::read(pfad, text)) throw std::system_error(fehler, "leveldb read");
  return text;
}

bool nur_ziffern(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// CURRENT is read as text: CR LF and a lone CR count as one LF, and the
// result must be exactly one MANIFEST name and its line end.
std::string manifest_name(std::string roh) {
  std::string text;
  for (std::size_t i = 0; i < roh.size(); ++i) {
    if (roh[i] == '\r') {
      text.push_back('\n');
      if (i + 1 < roh.size() && roh[i + 1] == '\n') ++i;
    } else {
      text.push_back(roh[i]);
    }
  }
  constexpr std::string_view PREFIX = "MANIFEST-";
  if (text.size() < PREFIX.size() + 2 || !text.starts_with(PREFIX) || text.back() != '\n' ||
      !nur_ziffern(std::string_view(text).substr(PREFIX.size(), text.size() - PREFIX.size() - 1))) {
    throw FormatError("current");
  }
  text.pop_back();
  return text;
}

std::string table_name(std::uint64_t nummer, const char* endung) {
  std::string ziffern = std::to_string(nummer);
  if (ziffern.size() < 6) ziffern.insert(0, 6 - ziffern.size(), '0');
  return ziffern + endung;
}

std::vector<Eintrag> table(const fs::path& folder, std::uint64_t nummer, TableCache* cache) {
  std::string name = table_name(nummer, ".ldb");
  std::error_code fehler;
  if (!fs::exists(folder / name, fehler)) name = table_name(nummer, ".sst");
  const fs::path pfad = folder / name;
  const std::uintmax_t groesse = fs::file_size(pfad);
  const auto zeit = fs::last_write_time(pfad);
  const Stamp stamp{name, groesse,
                    std::chrono::duration_cast<std::chrono::nanoseconds>(zeit.time_since_epoch()).count()};
  if (cache) {
    if (const auto it = cache->find(stamp); it != cache->end()) return it->second;
  }
  std::vector<Eintrag> eintraege = table_entries(lesen(pfad));
  if (cache) cache->emplace(stamp, eintraege);
  return eintraege;
}

struct Gewinner {
  std::uint64_t seq;
  std::optional<std::string> value;
};

void nehmen(std::map<std::string, Gewinner>& latest, std::string key, std::uint64_t seq,
            std::optional<std::string> value) {
  const auto it = latest.find(key);
  if (it == latest.end()) {
    latest.emplace(std::move(key), Gewinner{seq, std::move(value)});
  } else if (seq > it->second.seq) {
    it->second = Gewinner{seq, std::move(value)};
  }
}

std::string schluessel(std::string_view name) {
  std::string key = "_";
  key += ORIGIN;
  key.push_back('\0');
  key.push_back('\x01');
  key += name;
  return key;
}

}  // namespace

std::string KEY() { return schluessel("keybinds"); }
std::string SOUND_KEY() { return schluessel("notifications"); }
std::string META() { return std::string("META:") + std::string(ORIGIN); }

Snapshot::Snapshot(const fs::path& ordner, TableCache* cache) : folder(ordner) {
  const std::string manifest = manifest_name(lesen(folder / "CURRENT"));
  const ManifestState state = parse_manifest(lesen(folder / manifest));
  std::map<std::string, Gewinner> latest;
  std::uint64_t last = state.last;
  for (const std::uint64_t nummer : state.files) {
    for (Eintrag& e : table(folder, nummer, cache)) {
      last = std::max(last, e.seq);
      nehmen(latest, std::move(e.key), e.seq, std::move(e.value));
    }
  }
  std::vector<std::pair<std::uint64_t, fs::path>> logs;
  for (const fs::directory_entry& eintrag : fs::directory_iterator(folder)) {
    const std::string name = eintrag.path().filename().string();
    if (!name.ends_with(".log") || !nur_ziffern(std::string_view(name).substr(0, name.size() - 4))) continue;
    std::uint64_t nummer = 0;
    const auto [ende, fehler] = std::from_chars(name.data(), name.data() + name.size() - 4, nummer);
    (void)ende;
    // A number too large for 64 bits is above every log number the MANIFEST can name.
    if (fehler == std::errc::result_out_of_range) nummer = UINT64_MAX;
    if (nummer >= state.log || (state.prev != 0 && nummer == state.prev)) logs.emplace_back(nummer, eintrag.path());
  }
  std::sort(logs.begin(), logs.end());
  if (!logs.empty()) log_path = logs.back().second;
  for (const auto& [nummer, pfad] : logs) {
    const std::string daten = lesen(pfad);
    const LogInhalt inhalt = read_log(daten, false);
    if (pfad == log_path) {
      log_size = daten.size();
      log_clean = inhalt.clean;
    }
    for (const std::string& rec : inhalt.records) {
      Batch batch = parse_batch(rec);
      std::uint64_t seq = batch.seq;
      for (Operation& op : batch.operations) nehmen(latest, std::move(op.key), seq++, std::move(op.value));
      if (!batch.operations.empty()) last = std::max(last, seq - 1);
    }
  }
  last_sequence = last;
  for (auto& [key, gewinner] : latest) {
    if (gewinner.value) values.emplace(key, std::move(*gewinner.value));
  }
}

std::optional<std::string> Snapshot::get(const std::string& key) const {
  const auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::string Snapshot::digest() const {
  const std::string ausgenommen[] = {KEY(), META(), SOUND_KEY()};
  sha256::Stream hash;
  for (const auto& [key, value] : values) {
    if (std::find(std::begin(ausgenommen), std::end(ausgenommen), key) != std::end(ausgenommen)) continue;
    std::string laengen;
    bytes::put_le32(laengen, static_cast<std::uint32_t>(key.size()));
    bytes::put_le32(laengen, static_cast<std::uint32_t>(value.size()));
    hash.update(laengen);
    hash.update(key);
    hash.update(value);
  }
  return hash.hex();
}

}  // namespace quorvel::discord::leveldb
