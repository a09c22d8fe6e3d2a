#pragma once

#include <gtest/gtest.h>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

// libleveldb as the oracle: it writes the databases our reader must read
// and reads back what we appended. Never part of the program.
namespace quorvel::discord::leveldb::testing {

class OrakelDb {
 public:
  explicit OrakelDb(const std::filesystem::path& ordner, bool snappy = true) : ordner_(ordner), snappy_(snappy) {
    std::filesystem::create_directories(ordner_);
    oeffnen();
  }
  void put(const std::string& k, const std::string& v) { pruefen(db_->Put(::leveldb::WriteOptions(), k, v)); }
  void del(const std::string& k) { pruefen(db_->Delete(::leveldb::WriteOptions(), k)); }
  void batch(::leveldb::WriteBatch& b) { pruefen(db_->Write(::leveldb::WriteOptions(), &b)); }
  void compact() { db_->CompactRange(nullptr, nullptr); }
  // Closing and opening again turns the log into a table, as a restart of the browser does.
  void neu_oeffnen() {
    db_.reset();
    oeffnen();
  }
  void schliessen() { db_.reset(); }
  std::optional<std::string> get(const std::string& k) {
    std::string v;
    const auto s = db_->Get(::leveldb::ReadOptions(), k, &v);
    if (s.IsNotFound()) return std::nullopt;
    pruefen(s);
    return v;
  }
  std::map<std::string, std::string> alles() {
    std::map<std::string, std::string> out;
    std::unique_ptr<::leveldb::Iterator> it(db_->NewIterator(::leveldb::ReadOptions()));
    for (it->SeekToFirst(); it->Valid(); it->Next()) out.emplace(it->key().ToString(), it->value().ToString());
    return out;
  }

 private:
  static void pruefen(const ::leveldb::Status& s) { ASSERT_TRUE(s.ok()) << s.ToString(); }
  void oeffnen() {
    ::leveldb::Options o;
    o.create_if_missing = true;
    o.compression = snappy_ ? ::leveldb::kSnappyCompression : ::leveldb::kNoCompression;
    ::leveldb::DB* db = nullptr;
    pruefen(::leveldb::DB::Open(o, ordner_.string(), &db));
    db_.reset(db);
  }
  std::filesystem::path ordner_;
  bool snappy_;
  std::unique_ptr<::leveldb::DB> db_;
};

}  // namespace quorvel::discord::leveldb::testing
