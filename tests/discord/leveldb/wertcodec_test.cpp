#include "discord/leveldb/wertcodec.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <limits>

#include "discord/leveldb/fehler.h"
#include "discord/leveldb/log.h"
#include "fehlerwort.h"
#include "test_files.h"

namespace quorvel::discord::leveldb {
namespace {

using testing::wort;

std::u16string u(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }
std::string a(std::u16string_view s) { return nach_utf8(s); }

std::u16string units(const std::string& hex) {
  std::u16string out;
  for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
    out.push_back(static_cast<char16_t>(std::stoul(hex.substr(i, 4), nullptr, 16)));
  }
  return out;
}

nlohmann::json goldens() {
  static const nlohmann::json g = nlohmann::json::parse(quorvel::testing::read_file(
      std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "tests/discord/leveldb/goldens/stringify_goldens.json"));
  return g;
}

TEST(LevelDbJs, RoundTripsAsTheBrowsersJsonStringify) {
  const auto g = goldens();
  ASSERT_FALSE(g.at("texts").empty());
  for (const auto& f : g.at("texts")) {
    const std::u16string ein = units(f.at("in"));
    EXPECT_EQ(a(js_stringify(js_parse(ein))), a(units(f.at("out")))) << a(ein);
  }
}

TEST(LevelDbJs, NumbersAreWrittenAsTheBrowserWritesThem) {
  const auto g = goldens();
  ASSERT_GT(g.at("doubles").size(), 1000u);
  for (const auto& f : g.at("doubles")) {
    const double x = std::bit_cast<double>(std::stoull(f.at("bits").get<std::string>(), nullptr, 16));
    ASSERT_EQ(a(js_number(x)), f.at("out").get<std::string>()) << f.at("bits");
  }
  const struct {
    JsWert zahl;
    const char* text;
  } faelle[] = {
      {42, "42"},
      {-7, "-7"},
      {-0.0, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {Ganzzahl{"9007199254740993"}, "9007199254740992"},
      {Ganzzahl{"-9007199254740991"}, "-9007199254740991"},
      {Ganzzahl{"1152921504606846976"}, "1152921504606847000"},
      {Ganzzahl{"10000000000000000000000"}, "1e+22"},
      {Ganzzahl{"1" + std::string(400, '0')}, "null"},
  };
  for (const auto& f : faelle) EXPECT_EQ(a(js_number(f.zahl)), f.text) << f.text;
}

TEST(LevelDbJs, ParserDecisions) {
  // Keys in the order they first stand, the last value winning.
  const JsWert dop = js_parse(u(R"({"a":1,"b":2,"a":3})"));
  const auto& e = dop.als<JsObjekt>()->eintraege();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].first, u"a");
  EXPECT_EQ(e[0].second, JsWert(3));
  EXPECT_EQ(js_parse(u("-0")), JsWert(0));
  EXPECT_EQ(js_parse(u("12345678901234567890")), JsWert(Ganzzahl{"12345678901234567890"}));
  EXPECT_TRUE(std::isinf(*js_parse(u("1e400")).als<double>()));
  EXPECT_EQ(*js_parse(u("1e-400")).als<double>(), 0.0);
  // A pair written as escapes is one character; a lone one stays itself.
  EXPECT_EQ(*js_parse(u(R"("\ud83d\ude00")")).als<std::u16string>(), u"\U0001F600");
  EXPECT_EQ(a(js_stringify(js_parse(u(R"("\uD800")")))), R"("\ud800")");

  for (const char* literal : {"NaN", "Infinity", "-Infinity"}) {
    try {
      js_parse(u(literal));
      ADD_FAILURE() << literal;
    } catch (const JsParseError& err) {
      EXPECT_STREQ(err.what(), literal);
    }
  }
  const char* kaputt[] = {"",     "01",  "+1",  "1.",  ".5",      "1e",  "[1,]", "{\"a\":1,}", "{a:1}",
                          "\"\t\"", "tru", "[1 2]", "\"\\x\"", "\"\\u12\"", "1 x", "\xEF\xBB\xBF" "1", "\"ab"};
  for (const char* t : kaputt) EXPECT_THROW(js_parse(aus_utf8(t)), JsParseError) << t;
  EXPECT_THROW(js_parse(u(std::string(100000, '['))), JsParseError);
  EXPECT_THROW(aus_utf8("\xC3"), JsParseError);
}

TEST(LevelDbJs, UndefinedIsLeftOutOrNull) {
  JsObjekt obj;
  obj.set(u"a", UNDEFINED);
  obj.set(u"b", JsArray{UNDEFINED, 1});
  obj.set(u"c", UNDEFINED);
  EXPECT_EQ(a(js_stringify(obj)), R"({"b":[null,1]})");
  EXPECT_EQ(js_stringify(UNDEFINED), u"");
}

TEST(LevelDbCodec, DecodeRefusesWhatIsNotAStoredValue) {
  const struct {
    std::optional<std::string> raw;
    const char* code;
  } faelle[] = {
      {std::nullopt, "profile:schema"},
      {std::string(), "profile:schema"},
      {std::string("\x02[]", 3), "profile:schema"},
      {std::string("\x01", 1), "profile:storage"},
      {std::string("\x00[\x00", 3), "profile:storage"},
      {std::string("\x01NaN", 4), "profile:storage"},
      {std::string("\x01{x", 3), "profile:storage"},
  };
  for (const auto& f : faelle) EXPECT_EQ(wort([&] { decode(f.raw); }), f.code);
}

TEST(LevelDbCodec, EncodeKeepsTheFormatItWasRead) {
  const std::string latin1 = std::string("\x01") + "{\"n\":\"\xFF\"}";
  EXPECT_EQ(encode(decode(latin1), 1), latin1);
  const std::string utf16 = encode(js_parse(u"\"\u0100\U0001F600\""), 0);
  EXPECT_EQ(utf16, std::string("\x00\x22\x00\x00\x01\x3D\xD8\x00\xDE\x22\x00", 11));
  EXPECT_EQ(decode(utf16), JsWert(std::u16string(u"\u0100\U0001F600")));
  // An escape above U+00FF decodes from Latin-1 but cannot go back there.
  const JsWert escaped = decode(std::string("\x01\"\\u0100\"", 9));
  EXPECT_EQ(wort([&] { encode(escaped, 1); }), "profile:schema");
  EXPECT_EQ(encode(escaped, 0).size(), 7u);
  EXPECT_EQ(wort([] { encode(UNDEFINED, 0); }), "profile:schema");
}

TEST(LevelDbCodec, ResizeMovesOnlyTheSizeCounter) {
  const std::string zeit = put_varint(13300000000000000ull);
  const auto meta = [&](std::uint64_t groesse) { return "\x08" + zeit + "\x10" + put_varint(groesse); };
  EXPECT_EQ(resize(meta(127), 1), meta(128));
  EXPECT_EQ(resize(meta(127), 1).size(), meta(127).size() + 1);
  EXPECT_EQ(resize(meta(300), -300), meta(0));
  const struct {
    std::string raw;
    std::int64_t delta;
    const char* wort;
  } faelle[] = {
      {meta(10), -11, "profile:schema"},
      {meta(10), INT64_MIN, "profile:schema"},
      {meta(10) + "\x18\x01", 0, "profile:schema"},
      {"\x10" + zeit + "\x10\x01", 0, "profile:schema"},
      {"\x08" + zeit + "\x18\x01", 0, "profile:schema"},
      {"\x08" + zeit + "\x10", 0, "varint"},
      {std::string("\x08\x80", 2), 0, "varint"},
  };
  for (const auto& f : faelle) EXPECT_EQ(wort([&] { resize(f.raw, f.delta); }), f.wort);
}

}  // namespace
}  // namespace quorvel::discord::leveldb
