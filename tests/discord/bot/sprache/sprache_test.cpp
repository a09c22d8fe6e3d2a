#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "discord/bot/sprache/piper_dienst.h"
#include "discord/bot/sprache/whisper_dienst.h"

namespace quorvel::discord_bot::sprache {
namespace {

std::string pcm(std::initializer_list<int> werte) {
  std::string out;
  for (const int w : werte) {
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(w));
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

std::uint32_t u32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

TEST(Stille, DieLautesteProbeEntscheidet) {
  struct Fall {
    const char* wozu;
    std::string pcm;
    bool still;
  } faelle[] = {
      {"nothing", "", true},
      {"a single byte", std::string(1, '\x7f'), true},
      {"peak 249", pcm({0, 249, -249, 12}), true},
      {"peak 250", pcm({0, 250, 0}), false},
      {"one -250 among zeros", pcm({0, 0, -250, 0}), false},
      {"-32768 is 32768 loud", pcm({0, -32768}), false},
      // The odd last byte would read as a loud sample if it were counted.
      {"an odd last byte is ignored", pcm({3, -3}) + std::string(1, '\x7f'), true},
  };
  for (const auto& f : faelle) EXPECT_EQ(ist_stille(f.pcm), f.still) << f.wozu;
}

TEST(Wav, KopfSagt16kHzMonoUndDieLaengeAuchUngerade) {
  const std::string daten = pcm({1, 2, 3}) + "x";
  const std::string w = wav(daten);
  ASSERT_EQ(w.size(), 44 + daten.size());
  EXPECT_EQ(w.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(w, 4), 36 + daten.size());
  EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(w, 16), 16u);
  EXPECT_EQ(u32(w, 20), 1u | (1u << 16));  // PCM, one channel
  EXPECT_EQ(u32(w, 24), 16000u);
  EXPECT_EQ(u32(w, 28), 32000u);
  EXPECT_EQ(u32(w, 32), 2u | (16u << 16));
  EXPECT_EQ(w.substr(36, 4), "data");
  EXPECT_EQ(u32(w, 40), daten.size());
  EXPECT_EQ(w.substr(44), daten);
}

TEST(Hoerhilfe, NurDieWoerterDesPromptsZaehlen) {
  struct Fall {
    const char* text;
    bool hilfe;
  } faelle[] = {
      {"Gespräch mit Quorvel.", true},
      {"  gespräch, MIT quorvel!! ", true},
      {"GESPRÄCHMITQUORVEL", true},
      {"Gespräch mit Quorvel. Hallo", false},
      {"Gespräch mit Quorvel 2", false},
      {"", false},
      {"...", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(ist_hoerhilfe(f.text), f.hilfe) << f.text;
}

TEST(Glaetten, LeerraumWirdEinBlank) {
  EXPECT_EQ(glaetten("  Hallo \n\n  Welt\t! "), "Hallo Welt !");
  EXPECT_EQ(glaetten("\xe2\x80\x83"), "");  // an em space alone
  EXPECT_EQ(glaetten("a\xc2\xa0" "b"), "a b");
}

TEST(PiperZeile, EineAsciiZeileWasImmerDerTextHaelt) {
  struct Fall {
    const char* text;
    const char* zeile;
  } faelle[] = {
      {"Hallo.", "{\"text\": \"Hallo.\"}\n"},
      {"Grüße", "{\"text\": \"Gr\\u00fc\\u00dfe\"}\n"},
      {"a\nb\r\tc", "{\"text\": \"a\\nb\\r\\tc\"}\n"},
      {"\"\\/", "{\"text\": \"\\\"\\\\/\"}\n"},
      {"\b\f\x01\x7f", "{\"text\": \"\\b\\f\\u0001\\u007f\"}\n"},
      // Beyond U+FFFF: its two surrogates.
      {"\xf0\x9f\x98\x80", "{\"text\": \"\\ud83d\\ude00\"}\n"},
      {"", "{\"text\": \"\"}\n"},
  };
  for (const auto& f : faelle) EXPECT_EQ(piper_zeile(f.text), f.zeile) << f.text;
}

TEST(Multipart, FelderInIhrerOrdnungDannDieDatei) {
  const auto [body, typ] = multipart({{"b", "2"}, {"a", "1"}}, "file", "audio.wav", std::string("RI\0FF", 5));
  const std::string praefix = "multipart/form-data; boundary=";
  ASSERT_EQ(typ.rfind(praefix, 0), 0u);
  const std::string g = typ.substr(praefix.size());
  ASSERT_EQ(g.size(), 32u);
  EXPECT_EQ(g.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(g[12], '4');  // a version-4 identifier
  EXPECT_EQ(body, "--" + g + "\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n" +
                      "--" + g + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" +
                      "--" + g + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n" +
                      "Content-Type: audio/wav\r\n\r\n" + std::string("RI\0FF", 5) + "\r\n--" + g + "--\r\n");
  EXPECT_NE(multipart({}, "f", "x", "").second, typ) << "every body gets a boundary of its own";
}

}  // namespace
}  // namespace quorvel::discord_bot::sprache
