#include "sessions/sitzung_erkennung/saetze.h"

#include <gtest/gtest.h>

#include "aufnahme_helfer.h"
#include "core/atomic_file.h"

namespace quorvel::sitzung_erkennung {
namespace {

std::vector<std::string> texte(const Json& s) {
  std::vector<std::string> t;
  for (const auto& x : s) t.push_back(x.at("text").get<std::string>());
  return t;
}

TEST(ErkennungSaetze, APlainTextCoversTheWholeSegment) {
  EXPECT_TRUE(_saetze(nullptr, "mikro", 0, 1).empty());
  EXPECT_TRUE(_saetze(" \t\u3000", "mikro", 0, 1).empty());
  const Json s = _saetze("  Hallo\n  Welt ", "desktop", 12.345, 20.0);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].dump(), R"({"spur":"desktop","start_s":12.35,"ende_s":20.0,"text":"Hallo Welt"})");
  EXPECT_EQ(_saetze("x", "mikro", 2.675, 3)[0]["start_s"].get<double>(), 2.67);  // the stored value rounds down
  try {
    _saetze(Json{{"a", 1}}, "mikro", 0, 1);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "erkenne lieferte dict");
  }
}

TEST(ErkennungSaetze, PiecesJoinUpToASentenceEndAPauseOrTheLimit) {
  const Json roh = Json::array({
      {{"start", 0.0}, {"end", 1.0}, {"text", " Das ist"}},
      {{"start", 1.0}, {"end", 2.0}, {"text", " ein Satz.\u201d"}},  // the closing quote does not hide the full stop
      {{"start", 2.0}, {"end", 3.0}, {"text", " Noch"}},
      {{"start", 4.5}, {"end", 5.0}, {"text", "einer"}},  // exactly 1.5 s: still joins
      {{"start", 6.6}, {"end", 7.0}, {"text", "neu"}},    // 1.6 s: a new sentence
      {{"start", 7.0}, {"end", 7.5}, {"text", ""}},       // skipped, times unread
      {{"start", 7.5}, {"end", 6.9}, {"text", "\u3053\u3093"}},
      {{"start", 8.0}, {"text", "\u306b\u3061\u306f\u3002"}},
  });
  const Json s = _saetze(roh, "mikro", 100.0, 110.0);
  EXPECT_EQ(texte(s), (std::vector<std::string>{"Das ist ein Satz.\u201d", "Noch einer",
                                                "neu\u3053\u3093\u306b\u3061\u306f\u3002"}));
  EXPECT_DOUBLE_EQ(s[2]["start_s"].get<double>(), 106.6);
  EXPECT_DOUBLE_EQ(s[2]["ende_s"].get<double>(), 110.0);  // no end: up to the segment's end
  // 400 characters close a sentence without an end.
  const Json lang = _saetze(Json::array({{{"text", std::string(400, 'a')}}, {{"text", "b"}}}), "mikro", 0, 1);
  EXPECT_EQ(lang.size(), 2u);
  // Times clamp into the segment; "start_s" stands in for "start".
  const Json z = _saetze(Json::array({{{"start_s", -3}, {"ende_s", 99}, {"text", "x"}}}), "mikro", 10, 12);
  EXPECT_EQ(z[0]["start_s"].get<double>(), 10.0);
  EXPECT_EQ(z[0]["ende_s"].get<double>(), 12.0);
  EXPECT_THROW(_saetze(Json::array({{{"start", "bald"}, {"text", "x"}}}), "mikro", 0, 1), std::invalid_argument);
  EXPECT_THROW(_saetze(Json::array({{{"start", nullptr}, {"text", "x"}}}), "mikro", 0, 1), std::invalid_argument);
}

TEST(ErkennungSaetze, JoiningAndOrder) {
  EXPECT_EQ(_fuge("a", "  b "), "a b");
  EXPECT_EQ(_fuge("", " b"), "b");
  EXPECT_EQ(_fuge("a ", ""), "a ");
  EXPECT_EQ(_fuge("\u4e2d", "x"), "\u4e2dx");
  EXPECT_EQ(_fuge("x", "\U0001F600"), "x\U0001F600");
  EXPECT_EQ(_fuge("\u0e01", "\u0e02"), "\u0e01 \u0e02");  // Thai is below the line
  const Json mikro = {{"spur", "mikro"}, {"start_s", 1.0}, {"ende_s", 2.0}};
  const Json desktop = {{"spur", "desktop"}, {"start_s", 1.0}, {"ende_s", 1.5}};
  EXPECT_LT(_reihenfolge(mikro), _reihenfolge(desktop));
}

TEST(ErkennungSchreibeJson, IndentedRawUtf8AndAllOrNothing) {
  testing::Ordner o;
  const auto p = o.pfad / "ergebnis.json";
  _schreibe_json(p, Json{{"saetze", Json::array({{{"text", "Grüße"}, {"start_s", 12.0}}})}});
  std::ifstream in(p);
  const std::string t{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(t, "{\n \"saetze\": [\n  {\n   \"text\": \"Grüße\",\n   \"start_s\": 12.0\n  }\n ]\n}");
  // A failed write leaves the old file as it was.
  atomic_file::set_fault_injector([](atomic_file::Step s, const std::filesystem::path&) {
    return s == atomic_file::Step::Rename ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  EXPECT_THROW(_schreibe_json(p, Json{{"neu", 1}}), std::filesystem::filesystem_error);
  atomic_file::set_fault_injector({});
  std::ifstream wieder(p);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(wieder), {}), t);
  EXPECT_THROW(_schreibe_json(o.pfad / "fehlt" / "x.json", Json::object()), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace quorvel::sitzung_erkennung
