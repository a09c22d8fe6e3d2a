#include "discord/leveldb/log.h"

#include <gtest/gtest.h>

#include "discord/leveldb/bytes.h"
#include "fehlerwort.h"

namespace quorvel::discord::leveldb {
namespace {

using testing::wort;

// One physical record as LevelDB frames it, checksum right unless told.
std::string physisch(std::uint8_t type, const std::string& payload, bool crc_richtig = true) {
  std::string out;
  const char t = static_cast<char>(type);
  std::uint32_t crc = mask_crc(crc32c(payload, crc32c(std::string_view(&t, 1))));
  if (!crc_richtig) crc ^= 1u;
  bytes::put_le32(out, crc);
  bytes::put_le16(out, static_cast<std::uint16_t>(payload.size()));
  out.push_back(t);
  return out + payload;
}

TEST(LevelDbLog, Crc32cKnownValueAndContinuation) {
  EXPECT_EQ(crc32c("123456789"), 0xE3069283u);
  EXPECT_EQ(crc32c("456789", crc32c("123")), crc32c("123456789"));
  EXPECT_EQ(mask_crc(0), 0xA282EAD8u);
  for (std::uint32_t v : {0u, 1u, 0x7FFFu, 0x80000000u, 0xFFFFFFFFu, 0xA282EAD8u, 0x12345678u}) {
    EXPECT_EQ(unmask_crc(mask_crc(v)), v);
    EXPECT_EQ(mask_crc(unmask_crc(v)), v);
  }
}

TEST(LevelDbLog, VarintsEncodeAndRefuseOverlongOrCutOff) {
  EXPECT_EQ(put_varint(0), std::string(1, '\0'));
  EXPECT_EQ(put_varint(300), "\xAC\x02");
  const std::string gross = put_varint(UINT64_MAX);
  EXPECT_EQ(gross.size(), 10u);
  EXPECT_EQ(get_varint(gross, 0), std::make_pair(UINT64_MAX, std::size_t{10}));
  EXPECT_EQ(get_varint("x\xAC\x02", 1), std::make_pair(std::uint64_t{300}, std::size_t{3}));

  EXPECT_EQ(wort([] { get_varint(std::string(10, '\x80'), 0); }), "varint");
  EXPECT_EQ(wort([] { get_varint("\x80", 0); }), "varint");
  EXPECT_EQ(wort([] { get_varint("", 0); }), "varint");
  EXPECT_EQ(wort([] { get_varint("\x80\x80\x01", 0, 2); }), "varint");
  // 70 bits fit in ten bytes but not in the value: refused, never cut to 64.
  std::string siebzig(9, '\xFF');
  siebzig.push_back('\x7F');
  EXPECT_EQ(wort([&] { get_varint(siebzig, 0); }), "varint");
  std::string knapp(9, '\xFF');
  knapp.push_back('\x02');
  EXPECT_EQ(wort([&] { get_varint(knapp, 0); }), "varint");

  EXPECT_EQ(get_slice("\x03" "abcd", 0), std::make_pair(std::string("abc"), std::size_t{4}));
  EXPECT_EQ(wort([] { get_slice("\x05" "abcd", 0); }), "slice");
  EXPECT_EQ(wort([] { get_slice("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 0); }), "slice");
}

TEST(LevelDbLog, EmptyAndZeroLengthRecords) {
  const LogInhalt leer = read_log("");
  EXPECT_TRUE(leer.records.empty());
  EXPECT_TRUE(leer.clean);

  const std::string rec = log_record("", 0);
  EXPECT_EQ(rec, physisch(FULL, ""));
  const LogInhalt eins = read_log(rec);
  ASSERT_EQ(eins.records.size(), 1u);
  EXPECT_EQ(eins.records[0], "");
}

// Appending our record to a log of any length must read back as that
// record, whatever block position the log ends at.
TEST(LevelDbLog, AppendedRecordReadsBackAtEveryBlockPosition) {
  struct Fall {
    std::size_t vorher;
    std::size_t payload;
  };
  const Fall faelle[] = {{0, 10},     {0, 32761},   {0, 32762},     {0, 32768},   {100, 70000},
                         {32761, 5},  {32762, 5},   {32768 - 7, 5}, {32768, 100}, {5000, 3 * 32768 + 17},
                         {32761, 0},  {32762, 0}};
  for (const Fall& f : faelle) {
    // A clean log of the wanted length: one record, then the block's trailer when that is where it ends.
    std::string log;
    if (f.vorher > 0) {
      log = log_record(std::string(f.vorher - HEADER, 'v'), 0);
      ASSERT_EQ(log.size(), f.vorher);
    }
    const std::string payload(f.payload, 'p');
    const std::string neu = log_record(payload, log.size());
    const LogInhalt inhalt = read_log(log + neu);
    ASSERT_FALSE(inhalt.records.empty()) << f.vorher << "/" << f.payload;
    EXPECT_EQ(inhalt.records.back(), payload) << f.vorher << "/" << f.payload;
    EXPECT_TRUE(inhalt.clean);
  }
}

TEST(LevelDbLog, BlockEdgesOfTheWriter) {
  // A block start: the header comes first, no fill.
  EXPECT_EQ(log_record("ab", 32768).substr(0, 7), physisch(FULL, "ab").substr(0, 7));
  // Six bytes left: they are zero-filled and the record starts in the next block.
  const std::string sechs = log_record("ab", 32762);
  EXPECT_EQ(sechs, std::string(6, '\0') + physisch(FULL, "ab"));
  // Exactly a header left: an empty FIRST fills it, the payload follows as LAST.
  const std::string sieben = log_record("ab", 32761);
  EXPECT_EQ(sieben, physisch(FIRST, "") + physisch(LAST, "ab"));
  // A record filling its block to the end gets no zero fill behind it.
  EXPECT_EQ(log_record(std::string(BLOCK - HEADER, 'x'), 0).size(), BLOCK);
}

TEST(LevelDbLog, TornAndTrailerEnds) {
  const std::string erst = physisch(FULL, "eins");
  // A header cut off with room left in the block.
  const std::string abgeschnitten = erst + "\x01\x02\x03";
  EXPECT_EQ(wort([&] { read_log(abgeschnitten); }), "torn");
  const LogInhalt lose = read_log(abgeschnitten, false);
  EXPECT_EQ(lose.records, std::vector<std::string>{"eins"});
  EXPECT_FALSE(lose.clean);
  // A payload cut off by the end of the data.
  const std::string payload_kurz = erst + physisch(FULL, "zweiter").substr(0, 10);
  EXPECT_EQ(wort([&] { read_log(payload_kurz); }), "torn");
  EXPECT_FALSE(read_log(payload_kurz, false).clean);
  // A FIRST at the end without its LAST.
  const std::string offen = erst + physisch(FIRST, "hal");
  EXPECT_EQ(wort([&] { read_log(offen); }), "torn");
  const LogInhalt ohne = read_log(offen, false);
  EXPECT_EQ(ohne.records, std::vector<std::string>{"eins"});
  EXPECT_FALSE(ohne.clean);

  // A log that ends inside a zero trailer is clean wherever it is cut.
  const std::string voll = log_record(std::string(BLOCK - 3 - HEADER, 'v'), 0);
  ASSERT_EQ(voll.size(), BLOCK - 3);
  for (std::size_t null : {0u, 1u, 3u}) {
    const LogInhalt r = read_log(voll + std::string(null, '\0'));
    EXPECT_TRUE(r.clean) << null;
    EXPECT_EQ(r.records.size(), 1u);
  }
  for (bool strict : {true, false}) {
    EXPECT_EQ(wort([&] { read_log(voll + std::string("\0\x01", 2), strict); }), "trailer");
  }
}

TEST(LevelDbLog, DamageFailsInBothModes) {
  const std::string gut = physisch(FULL, "x");
  struct Fall {
    std::string daten;
    const char* wort;
  };
  std::string grenze = log_record(std::string(100, 'v'), 0);
  // Claims more payload than its block has room for.
  std::string quer;
  bytes::put_le32(quer, 0);
  bytes::put_le16(quer, static_cast<std::uint16_t>(BLOCK));
  quer.push_back(static_cast<char>(FULL));
  const Fall faelle[] = {
      {gut + std::string(7, '\0'), "zero"},
      {gut + physisch(FULL, "y", false), "crc"},
      {physisch(MIDDLE, "m"), "order"},
      {physisch(LAST, "l"), "order"},
      {physisch(FIRST, "f") + physisch(FULL, "g"), "order"},
      {physisch(FIRST, "f") + physisch(FIRST, "g"), "order"},
      {physisch(5, "t"), "type"},
      {physisch(0, "t"), "type"},
      {grenze + quer, "torn"},
  };
  for (const Fall& f : faelle) {
    for (bool strict : {true, false}) EXPECT_EQ(wort([&] { read_log(f.daten, strict); }), f.wort) << f.wort;
  }
}

TEST(LevelDbLog, BatchesRoundTripAndCountIsCheckedBothWays) {
  const std::string leer = make_batch(77, {});
  EXPECT_EQ(leer.size(), 12u);
  const Batch b0 = parse_batch(leer);
  EXPECT_EQ(b0.seq, 77u);
  EXPECT_TRUE(b0.operations.empty());
  EXPECT_EQ(wort([&] { parse_batch(leer + "x"); }), "batch");
  EXPECT_EQ(wort([] { parse_batch("01234567890"); }), "batch");

  const std::vector<std::pair<std::string, std::string>> puts{{"a", "1"}, {std::string(200, 'k'), ""}, {"", "v"}};
  const Batch b = parse_batch(make_batch(UINT64_MAX, puts));
  EXPECT_EQ(b.seq, UINT64_MAX);
  ASSERT_EQ(b.operations.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(b.operations[i], (Operation{puts[i].first, puts[i].second}));

  // A deletion, and counts that do not match the operations.
  std::string del;
  bytes::put_le64(del, 5);
  bytes::put_le32(del, 1);
  del += std::string("\x00\x01k", 3);
  EXPECT_EQ(parse_batch(del).operations, (std::vector<Operation>{{"k", std::nullopt}}));
  std::string zu_viel = del;
  zu_viel[8] = 2;
  EXPECT_EQ(wort([&] { parse_batch(zu_viel); }), "batch");
  std::string falscher_tag = del;
  falscher_tag[12] = 2;
  EXPECT_EQ(wort([&] { parse_batch(falscher_tag); }), "batch");
  std::string kurz_wert = make_batch(1, {{"k", "vvv"}});
  kurz_wert.pop_back();
  EXPECT_EQ(wort([&] { parse_batch(kurz_wert); }), "slice");
}

}  // namespace
}  // namespace quorvel::discord::leveldb
