#include "sessions/audio/sitzung_spieler/wav_lesen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "data_folders.h"
#include "sessions/audio/sitzung_ton/wav_schreiber.h"
#include "test_files.h"

namespace quorvel::sitzung_spieler {
namespace {

std::string u32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string u16(std::uint16_t v) { return u32(v).substr(0, 2); }
std::string chunk(const std::string& id, const std::string& body) { return id + u32(static_cast<std::uint32_t>(body.size())) + body; }
std::string fmt_koerper(std::uint16_t tag, std::uint16_t kanaele, std::uint32_t rate, std::uint16_t block, std::uint16_t bits) {
  return u16(tag) + u16(kanaele) + u32(rate) + u32(rate * block) + u16(block) + u16(bits);
}
std::string riff(const std::string& inhalt, const char* marke = "RIFF") {
  return std::string(marke) + u32(static_cast<std::uint32_t>(inhalt.size() + 4)) + "WAVE" + inhalt;
}

TonKopf kopf_von(const std::string& bytes) {
  std::istringstream f(bytes);
  return lies_kopf(f);
}

TEST(LiesKopf, RefusesWhatItDoesNotRead) {
  const std::string pcm16 = chunk("fmt ", fmt_koerper(1, 2, 48000, 4, 16));
  struct Fall {
    std::string bytes, text;
  };
  const std::vector<Fall> faelle = {
      {"RIFF", "kein WAV"},
      {std::string("RIFX") + u32(4) + "WAVE", "kein WAV"},
      {std::string("BW64") + u32(4) + "WAVE", "kein WAV"},
      {std::string("RIFF") + u32(4) + "AVI ", "kein WAV"},
      {std::string("RIFF") + u32(4) + "WAVE", "kein Ton gefunden"},
      {riff(pcm16 + "dat"), "kein Ton gefunden"},
      {riff(pcm16 + chunk("LIST", std::string(4, 'x')).substr(0, 8) + u32(1000)), "kein Ton gefunden"},
      {riff(chunk("data", "") + pcm16), "Format fehlt"},
      {riff(chunk("fmt ", fmt_koerper(3, 2, 48000, 8, 32)) + chunk("data", "")), "nur 16 oder 24 Bit PCM"},
      {riff(chunk("fmt ", fmt_koerper(1, 1, 8000, 1, 8)) + chunk("data", "")), "nur 16 oder 24 Bit PCM"},
      {riff(chunk("fmt ", fmt_koerper(1, 2, 48000, 8, 32)) + chunk("data", "")), "nur 16 oder 24 Bit PCM"},
      {riff(chunk("fmt ", fmt_koerper(1, 2, 48000, 8, 24)) + chunk("data", "")), "nur 16 oder 24 Bit PCM"},
      {riff(chunk("fmt ", fmt_koerper(1, 0, 48000, 0, 16)) + chunk("data", "")), "nur 16 oder 24 Bit PCM"},
      {riff(chunk("fmt ", fmt_koerper(1, 2, 0, 4, 16)) + chunk("data", "")), "nur 16 oder 24 Bit PCM"},
      {riff(chunk("fmt ", fmt_koerper(0xFFFE, 2, 48000, 6, 24) + u16(0)) + chunk("data", "")), "nur 16 oder 24 Bit PCM"},
  };
  for (const auto& f : faelle) {
    try {
      kopf_von(f.bytes);
      ADD_FAILURE() << "accepted: " << f.text;
    } catch (const KeineTondatei& e) {
      EXPECT_EQ(e.what(), f.text);
    }
  }
  EXPECT_THROW(kopf_von(riff(chunk("fmt ", "\x01\x00\x02\x00") + chunk("data", ""))), KaputterKopf);
  EXPECT_THROW(kopf_von(riff(chunk("ds64", std::string(10, '\0')) + pcm16 + chunk("data", ""))), KaputterKopf);
  EXPECT_THROW(kopf_von(riff(std::string("fmt ") + u32(16) + "\x01\x00")), KaputterKopf);
}

TEST(LiesKopf, FindsTheSamplesBehindOtherChunks) {
  const std::string fmt = chunk("fmt ", fmt_koerper(1, 2, 16000, 4, 16));
  const std::string list = chunk("LIST", std::string(27, 'x')) + '\0';
  const std::string datei = riff(fmt + list + "data" + u32(7) + std::string(7, '\x01'));
  std::istringstream f(datei);
  const TonKopf k = lies_kopf(f);
  EXPECT_EQ(k.rate, 16000);
  EXPECT_EQ(k.kanaele, 2);
  EXPECT_EQ(k.block, 4);
  EXPECT_EQ(k.bits, 16);
  EXPECT_EQ(k.anfang, static_cast<std::int64_t>(datei.size() - 7));
  EXPECT_EQ(k.rahmen, 1);
  EXPECT_EQ(static_cast<std::int64_t>(f.tellg()), k.anfang);
}

TEST(LiesKopf, ExtensibleTwentyFourBitFromTheWriter) {
  const std::string datei = sitzung_ton::wav_kopf(2, 48000, 10, 24) + std::string(60, '\0');
  const TonKopf k = kopf_von(datei);
  EXPECT_EQ(k.bits, 24);
  EXPECT_EQ(k.block, 6);
  EXPECT_EQ(k.anfang, 104);
  EXPECT_EQ(k.rahmen, 10);
  EXPECT_EQ(kopf_von(sitzung_ton::wav_kopf(1, 16000, 3, 16)).anfang, 80);
}

TEST(LiesKopf, ThirtyTwoBitSizeWithoutDs64StandsAsWritten) {
  const std::string datei = riff(chunk("fmt ", fmt_koerper(1, 2, 48000, 6, 24)) + "data" + u32(0xFFFFFFFF));
  EXPECT_EQ(kopf_von(datei).rahmen, 4294967295 / 6);
}

class LiesKopfDatei : public quorvel::testing::DataFolderTest {};

// A 5 GB RF64 file made of its header and a hole: nothing but the header
// is read.
TEST_F(LiesKopfDatei, Rf64SizeFromDs64IsCutToTheFile) {
  std::filesystem::create_directories(work());
  struct Fall {
    std::uint64_t ds64, datei, rahmen;
  };
  for (const Fall& f : {Fall{5000000000, 5000000000, 833333333}, Fall{std::uint64_t{1} << 62, 6000, 1000}}) {
    const std::string ds64 = chunk("ds64", u32(0) + u32(0) + u32(static_cast<std::uint32_t>(f.ds64)) +
                                               u32(static_cast<std::uint32_t>(f.ds64 >> 32)) + std::string(12, '\0'));
    const std::string kopf =
        riff(ds64 + chunk("fmt ", fmt_koerper(1, 2, 48000, 6, 24)) + "data" + u32(0xFFFFFFFF), "RF64");
    const auto pfad = work() / "gross.wav";
    quorvel::testing::write_file(pfad, kopf);
    ASSERT_EQ(::truncate(pfad.c_str(), static_cast<off_t>(kopf.size() + f.datei)), 0);
    std::ifstream in(pfad, std::ios::binary);
    const TonKopf k = lies_kopf(in);
    EXPECT_EQ(k.rahmen, static_cast<std::int64_t>(f.rahmen));
    EXPECT_EQ(k.anfang, static_cast<std::int64_t>(kopf.size()));
  }
}

TEST(AlsZahlen, DecodesSixteenAndTwentyFourBit) {
  TonKopf k24;
  k24.kanaele = 1;
  k24.bits = 24;
  EXPECT_EQ(als_zahlen(std::string("\xFF\xFF\x7F\x00\x00\x80\xFF\xFF\xFF\x01\x00\x00", 12), k24),
            (std::vector<float>{8388607 / 8388608.0f, -1.0f, -1 / 8388608.0f, 1 / 8388608.0f}));
  TonKopf k16;
  k16.kanaele = 2;
  k16.bits = 16;
  EXPECT_EQ(als_zahlen(std::string("\x00\x80\xFF\x7F\x01\x02\x03", 7), k16), (std::vector<float>{-1.0f, 32767 / 32768.0f}));
  EXPECT_TRUE(als_zahlen("", k16).empty());
}

}  // namespace
}  // namespace quorvel::sitzung_spieler
