#include "files/tonwerk/untertitel.h"

#include "files/konverter/fehler.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <unordered_set>

#include "data_folders.h"

namespace quorvel::tonwerk::untertitel {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

struct SrtFall {
  const char* name;
  std::string text;
  std::vector<Cue> cues;
};

TEST(SrtLesen, Table) {
  const std::string zwei = "1\n00:00:01,000 --> 00:00:02,000\nEins\n\n2\n00:00:03,000 --> 00:00:04,000\nZwei\n";
  const std::vector<SrtFall> faelle = {
      {"empty", "", {}},
      {"only blank lines", "\n \n\t\n\n", {}},
      {"two blocks", zwei, {{1, 2, "Eins"}, {3, 4, "Zwei"}}},
      {"lone CR line ends", "1\r00:00:01,000 --> 00:00:02,000\rEins\r\r2\r00:00:03,000 --> 00:00:04,000\rZwei\r",
       {{1, 2, "Eins"}, {3, 4, "Zwei"}}},
      {"CR LF line ends", "1\r\n00:00:01,000 --> 00:00:02,000\r\nEins\r\n \r\n00:00:03,000 --> 00:00:04,000\r\nZwei",
       {{1, 2, "Eins"}, {3, 4, "Zwei"}}},
      {"marks at the start", "\xEF\xBB\xBF\xEF\xBB\xBF" "1\n00:00:01,000 --> 00:00:02,000\nEins", {{1, 2, "Eins"}}},
      {"no number, a wrong one, a stray line",
       "00:00:01,000 --> 00:00:02,000\nA\n\n7\n00:00:03,000 --> 00:00:04,000\nB\n\nquatsch\n9\n00:00:05,000 --> "
       "00:00:06,000\nC",
       {{1, 2, "A"}, {3, 4, "B"}, {5, 6, "C"}}},
      {"point and comma mixed", "00:00:01.5 --> 00:00:02,25\nx", {{1.5, 2.25, "x"}}},
      {"hours without padding, no blanks at the arrow", "1:00:00,000-->1:00:01,000\nx", {{3600, 3601, "x"}}},
      {"the short form", "01:02,5 --> 01:04,000\nx", {{62.5, 64.0, "x"}}},
      {"a seconds field of 75", "00:00:75,000 --> 00:01:16,000\nx", {{75, 76, "x"}}},
      {"position marks after the time", "00:00:01,000 --> 00:00:02,000 X1:100 X2:200 Y1:10 Y2:20\nx", {{1, 2, "x"}}},
      {"no fraction: skipped", "00:00:01 --> 00:00:02\nx", {}},
      {"four fraction digits at the start: skipped", "00:00:01,5000 --> 00:00:02,000\nx", {}},
      {"four fraction digits at the end: three read", "00:00:01,000 --> 00:00:02,1239\nx", {{1, 2.123, "x"}}},
      {"end equal to start", "00:00:02,000 --> 00:00:02,000\nx", {}},
      {"end before start", "00:00:03,000 --> 00:00:02,000\nx", {}},
      {"no time line", "1\nHallo\n", {}},
      {"tags", "00:00:01,000 --> 00:00:02,000\n<i>Hallo</i> <font color=red>Welt</font>", {{1, 2, "Hallo Welt"}}},
      {"brace block", "00:00:01,000 --> 00:00:02,000\n{\\an8}Hallo {kein Block}", {{1, 2, "Hallo {kein Block}"}}},
      {"references after the tags", "00:00:01,000 --> 00:00:02,000\nSalz &amp; Pfeffer &lt;b&gt; &#x41;&#66;",
       {{1, 2, "Salz & Pfeffer <b> AB"}}},
      {"only a tag: dropped", "00:00:01,000 --> 00:00:02,000\n<i></i>", {}},
      {"lines joined, runs made one blank", "00:00:01,000 --> 00:00:02,000\nHallo\n  Welt  \nein\t \u00a0 Test",
       {{1, 2, "Hallo Welt ein Test"}}},
      {"information separators are white space", "00:00:01,000 --> 00:00:02,000\n\x1f" "a\x1c\x1d" "b\x1e",
       {{1, 2, "a b"}}},
      {"two cues without a blank line are one",
       "1\n00:00:01,000 --> 00:00:02,000\nEins\n2\n00:00:03,000 --> 00:00:04,000\nZwei",
       {{1, 2, "Eins 2 00:00:03,000 --> 00:00:04,000 Zwei"}}},
      {"sorted by start then end, ties keep their order, overlaps stay",
       "00:00:05,000 --> 00:00:06,000\nc\n\n00:00:01,000 --> 00:00:09,000\nb\n\n00:00:01,000 --> 00:00:03,000\na\n\n"
       "00:00:01,000 --> 00:00:03,000\na2",
       {{1, 3, "a"}, {1, 3, "a2"}, {1, 9, "b"}, {5, 6, "c"}}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(lese_srt_text(f.text), f.cues);
  }
}

TEST(SrtLesen, SecondsOfOneTime) {
  EXPECT_EQ(_sek(U"0", U"0", U"1", U"5"), 1.5);
  EXPECT_EQ(_sek(U"0", U"0", U"1", U"05"), 1.05);
  EXPECT_EQ(_sek(U"0", U"0", U"1", U"050"), 1.05);
  EXPECT_EQ(_sek(U"1", U"2", U"3", U"4567"), 3723.456);
  EXPECT_EQ(_sek(U"\u0661", U"0", U"0", U"0"), 3600.0) << "an Arabic-Indic one";
}

struct DekodierFall {
  const char* name;
  std::string roh;
  std::string text;
};

TEST(SrtLesen, DecoderOrder) {
  const std::vector<DekodierFall> faelle = {
      {"UTF-16 LE with its mark", std::string("\xFF\xFE" "a\0\xE4\0", 6), "a\u00e4"},
      {"UTF-16 BE with its mark", std::string("\xFE\xFF\0a\0\xE4", 6), "a\u00e4"},
      {"UTF-16 with a surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\U0001F600"},
      {"UTF-16 odd length falls to the next step", std::string("\xFF\xFE" "a\0b", 5),
       std::string("\u00ff\u00fe" "a\0b", 7)},
      {"UTF-16 unpaired surrogate falls through", std::string("\xFF\xFE\x00\xD8" "a\0", 6),
       std::string("\u00ff\u00fe\0\u00d8" "a\0", 9)},
      {"UTF-8 with signature", "\xEF\xBB\xBF" "gr\xC3\xBC\xC3\x9F", "gr\u00fc\u00df"},
      {"UTF-8 without", "gr\xC3\xBC\xC3\x9F", "gr\u00fc\u00df"},
      {"Windows-1252", "K\xE4se \x80 \x93x\x94", "K\u00e4se \u20ac \u201cx\u201d"},
      {"an unassigned 1252 byte: UTF-8 with replacement", "a\x81\xE4" "b", "a\uFFFD\uFFFD" "b"},
      {"every bad sequence replaced", "\x81\xE2\x82" "a\xF0\x9F" "b", "\uFFFD\uFFFD" "a\uFFFD" "b"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(text_dekodieren(f.roh), f.text);
  }
}

TEST(SrtLesen, Utf16OnlyWithItsMark) {
  const std::string utf8 = "1\n00:00:01,000 --> 00:00:02,000\nHallo\n";
  std::string utf16;
  for (char c : utf8) utf16 += std::string{c, '\0'};
  EXPECT_EQ(lese_srt_text(text_dekodieren("\xFF\xFE" + utf16)), lese_srt_text(utf8));
  EXPECT_EQ(lese_srt_text(text_dekodieren(utf8)).size(), 1u);
  EXPECT_TRUE(lese_srt_text(text_dekodieren(utf16)).empty()) << "without the mark it is no UTF-16";
}

class SrtDatei : public ::testing::Test {
 protected:
  fs::path d = testing::fresh_directory("tonwerk_srt");
  fs::path schreiben(const std::string& name, const std::string& inhalt = "x") {
    std::ofstream(d / name, std::ios::binary) << inhalt;
    return d / name;
  }
};

TEST_F(SrtDatei, ReadsTheFileAndPassesFileErrors) {
  const auto p = schreiben("a.srt", "1\n00:00:01,000 --> 00:00:02,000\nGr\xFC\xDF" "e\n");
  EXPECT_EQ(lese_srt(p), (std::vector<Cue>{{1, 2, "Gr\u00fc\u00dfe"}}));
  EXPECT_THROW(lese_srt(d / "fehlt.srt"), fs::filesystem_error);
  fs::create_directory(d / "ordner.srt");
  EXPECT_THROW(lese_srt(d / "ordner.srt"), fs::filesystem_error);
}

TEST_F(SrtDatei, AFileAboveTheLimitIsRefusedUnread) {
  const auto p = d / "riesig.srt";
  {
    std::ofstream o(p, std::ios::binary);
    o << "1\n00:00:01,000 --> 00:00:02,000\nx\n";
  }
  fs::resize_file(p, MAX_SRT_BYTES + 1);  // sparse: no real 100 MB written
  try {
    lese_srt(p);
    ADD_FAILURE();
  } catch (const konverter::fehler::KonverterFehler& e) {
    EXPECT_EQ(e.code, "K-ZU-GROSS");
  }
}

TEST_F(SrtDatei, FindsTheFileBesideTheVideo) {
  const auto video = schreiben("Clip [1].mp4");
  EXPECT_FALSE(finde_srt_neben(video));
  fs::create_directory(d / "Clip [1].srt");
  EXPECT_FALSE(finde_srt_neben(video)) << "a folder of that name does not count";
  schreiben("Clip [1].en.srt");
  schreiben("Clip [1].de.srt");
  schreiben("Clip [1]x.de.srt");
  schreiben("Clip 1.de.srt");
  EXPECT_EQ(finde_srt_neben(video), d / "Clip [1].de.srt");
  schreiben("Film.mp4");
  schreiben("Film.de.srt");
  schreiben("Film.srt");
  EXPECT_EQ(finde_srt_neben(d / "Film.mp4"), d / "Film.srt");
  EXPECT_FALSE(finde_srt_neben(d / "fehlt" / "Film.mp4")) << "a folder that cannot be listed";
}

TEST(SrtMaske, EscapesWildcards) {
  EXPECT_EQ(glob_maske("Clip [1]"), "Clip [[]1[]].*.srt");
  EXPECT_EQ(glob_maske("a*b?"), "a[*]b[?].*.srt");
  EXPECT_EQ(glob_maske("plain"), "plain.*.srt");
}

TEST(CueListe, TakesWhatItCanUse) {
  struct Fall {
    const char* name;
    J liste;
    std::vector<Cue> cues;
  };
  const std::vector<Fall> faelle = {
      {"absent", J(), {}},
      {"empty", J::array(), {}},
      {"a mapping with a text time", J::array({{{"start", "1.5"}, {"ende", 3}, {"text", "  Hallo   Welt "}}}),
       {{1.5, 3.0, "Hallo Welt"}}},
      {"by position, later items ignored", J::array({J::array({"1", "2", "x", "y"})}), {{1.0, 2.0, "x"}}},
      {"negative start", J::array({J::array({-1, 2, "x"})}), {}},
      {"a comma is no decimal point", J::array({J::array({"1,5", 2, "x"})}), {}},
      {"a key missing", J::array({{{"start", 1}, {"text", "x"}}}), {}},
      {"two items", J::array({J::array({1, 2})}), {}},
      {"an empty text", J::array({J::array({1, 2, "  "})}), {}},
      {"a null text", J::array({J::array({1, 2, nullptr})}), {}},
      {"a number as text", J::array({J::array({1, 2, 7})}), {{1, 2, "7"}}},
      {"infinite and not-a-number times", J::array({J::array({"inf", 2, "x"}), J::array({0, "nan", "x"})}), {}},
      {"a text entry is no sequence", J::array({"123"}), {}},
      {"end not after start", J::array({J::array({2, 2, "x"})}), {}},
      {"sorted, markup kept", J::array({J::array({5, 6, "<i>b</i>"}), J::array({1, 2, "a"})}),
       {{1, 2, "a"}, {5, 6, "<i>b</i>"}}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(cues_aus_liste(f.liste), f.cues);
  }
}

TEST(CueListe, CuesServeAsKeys) {
  const std::unordered_set<Cue, CueHash> s = {{1, 2, "a"}, {1, 2, "a"}, {1, 2, "b"}};
  EXPECT_EQ(s.size(), 2u);
}

}  // namespace
}  // namespace quorvel::tonwerk::untertitel
