// Our own Local Storage reader against libleveldb's iterator over the same
// 20 MB database, cold and with the table cache the verification uses; and
// a 100 KB key-binding value decoded, changed and encoded again.
#include <benchmark/benchmark.h>
#include <leveldb/db.h>

#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

#include <unistd.h>

#include "discord/leveldb/keybinds.h"
#include "discord/leveldb/log.h"
#include "discord/leveldb/transaktion.h"
#include "discord/leveldb/snapshot.h"
#include "discord/leveldb/wertcodec.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel::discord::leveldb;

const fs::path& datenbank() {
  static const fs::path ordner = [] {
    const fs::path p = fs::temp_directory_path() / ("quorvel-discord-bench-" + std::to_string(::getpid()));
    fs::remove_all(p);
    ::leveldb::Options o;
    o.create_if_missing = true;
    ::leveldb::DB* db = nullptr;
    ::leveldb::DB::Open(o, p.string(), &db);
    std::mt19937 zufall(7);
    for (int i = 0; i < 20000; ++i) {
      std::string wert(1000, '\0');
      for (char& c : wert) c = static_cast<char>('a' + zufall() % 26);
      db->Put(::leveldb::WriteOptions(), "k" + std::to_string(i), wert);
    }
    delete db;
    return p;
  }();
  // The database goes when the bench ends.
  static const struct Weg {
    ~Weg() {
      std::error_code ec;
      fs::remove_all(ordner, ec);
    }
  } weg;
  return ordner;
}

void BM_SnapshotKalt(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Snapshot(datenbank()).values.size());
}
BENCHMARK(BM_SnapshotKalt)->Unit(benchmark::kMillisecond);

void BM_SnapshotMitCache(benchmark::State& state) {
  TableCache cache;
  Snapshot erst(datenbank(), &cache);
  for (auto _ : state) benchmark::DoNotOptimize(Snapshot(datenbank(), &cache).values.size());
}
BENCHMARK(BM_SnapshotMitCache)->Unit(benchmark::kMillisecond);

// The baseline: open the same database with libleveldb and walk every entry.
void BM_LibleveldbIterator(benchmark::State& state) {
  for (auto _ : state) {
    ::leveldb::DB* db = nullptr;
    ::leveldb::DB::Open(::leveldb::Options(), datenbank().string(), &db);
    std::size_t n = 0;
    std::unique_ptr<::leveldb::Iterator> it(db->NewIterator(::leveldb::ReadOptions()));
    for (it->SeekToFirst(); it->Valid(); it->Next()) n += it->value().size();
    it.reset();
    delete db;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_LibleveldbIterator)->Unit(benchmark::kMillisecond);

void BM_Keybinds100KbRundreise(benchmark::State& state) {
  std::string text = R"({"_version":5,"_state":{)";
  for (int i = 0; i < 600; ++i) {
    if (i) text += ",";
    text += "\"" + std::to_string(i) + R"(":{"id":")" + std::to_string(i) +
            R"(","action":"TOGGLE_MUTE","enabled":true,"shortcut":[[0,162,1],[0,65,1]],"managed":false,"params":{"x":"abcdefghijklmnopqrstuvwxyz0123456789abcdefghij"}})";
  }
  text += "}}";
  const std::string roh = std::string(1, '\x01') + text;
  for (auto _ : state) {
    const auto r = transform(decode(roh), "install", nullptr, u"/ziel");
    benchmark::DoNotOptimize(encode(r.value, 1).size());
  }
  state.counters["bytes"] = static_cast<double>(roh.size());
}
BENCHMARK(BM_Keybinds100KbRundreise)->Unit(benchmark::kMillisecond);

// A profile as Discord leaves it: key bindings and neighbours, written by
// libleveldb, in a folder of its own beside the receipt.
struct Profil {
  fs::path ordner = fs::temp_directory_path() / ("quorvel-discord-tx-bench-" + std::to_string(::getpid()));
  fs::path db = ordner / "leveldb";
  fs::path beleg = ordner / "discord_hotkey_owner.json";
  Profil() {
    fs::remove_all(ordner);
    fs::create_directories(ordner);
    ::leveldb::Options o;
    o.create_if_missing = true;
    ::leveldb::DB* d = nullptr;
    if (!::leveldb::DB::Open(o, db.string(), &d).ok()) throw std::runtime_error("no profile");
    const std::string binds =
        R"({"_version":5,"_state":{"3":{"id":"3","action":"PUSH_TO_TALK","enabled":true,"shortcut":[[0,162,1]],"managed":false,"params":{}}}})";
    d->Put(::leveldb::WriteOptions(), KEY(), std::string(1, '\x01') + binds);
    d->Put(::leveldb::WriteOptions(), "_https://discord.com\x00\x01nachbar", "\x01wert");
    // The push-to-talk sounds, in the browser's UTF-16 form.
    std::string sounds(1, '\0');
    for (const char c : std::string(R"({"_version":1,"_state":{"disabledSounds":["message1"]}})")) {
      sounds.push_back(c);
      sounds.push_back('\0');
    }
    d->Put(::leveldb::WriteOptions(), SOUND_KEY(), sounds);
    // The origin's metadata, as the browser keeps it beside the values.
    d->Put(::leveldb::WriteOptions(), META(), "\x08" + put_varint(13300000000000000ull) + "\x10" + put_varint(5000));
    delete d;
  }
  ~Profil() {
    std::error_code ec;
    fs::remove_all(ordner, ec);
  }
};

// Our whole change: lock, backup, append, verify, receipt; installed and
// taken back out again per round.
void BM_TransaktionHinUndZurueck(benchmark::State& state) {
  const Profil p;
  for (auto _ : state) {
    if (!run("install", p.db, p.beleg, [] {}).ok || !run("remove", p.db, p.beleg, [] {}).ok) {
      state.SkipWithError("the change failed");
      break;
    }
  }
}
BENCHMARK(BM_TransaktionHinUndZurueck)->Unit(benchmark::kMillisecond);

// The baseline: libleveldb opens the same profile, writes the value twice
// with a synced write each, and closes it.
void BM_LibleveldbZweiSchreibvorgaenge(benchmark::State& state) {
  const Profil p;
  ::leveldb::WriteOptions sync;
  sync.sync = true;
  for (auto _ : state) {
    ::leveldb::DB* d = nullptr;
    if (!::leveldb::DB::Open(::leveldb::Options(), p.db.string(), &d).ok()) {
      state.SkipWithError("libleveldb cannot open the profile");
      break;
    }
    d->Put(sync, KEY(), "\x01{}");
    d->Put(sync, KEY(), "\x01{}");
    delete d;
  }
}
BENCHMARK(BM_LibleveldbZweiSchreibvorgaenge)->Unit(benchmark::kMillisecond);

}  // namespace
