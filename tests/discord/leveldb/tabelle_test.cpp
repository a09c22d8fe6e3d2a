#include "discord/leveldb/tabelle.h"

#include <gtest/gtest.h>
#include <snappy.h>

#include <algorithm>

#include "data_folders.h"
#include "discord/leveldb/bytes.h"
#include "discord/leveldb/log.h"
#include "fehlerwort.h"
#include "orakel.h"
#include "test_files.h"

namespace quorvel::discord::leveldb {
namespace {

using testing::wort;

// A table built by hand: blocks with their trailer, then the footer.
struct TabellenBau {
  std::string daten;
  // Appends a block and returns its handle's bytes.
  std::string block(const std::string& inhalt, std::uint8_t type = 0, bool crc_richtig = true) {
    const std::string handle = put_varint(daten.size()) + put_varint(inhalt.size());
    daten += inhalt;
    daten.push_back(static_cast<char>(type));
    std::uint32_t crc = mask_crc(crc32c(inhalt + static_cast<char>(type)));
    if (!crc_richtig) crc = crc32c(inhalt + static_cast<char>(type));
    bytes::put_le32(daten, crc);
    return handle;
  }
  std::string fertig(const std::string& index_handle) {
    std::string footer = put_varint(0) + put_varint(0) + index_handle;
    footer.resize(40, '\0');
    bytes::put_le64(footer, 0xdb4775248b80fb57ull);
    return daten + footer;
  }
};

// Block contents: entries (shared, unshared, value length, suffix, value), the restarts, their count.
std::string eintraege(const std::vector<std::tuple<std::size_t, std::string, std::string>>& liste,
                      std::uint32_t restarts = 1) {
  std::string out;
  for (const auto& [shared, suffix, value] : liste) {
    out += put_varint(shared) + put_varint(suffix.size()) + put_varint(value.size()) + suffix + value;
  }
  for (std::uint32_t i = 0; i < restarts; ++i) bytes::put_le32(out, 0);
  bytes::put_le32(out, restarts);
  return out;
}

std::string ikey(const std::string& user, std::uint64_t seq, std::uint8_t kind) {
  std::string k = user;
  bytes::put_le64(k, (seq << 8) | kind);
  return k;
}

std::string tabelle(const std::string& datenblock_inhalt, std::uint8_t type = 0) {
  TabellenBau bau;
  const std::string handle = bau.block(datenblock_inhalt, type);
  return bau.fertig(bau.block(eintraege({{0, "z", handle}})));
}

TEST(LevelDbTabelle, HandBuiltEntriesWithSharedPrefixesAndDeletions) {
  const std::string a = ikey("alpha", 7, 1);
  const std::string b = ikey("alpine", 9, 0);
  const std::string leer = ikey("", 3, 1);
  const auto liste = table_entries(tabelle(eintraege({{0, leer, "e"}, {0, a, "A"}, {3, b.substr(3), "stored"}})));
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(liste[0], (Eintrag{"", 3, "e"}));
  EXPECT_EQ(liste[1], (Eintrag{"alpha", 7, "A"}));
  // A deletion carries no value, whatever bytes it stores.
  EXPECT_EQ(liste[2], (Eintrag{"alpine", 9, std::nullopt}));

  // A restart count of 0 ends the entries four bytes before the end.
  EXPECT_EQ(table_entries(tabelle(eintraege({{0, a, "A"}}, 0))).size(), 1u);
  // An index without entries is a table without entries.
  TabellenBau leer_bau;
  EXPECT_TRUE(table_entries(leer_bau.fertig(leer_bau.block(eintraege({})))).empty());
  // Snappy-compressed data block.
  std::string gepackt;
  const std::string roh = eintraege({{0, a, std::string(300, 'x')}});
  snappy::Compress(roh.data(), roh.size(), &gepackt);
  EXPECT_EQ(table_entries(tabelle(gepackt, 1)).at(0).value, std::string(300, 'x'));
}

TEST(LevelDbTabelle, DamagedTablesAreRefused) {
  const std::string a = ikey("a", 1, 1);
  TabellenBau falscher_crc;
  const std::string h = falscher_crc.block(eintraege({{0, a, "v"}}), 0, false);
  TabellenBau typ2;
  const std::string h2 = typ2.block(eintraege({{0, a, "v"}}), 2);
  TabellenBau weit;
  const std::string weit_weg = put_varint(UINT64_MAX - 2) + put_varint(10);
  TabellenBau riesig;
  const std::string riesig_handle = put_varint(0) + put_varint(UINT64_MAX);
  std::string zu_viele_restarts;
  bytes::put_le32(zu_viele_restarts, 5);

  struct Fall {
    std::string daten;
    const char* wort;
  };
  const Fall faelle[] = {
      {std::string(47, '\0'), "table"},
      {std::string(48, '\0'), "table"},
      {falscher_crc.fertig(falscher_crc.block(eintraege({{0, "z", h}}))), "crc"},
      {typ2.fertig(typ2.block(eintraege({{0, "z", h2}}))), "compression"},
      {weit.fertig(weit_weg), "block"},
      {riesig.fertig(riesig_handle), "block"},
      {tabelle(zu_viele_restarts), "block"},
      {tabelle("abc"), "block"},
      {tabelle(eintraege({{2, a, "v"}})), "entry"},
      {tabelle(eintraege({{0, a, "v"}}).substr(0, 2) + std::string("\x05", 1) + std::string(8, '\0')), "entry"},
      {tabelle(eintraege({{0, ikey("a", 1, 1).substr(0, 7), "v"}})), "ikey"},
      {tabelle(eintraege({{0, ikey("a", 1, 2), "v"}})), "ikey"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(wort([&] { table_entries(f.daten); }), f.wort) << f.wort;
}

TEST(LevelDbSnappy, EdgesOfTheFormat) {
  EXPECT_EQ(wort([] { snappy_decompress(""); }), "varint");
  EXPECT_EQ(snappy_decompress(std::string(1, '\0')), "");
  // Literal with its length minus one in one extra byte (tag >> 2 = 60).
  EXPECT_EQ(snappy_decompress(std::string("\x03\xF0\x02" "abc", 6)), "abc");
  // Copy with offset 1, length 10: the last byte repeated.
  EXPECT_EQ(snappy_decompress(std::string("\x0B\x00" "a" "\x19\x01", 5)), std::string(11, 'a'));
  // Offset equal to the output so far copies from its first byte.
  EXPECT_EQ(snappy_decompress(std::string("\x08\x0C" "abcd" "\x01\x04", 8)), "abcdabcd");
  struct Fall {
    std::string src;
  };
  const Fall faelle[] = {
      {std::string("\x05\x00" "a" "\x19\x00", 5)},    // offset 0
      {std::string("\x05\x00" "a" "\x19\x02", 5)},    // offset beyond the output
      {std::string("\x02\x00" "a", 3)},               // fewer bytes than announced
      {std::string("\x01\x04" "ab", 4)},              // more bytes than announced
      {std::string("\x01\x00" "a" "\x01", 4)},        // copy tag as the last byte
      {std::string("\x05\x10" "ab", 4)},              // literal runs past the input
      {std::string("\x05\xF0", 2)},                   // literal length byte missing
      {std::string("\x05\x00" "a" "\x02\x01", 5)},    // two-byte offset cut off
  };
  for (const Fall& f : faelle) EXPECT_EQ(wort([&] { snappy_decompress(f.src); }), "snappy");
}

TEST(LevelDbSnappy, ReadsWhatLibsnappyWrites) {
  std::string gemischt;
  for (int i = 0; i < 5000; ++i) gemischt += "schluessel-" + std::to_string(i % 97) + char('a' + i % 26);
  for (const std::string& roh : {std::string(), std::string("x"), std::string(100000, 'q'), gemischt}) {
    std::string gepackt;
    snappy::Compress(roh.data(), roh.size(), &gepackt);
    EXPECT_EQ(snappy_decompress(gepackt), roh);
  }
}

class LevelDbManifest : public quorvel::testing::DataFolderTest {};

std::string manifest_log(const std::vector<std::string>& edits) {
  std::string log;
  for (const std::string& e : edits) log += log_record(e, log.size());
  return log;
}

std::string neue_datei(std::uint64_t level, std::uint64_t nummer) {
  return put_varint(7) + put_varint(level) + put_varint(nummer) + put_varint(1000) + put_varint(1) + "a" +
         put_varint(1) + "z";
}

TEST_F(LevelDbManifest, EditsBuildTheLiveSet) {
  const std::string name = std::string("\x01\x1a") + "leveldb.BytewiseComparator";
  const ManifestState nur_name = parse_manifest(manifest_log({name}));
  EXPECT_EQ(nur_name.log, 0u);
  EXPECT_EQ(nur_name.last, 0u);
  EXPECT_TRUE(nur_name.files.empty());

  const ManifestState s = parse_manifest(manifest_log({
      name + put_varint(2) + put_varint(4) + put_varint(4) + put_varint(10),
      neue_datei(0, 12) + neue_datei(1, 5) + neue_datei(2, 5) + neue_datei(0, 9),
      put_varint(6) + put_varint(0) + put_varint(12) + put_varint(6) + put_varint(3) + put_varint(99) +
          put_varint(5) + put_varint(1) + put_varint(1) + "k" + put_varint(3) + put_varint(13),
      put_varint(2) + put_varint(8) + put_varint(9) + put_varint(7) + put_varint(4) + put_varint(42),
  }));
  EXPECT_EQ(s.log, 8u);
  EXPECT_EQ(s.prev, 7u);
  EXPECT_EQ(s.last, 42u);
  EXPECT_EQ(s.files, (std::vector<std::uint64_t>{5, 5, 9}));
}

TEST_F(LevelDbManifest, RefusesWhatItDoesNotKnow) {
  struct Fall {
    std::string daten;
    const char* wort;
  };
  const Fall faelle[] = {
      {"", "manifest"},
      {manifest_log({"x"}).substr(0, 5), "manifest"},
      {manifest_log({put_varint(8) + put_varint(1)}), "manifest"},
      {manifest_log({put_varint(10)}), "manifest"},
      {manifest_log({std::string("\x01\x03" "abc")}), "comparator"},
      {manifest_log({put_varint(2)}), "varint"},
      {manifest_log({std::string("\x01\x09" "ab")}), "slice"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(wort([&] { parse_manifest(f.daten); }), f.wort) << f.wort;
}

// Tables libleveldb writes, Snappy or not, after a compaction too: every
// live value it has must be among our triples with that value.
TEST_F(LevelDbManifest, ReadsTheTablesLibleveldbWrites) {
  for (const bool snappy : {true, false}) {
    const auto ordner = work() / (snappy ? "snappy" : "roh");
    {
      testing::OrakelDb db(ordner, snappy);
      for (int i = 0; i < 2000; ++i) db.put("k" + std::to_string(i), std::string(50 + i % 7, char('a' + i % 26)));
      db.neu_oeffnen();
      db.compact();
    }
    std::vector<std::string> tabellen;
    for (const auto& e : std::filesystem::directory_iterator(ordner)) {
      if (e.path().extension() == ".ldb") tabellen.push_back(e.path().string());
    }
    ASSERT_FALSE(tabellen.empty());
    std::size_t gefunden = 0;
    for (const auto& t : tabellen) {
      for (const Eintrag& e : table_entries(quorvel::testing::read_file(t))) {
        if (!e.value) continue;
        const int i = std::stoi(e.key.substr(1));
        EXPECT_EQ(*e.value, std::string(50 + i % 7, char('a' + i % 26)));
        ++gefunden;
      }
    }
    EXPECT_GE(gefunden, 2000u);
  }
}

}  // namespace
}  // namespace quorvel::discord::leveldb
