#include "core/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace quorvel::json_text {
namespace {

using ojson = nlohmann::ordered_json;

TEST(JsonText, DoublesInTheirShortestExactForm) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},          {-0.0, "-0.0"},       {1.0, "1.0"},
      {0.1, "0.1"},          {1.5, "1.5"},         {123.456, "123.456"},
      {1e15, "1000000000000000.0"},                {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},   {0.0001, "0.0001"},   {0.00001, "1e-05"},
      {1.25e-7, "1.25e-07"}, {1e100, "1e+100"},    {-2.5, "-2.5"},
      {0.30000000000000004, "0.30000000000000004"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_double(value), text) << text;
}

TEST(JsonText, OneLineAndIndentedForms) {
  ojson v = ojson::parse(R"({"b": [1, 2.0, true, null], "a": {"x": "Größe"}, "e": {}, "f": []})");
  EXPECT_EQ(dump(v), R"({"b": [1, 2.0, true, null], "a": {"x": "Gr\u00f6\u00dfe"}, "e": {}, "f": []})");
  DumpOptions raw;
  raw.ensure_ascii = false;
  raw.sort_keys = true;
  EXPECT_EQ(dump(v, raw), R"({"a": {"x": "Größe"}, "b": [1, 2.0, true, null], "e": {}, "f": []})");
  DumpOptions indented;
  indented.indent = 2;
  indented.ensure_ascii = false;
  EXPECT_EQ(dump(ojson::parse(R"({"a": [1, {"b": null}], "c": "x"})"), indented),
            "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": \"x\"\n}");
  DumpOptions compact;
  compact.item_separator = ",";
  compact.key_separator = ":";
  EXPECT_EQ(dump(ojson::parse(R"({"a":[1,2]})"), compact), R"({"a":[1,2]})");
}

TEST(JsonText, StringEscapes) {
  ojson v = "q\"\\\n\t\x01/\x7f😀";
  EXPECT_EQ(dump(v), R"("q\"\\\n\t\u0001/)" "\x7f" R"(\ud83d\ude00")");
  DumpOptions raw;
  raw.ensure_ascii = false;
  EXPECT_EQ(dump(v, raw), "\"q\\\"\\\\\\n\\t\\u0001/\x7f😀\"");
}

// One U+FFFD per maximal bad subpart, as the text kernel decodes, escaped or
// raw; either form reads back (a device name with a stray byte once made the
// settings file unreadable).
TEST(JsonText, IllFormedUtf8IsWrittenAsReplacementCharactersInBothForms) {
  struct Fall {
    std::string roh;
    std::string ascii;
    std::string utf8;
  };
  const std::string ersatz = "\xEF\xBF\xBD";
  const Fall faelle[] = {
      {"Mikro \xFF", R"("Mikro \ufffd")", "\"Mikro " + ersatz + "\""},
      {"a\xC0\xAF" "b", R"("a\ufffd\ufffdb")", "\"a" + ersatz + ersatz + "b\""},
      {"b\xED\xA0\x80", R"("b\ufffd\ufffd\ufffd")", "\"b" + ersatz + ersatz + ersatz + "\""},
      {"c\xE2\x82", R"("c\ufffd")", "\"c" + ersatz + "\""},
      {"\xF0\x9F\x98\x80\x80", R"("\ud83d\ude00\ufffd")", "\"\xF0\x9F\x98\x80" + ersatz + "\""},
  };
  DumpOptions raw;
  raw.ensure_ascii = false;
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.ascii);
    EXPECT_EQ(dump(ojson(f.roh)), f.ascii);
    EXPECT_EQ(dump(ojson(f.roh), raw), f.utf8);
    EXPECT_EQ(parse(f.utf8), parse(f.ascii));
  }
}

TEST(JsonText, LargeIntegersStayExact) {
  EXPECT_EQ(dump(ojson::parse("[9007199254740993, -9223372036854775808, 18446744073709551615]")),
            "[9007199254740993, -9223372036854775808, 18446744073709551615]");
}

TEST(JsonText, ParseRefusesBomAndMendsLoneSurrogates) {
  EXPECT_THROW(parse("\xEF\xBB\xBF{}"), ParseError);
  ParseOptions lenient;
  lenient.reject_bom = false;
  EXPECT_EQ(parse("\xEF\xBB\xBF{\"a\": 1}", lenient)["a"], 1);
  EXPECT_THROW(parse("{\"a\": "), ParseError);
  ojson v = parse(R"({"a": "x\ud800y", "b": "\ud83d\ude00", "c": "\\ud800"})");
  EXPECT_EQ(v["a"], "x\xEF\xBF\xBDy");
  EXPECT_EQ(v["b"], "😀");
  EXPECT_EQ(v["c"], "\\ud800");
  // Dropped on request: half of a pair at the end or inside, a lone low half;
  // whole pairs and escaped backslashes stay.
  ojson d = parse(R"({"a": "x\ud83d", "b": "\ud83d\ude00\ude00y", "c": "\\ud800", "d": "\ud83dz"})",
                  {.drop_lone_surrogates = true});
  EXPECT_EQ(d["a"], "x");
  EXPECT_EQ(d["b"], "😀y");
  EXPECT_EQ(d["c"], "\\ud800");
  EXPECT_EQ(d["d"], "z");
}

std::string strict_failure(std::string_view text) {
  try {
    parse(text, {.strict = true});
    return "";
  } catch (const ParseError& e) {
    return e.what();
  }
}

TEST(JsonText, StrictRefusesRepeatedMembersAndLoneSurrogates) {
  EXPECT_EQ(strict_failure(R"({"a": 1, "a": 1})"), "duplicate_key");
  EXPECT_EQ(strict_failure(R"({"a": [{"b": {"c": 1, "c": 2}}]})"), "duplicate_key");
  EXPECT_EQ(strict_failure(R"({"a": {"x": 1}, "b": {"x": 1}, "c": [{"x": 1}, {"x": 2}]})"), "");
  EXPECT_EQ(strict_failure(R"({"\u0061": 1, "a": 2})"), "duplicate_key");  // names compare as read
  EXPECT_EQ(strict_failure(R"({"b": "\ud83d\ude00"})"), "");
  EXPECT_NE(strict_failure(R"({"a": "x\ud800y"})"), "");
  EXPECT_NE(strict_failure(R"({"a": "\udc00"})"), "");
  EXPECT_NE(strict_failure(R"({"a": 1} {"a": 1})"), "");
  EXPECT_NE(strict_failure("```json\n{}\n```"), "");
  EXPECT_NE(strict_failure(R"(Hier: {})"), "");
  EXPECT_EQ(strict_failure(" \n{}\t "), "");
  // Without the option the first of two repeated members is overwritten, as before.
  EXPECT_EQ(parse(R"({"a": 1, "a": 2})")["a"], 2);
}

TEST(JsonText, EqualityIgnoresKeyOrder) {
  EXPECT_TRUE(equal_ignoring_order(ojson::parse(R"({"a": 1, "b": {"c": 2, "d": 3}})"),
                                   ojson::parse(R"({"b": {"d": 3, "c": 2}, "a": 1})")));
  EXPECT_FALSE(equal_ignoring_order(ojson::parse(R"({"a": [1, 2]})"), ojson::parse(R"({"a": [2, 1]})")));
}

// An unchanged file holding NaN must compare as unchanged, or it is
// rewritten at every start.
TEST(JsonText, EqualityTakesNanAsItself) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(equal_ignoring_order(ojson{{"a", nan}, {"b", {1, nan}}}, ojson{{"b", {1, nan}}, {"a", nan}}));
  EXPECT_FALSE(equal_ignoring_order(ojson{{"a", nan}}, ojson{{"a", 0.0}}));
  EXPECT_FALSE(equal_ignoring_order(ojson{{"a", nan}}, ojson{{"a", nullptr}}));
  EXPECT_TRUE(equal_ignoring_order(ojson{{"a", 1}}, ojson{{"a", 1.0}}));
  EXPECT_FALSE(equal_ignoring_order(ojson{{"a", 1}}, ojson{{"a", 1}, {"b", 2}}));
}

// Every walk over a parsed value (copy, merge, dump) recurses; a bound on the
// nesting keeps an outside file from overflowing the stack.
TEST(JsonText, ParseRefusesNestingBeyondTheBound) {
  auto verschachtelt = [](std::size_t tiefe, char auf, char zu) {
    std::string innen = auf == '{' ? "{\"k\": " : std::string(1, auf);
    std::string text;
    for (std::size_t i = 0; i < tiefe; ++i) text += innen;
    text += "1";
    return text + std::string(tiefe, zu);
  };
  for (bool nonfinite : {false, true}) {
    ParseOptions o;
    o.allow_nonfinite = nonfinite;
    for (auto [auf, zu] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
      EXPECT_NO_THROW(parse(verschachtelt(MAX_NESTING, auf, zu), o)) << auf;
      EXPECT_THROW(parse(verschachtelt(MAX_NESTING + 1, auf, zu), o), ParseError) << auf;
      EXPECT_THROW(parse(verschachtelt(100000, auf, zu), o), ParseError) << auf;
      // The readers of answers and files from outside keep the same bound.
      EXPECT_THROW(parse_unordered(verschachtelt(MAX_NESTING + 1, auf, zu), o), ParseError) << auf;
      EXPECT_TRUE(parse_or_discarded(verschachtelt(100000, auf, zu), o).is_discarded()) << auf;
      EXPECT_TRUE(parse_unordered_or_discarded(verschachtelt(100000, auf, zu), o).is_discarded()) << auf;
      EXPECT_FALSE(parse_unordered_or_discarded(verschachtelt(MAX_NESTING, auf, zu), o).is_discarded()) << auf;
    }
  }
}

TEST(JsonText, TheUnorderedReaderReadsTheSameValueAndDiscardsWhatTheReaderRefuses) {
  const auto wert = parse_unordered("\xEF\xBB\xBF{\"b\": [1, 2.5, \"x\"], \"a\": null}", {.reject_bom = false});
  EXPECT_EQ(wert, nlohmann::json::parse(R"({"a": null, "b": [1, 2.5, "x"]})"));
  for (const char* kaputt : {"", "{", "[1,]", "{\"a\": 1} x", "\xEF\xBB\xBF{}"}) {
    EXPECT_TRUE(parse_unordered_or_discarded(kaputt).is_discarded()) << kaputt;
    EXPECT_TRUE(parse_or_discarded(kaputt).is_discarded()) << kaputt;
  }
}

}  // namespace
}  // namespace quorvel::json_text

namespace quorvel::json_text {
namespace {

TEST(JsonTextNonfinite, BareWordsReadWhereAllowed) {
  ParseOptions erlaubt;
  erlaubt.allow_nonfinite = true;
  auto wert = parse(R"({"a": NaN, "b": [Infinity, -Infinity], "c": "NaN Infinity", "d": -1.5})", erlaubt);
  EXPECT_TRUE(std::isnan(wert["a"].get<double>()));
  EXPECT_EQ(wert["b"][0].get<double>(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(wert["b"][1].get<double>(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(wert["c"], "NaN Infinity");
  EXPECT_EQ(wert["d"], -1.5);
  EXPECT_EQ(dump(wert), R"({"a": NaN, "b": [Infinity, -Infinity], "c": "NaN Infinity", "d": -1.5})");
  EXPECT_THROW(parse("[NaN]"), ParseError);
  EXPECT_THROW(parse("[Nan]", erlaubt), ParseError);
}

// A bare word is a value, never a member name; read as one it also made
// every later bare word read as the empty text.
TEST(JsonTextNonfinite, ABareWordAsAMemberNameIsRefused) {
  ParseOptions erlaubt;
  erlaubt.allow_nonfinite = true;
  for (const char* text : {R"({NaN: 1, "x": NaN})", R"({"a": {Infinity: 2}})", R"([1, {-Infinity: 0}])",
                           R"({"a": NaN, 1e999: 1})"}) {
    EXPECT_THROW(parse(text, erlaubt), ParseError) << text;
  }
}

TEST(JsonTextNonfinite, NumbersBeyondRangeReadAsInfinityWhereAllowed) {
  ParseOptions erlaubt;
  erlaubt.allow_nonfinite = true;
  const auto wert = parse(R"({"a": 1e400, "b": [-2E+999, 12, 1e-400], "c": "1e400"})", erlaubt);
  EXPECT_EQ(wert["a"].get<double>(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(wert["b"][0].get<double>(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(wert["b"][1], 12);
  EXPECT_EQ(wert["b"][2].get<double>(), 0.0);
  EXPECT_EQ(wert["c"], "1e400");
  EXPECT_THROW(parse("[1e400]"), ParseError);
}

// Only bare number tokens are non-finite; a string stays a string however its
// escapes spell it.
TEST(JsonTextNonfinite, StringsNeverTurnIntoNumbers) {
  ParseOptions erlaubt;
  erlaubt.allow_nonfinite = true;
  const std::pair<const char*, const char*> faelle[] = {
      {R"("\u004eaN")", "NaN"},
      {R"("\u0049nfinity")", "Infinity"},
      {R"("\u0001qv-nf-N")", "\x01qv-nf-N"},
      {R"("\u0001\u0071v-nf-N")", "\x01qv-nf-N"},
      {R"("\u0001\u0071v-nf--I")", "\x01qv-nf--I"},
      {R"("")", ""},
      {R"("N")", "N"},
  };
  for (const auto& [text, wert] : faelle) {
    const std::string feld = std::string("[") + text + ", NaN, {" + text + ": " + text + ", \"x\": Infinity}]";
    ojson v = parse(feld, erlaubt);
    EXPECT_EQ(v[0], wert) << text;
    EXPECT_TRUE(std::isnan(v[1].get<double>())) << text;
    EXPECT_EQ(v[2][wert], wert) << text;
    EXPECT_EQ(v[2]["x"].get<double>(), std::numeric_limits<double>::infinity()) << text;
  }
}

}  // namespace
}  // namespace quorvel::json_text

namespace quorvel::json_text {
namespace {

TEST(JsonText, IllFormedUtf8InsideAStringReadsAsReplacementOnlyWhenAsked) {
  const std::string text = "{\"titel\": \"a\xFF" "b\xC3\"}";
  EXPECT_THROW(parse(text), ParseError);
  ParseOptions o;
  o.replace_invalid_utf8 = true;
  EXPECT_EQ(parse(text, o)["titel"], "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // A byte-order mark stays a byte-order mark, refused as before.
  EXPECT_THROW(parse("\xEF\xBB\xBF{}", o), ParseError);
}

TEST(JsonText, OneValueAtAnOffsetAndWhereItEnds) {
  struct Fall {
    std::string text;
    std::size_t ab;
    std::string wert;  // dumped; empty: ParseError
    std::size_t ende;
  };
  const std::vector<Fall> faelle = {
      {R"(Sure! {"a": [1, "]}"], "b": "x\"}"} Hope that helps {"c": 2})", 6, R"({"a": [1, "]}"], "b": "x\"}"})", 35},
      {R"([1,2][3])", 0, "[1, 2]", 5},
      {R"([1,2][3])", 5, "[3]", 8},
      {"12abc", 0, "12", 2},
      {"x true", 2, "true", 6},
      {R"("a\"b" rest)", 0, R"("a\"b")", 6},
      {R"({"a": 1} {)", 9, "", 0},        // cut off
      {R"({"a": 1,})", 0, "", 0},         // not a value
      {R"(  {"a": 1})", 0, "", 0},        // white space at the offset
      {"abc", 1, "", 0},
      {"{}", 2, "", 0},                   // past the end
      {R"({"a": {"b": [}]}})", 0, "", 0},  // brackets that do not pair
  };
  for (const auto& f : faelle) {
    if (f.wert.empty()) {
      std::size_t ende = 99;
      EXPECT_THROW(decode_at(f.text, f.ab, ende), ParseError) << f.text << " @" << f.ab;
      EXPECT_EQ(ende, 99u) << "a refused value leaves the end as it was";
      continue;
    }
    std::size_t ende = 0;
    const ojson wert = decode_at(f.text, f.ab, ende);
    EXPECT_EQ(dump(wert, {.ensure_ascii = false}), f.wert) << f.text;
    EXPECT_EQ(ende, f.ende) << f.text;
  }
  // The reader's modes hold inside the slice too.
  ParseOptions nichtendlich;
  nichtendlich.allow_nonfinite = true;
  std::size_t ende = 0;
  const ojson n = decode_at(R"(p {"x": NaN, "y": -Infinity} q)", 2, ende, nichtendlich);
  EXPECT_TRUE(std::isnan(n["x"].get<double>()));
  EXPECT_EQ(ende, 28u);
  EXPECT_THROW(decode_at(R"({"x": NaN})", 0, ende), ParseError);
  ParseOptions streng;
  streng.strict = true;
  EXPECT_THROW(decode_at(R"(.. {"a": 1, "a": 2} ..)", 3, ende, streng), ParseError);
}

}  // namespace
}  // namespace quorvel::json_text
