#include "dictation/correction/ki_dictation_corrector/contract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_text.h"
#include "core/sha256.h"
#include "core/text/utf.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"
#include "dictation/correction/ki_dictation_corrector/prompts.h"
#include "dictation/correction/ki_dictation_corrector/schema.h"
#include "dictation/correction/ki_dictation_corrector/text_predicates.h"

namespace quorvel::ki_dictation_corrector {
namespace {

using ojson = nlohmann::ordered_json;

TEST(CorrectionContract, PromptsAreTheFixedTexts) {
  EXPECT_EQ(sha256::hex(SYSTEM), "b4542170e6bc2a44a9d2a7d1da1b2b57f6c4d6904663d5230a98e50676ae28a6");
  EXPECT_EQ(sha256::hex(BASIC_SOURCE_CHECK), "b0094f277f8e08e11d7adb0a64b6f83f85babbd9ac49af1076aaa63edfffbde5");
  EXPECT_EQ(sha256::hex(BASIC_SYSTEM), "66a8f67c39c18f09b59e89575dc65fd56774a1c66fd99d78ab7858aa32a3ac11");
  EXPECT_EQ(sha256::hex(MANUAL_CONTEXT), "058fcca0e34d193ab2158fb6832e8520fb3a7e1a558449519e6820c60781225d");
  EXPECT_EQ(text::from_utf8(BASIC_SYSTEM).size(), 2980u);
  EXPECT_NE(BASIC_SYSTEM.find("changes to already correct text. You proofread"), std::string::npos);
  const std::string contextual = _system_prompt(false, true);
  EXPECT_NE(contextual.find("examine all segments. This is an explicit manual vocabulary recheck"), std::string::npos);
  EXPECT_EQ(_system_prompt(true, true), BASIC_SYSTEM);
  EXPECT_EQ(_system_prompt(true, false), BASIC_SYSTEM);
  EXPECT_EQ(_system_prompt(false, false), SYSTEM);
}

TEST(CorrectionContract, SchemasInTheirSentOrder) {
  const std::string edit_start = R"({"type": "object", "properties": {"segment_id": {"type": "string"}, )"
                                 R"("source": {"type": "string"}, "replacement": {"type": "string"})";
  EXPECT_EQ(json_text::dump(SCHEMA),
            R"({"type": "object", "properties": {"complete": {"type": "boolean"}, "edits": {"type": "array", "items": )" +
                edit_start +
                R"(}, "required": ["segment_id", "source", "replacement"], "additionalProperties": false}}}, )"
                R"("required": ["complete", "edits"], "additionalProperties": false})");
  const ojson& manual = MANUAL_SCHEMA["properties"]["edits"]["items"];
  EXPECT_EQ(json_text::dump(manual["properties"]["occurrence"]), R"({"type": "integer", "minimum": 0})");
  EXPECT_EQ(manual["required"].back(), "occurrence");
  EXPECT_FALSE(SCHEMA["properties"]["edits"]["items"]["properties"].contains("occurrence"));
  EXPECT_EQ(&_response_schema(true), &MANUAL_SCHEMA);
  EXPECT_EQ(&_response_schema(false), &SCHEMA);
}

TEST(CorrectionContract, PayloadIsOneLineWithRawNonAscii) {
  const auto segments = _segments(U"Am 3. Mai fahren wir los. Kommst du mit?");
  EXPECT_EQ(_user_payload(segments, {}, "de"),
            R"({"segments": [{"id": "s0", "text": "Am 3. Mai fahren wir los."}, {"id": "s1", "text": " Kommst du mit?"}], )"
            R"("confirmed_spellings": [], "language": "de"})");
  EXPECT_EQ(_user_payload(_segments(U"Grüße\t\u0001\"x\"\\"), {{"Hucke", "Hook"}}, ""),
            R"({"segments": [{"id": "s0", "text": "Grüße\t\u0001\"x\"\\"}], )"
            R"("confirmed_spellings": [{"heard": "Hucke", "write": "Hook"}]})");
}

TEST(CorrectionContract, OnlyALanguageTagIsSent) {
  const auto segments = _segments(U"x");
  for (const char* tag : {"de", "deu", "de-DE", "en_US"}) {
    EXPECT_NE(_user_payload(segments, {}, tag).find(std::string("\"language\": \"") + tag + "\""),
              std::string::npos)
        << tag;
  }
  for (const char* other : {"", "german", "d", "de-DEU", "de-", "dé"}) {
    EXPECT_EQ(_user_payload(segments, {}, other).find("language"), std::string::npos) << other;
  }
}

TEST(CorrectionContract, RequestsCarryTheContractsParameters) {
  const ki_types::Request request = _correction_request("m", "{}", 60.0, true, false);
  ASSERT_EQ(request.messages().size(), 2u);
  EXPECT_EQ(request.messages()[0], ki_types::Message("system", BASIC_SYSTEM));
  EXPECT_EQ(request.messages()[1], ki_types::Message("user", "{}"));
  EXPECT_EQ(request.max_output_tokens(), 8192);
  EXPECT_FALSE(request.temperature());
  EXPECT_EQ(request.response_schema(), SCHEMA);
  EXPECT_EQ(_correction_request("m", "{}", 5.0, false, true).response_schema(), MANUAL_SCHEMA);
  EXPECT_THROW(_correction_request("m", "{}", 601.0, true, false), ki_types::InvalidValue);

  const ki_types::Request prepare = preparation_request("m");
  EXPECT_EQ(prepare.messages()[0].content(), SYSTEM);
  EXPECT_EQ(prepare.messages()[1].content(), R"({"segments": [], "confirmed_spellings": []})");
  EXPECT_EQ(prepare.max_output_tokens(), 32);
  EXPECT_EQ(prepare.temperature(), 0.0);
  EXPECT_DOUBLE_EQ(prepare.timeout_s(), 60.0);
  EXPECT_EQ(prepare.response_schema(), SCHEMA);
}

TEST(CorrectionContract, ResultAcceptanceAndPrintableForm) {
  for (const char* status : {"corrected", "unchanged"}) EXPECT_TRUE((CorrectionResult{"t", status, ""}.accepted()));
  for (const char* status : {"review", "skipped", "empty", "cancelled", "timeout", "error", "auth"}) {
    EXPECT_FALSE((CorrectionResult{"t", status, ""}.accepted())) << status;
  }
  EXPECT_EQ(to_string({"geheimer Text", "review", "Vorschlag"}), "CorrectionResult(status='review')");
}

std::string edits_of(std::size_t n, std::string_view item) {
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) out += (i ? ", " : "") + std::string(item);
  return out + "]";
}

std::string repeated(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

std::string reply_with(std::string_view edits) { return R"({"complete": true, "edits": )" + std::string(edits) + "}"; }

std::string edit(std::string_view source, std::string_view replacement, std::string_view extra = "") {
  return R"({"segment_id": "s0", "source": ")" + std::string(source) + R"(", "replacement": ")" +
         std::string(replacement) + "\"" + std::string(extra) + "}";
}

struct ReplyCase {
  const char* name;
  std::string text;
  bool accepted;
  bool contextual = false;
  bool basic_only = false;
  std::string model = "m";
};

TEST(CorrectionContract, ReplyRefusals) {
  const std::string ok = edit("ist", "ist,");
  const std::vector<ReplyCase> cases = {
      {"no edits", R"({"complete":true,"edits":[]})", true},
      {"one edit", reply_with("[" + ok + "]"), true},
      {"white space around", " \n" + reply_with("[]") + "\n", true},
      {"prose before", "Gern: " + reply_with("[]"), false},
      {"fenced block", "```json\n" + reply_with("[]") + "\n```", false},
      {"two values", reply_with("[]") + reply_with("[]"), false},
      {"not JSON", "kein JSON", false},
      {"repeated edits, equal values", R"({"complete": true, "edits": [], "edits": []})", false},
      {"repeated key in an edit", reply_with(R"([{"segment_id": "s0", "source": "a", "source": "a", "replacement": "b"}])"), false},
      {"complete false", R"({"complete": false, "edits": []})", false},
      {"complete 1", R"({"complete": 1, "edits": []})", false},
      {"complete string", R"({"complete": "true", "edits": []})", false},
      {"extra member", R"({"complete": true, "edits": [], "note": ""})", false},
      {"edits missing", R"({"complete": true})", false},
      {"edits an object", R"({"complete": true, "edits": {}})", false},
      {"top level array", "[]", false},
      {"128 edits", reply_with(edits_of(128, ok)), true},
      {"129 edits", reply_with(edits_of(129, ok)), false},
      {"occurrence outside review", reply_with("[" + edit("ist", "ist,", R"(, "occurrence": 0)") + "]"), false},
      {"occurrence in review", reply_with("[" + edit("ist", "ist,", R"(, "occurrence": 0)") + "]"), true, true},
      {"edit without occurrence in review", reply_with("[" + ok + "]"), true, true},
      {"another model", reply_with("[]"), false, false, false, "n"},
      {"model in other case", reply_with("[]"), false, false, false, "M"},
      {"unknown segment", reply_with(R"([{"segment_id": "s9", "source": "a", "replacement": "b"}])"), false},
      {"segment id a number", reply_with(R"([{"segment_id": 0, "source": "a", "replacement": "b"}])"), false},
      {"edit key missing", reply_with(R"([{"segment_id": "s0", "source": "a"}])"), false},
      {"edit not an object", reply_with(R"(["a"])"), false},
      {"empty replacement", reply_with("[" + edit("ist", "") + "]"), false},
      {"empty source", reply_with("[" + edit("", "x") + "]"), false},
      {"source not a string", reply_with(R"([{"segment_id": "s0", "source": 1, "replacement": "b"}])"), false},
      {"source 96", reply_with("[" + edit(std::string(96, 'a'), "b") + "]"), true},
      {"source 97", reply_with("[" + edit(std::string(97, 'a'), "b") + "]"), false},
      {"source 96 two-byte characters", reply_with("[" + edit(repeated("ä", 96), "b") + "]"), true},
      {"source 97 two-byte characters", reply_with("[" + edit(repeated("ä", 97), "b") + "]"), false},
      {"replacement 128", reply_with("[" + edit("a", std::string(128, 'b')) + "]"), true},
      {"replacement 129", reply_with("[" + edit("a", std::string(129, 'b')) + "]"), false},
      {"basic 4096", reply_with("[" + edit(std::string(4096, 'a'), std::string(4096, 'b')) + "]"), true, false, true},
      {"basic source 4097", reply_with("[" + edit(std::string(4097, 'a'), "b") + "]"), false, false, true},
      {"basic replacement 4097", reply_with("[" + edit("a", std::string(4097, 'b')) + "]"), false, false, true},
      {"tab", reply_with("[" + edit("a", "a\\tb") + "]"), false},
      {"line feed", reply_with("[" + edit("a\\nb", "a b") + "]"), false},
      {"zero-width joiner", reply_with("[" + edit("a", "a\u200db") + "]"), false},
      {"zero-width space", reply_with("[" + edit("a", "a\\u200bb") + "]"), false},
      {"line separator", reply_with("[" + edit("a", "a\u2028b") + "]"), false},
      {"private use", reply_with("[" + edit("a", "a\uE000") + "]"), false},
      {"lone surrogate escape", reply_with("[" + edit("a", "a\\udc00") + "]"), false},
      {"no-break space", reply_with("[" + edit("a b", "a\u00a0b") + "]"), true},
  };
  const auto segments = _segments(U"Das ist gut. Ja");
  for (const auto& c : cases) {
    const auto payload = _reply_payload({.text = c.text, .model = c.model}, "m");
    const bool accepted = payload && _reply_edits(*payload, segments, c.contextual, c.basic_only).has_value();
    EXPECT_EQ(accepted, c.accepted) << c.name;
  }
}

TEST(CorrectionContract, ReplyEditsKeepWhatWasSent) {
  const auto segments = _segments(U"Das ist gut. Ja");
  const auto payload = _reply_payload(
      {.text = reply_with(R"([{"segment_id": "s1", "source": " Ja", "replacement": " Ja.", "occurrence": 2}])"),
       .model = "m"},
      "m");
  ASSERT_TRUE(payload);
  const auto edits = _reply_edits(*payload, segments, true, false);
  ASSERT_TRUE(edits);
  ASSERT_EQ(edits->size(), 1u);
  EXPECT_EQ(edits->front(), (ReplyEdit{"s1", U" Ja", U" Ja.", 2}));
}

TEST(CorrectionContract, PatternTextsCompile) {
  for (auto rule : {UNSPACED_SCRIPT, QUOTE, TERMINAL_PAIRS, UNSPACED_CONDITION}) EXPECT_NO_THROW(compile(rule));
  EXPECT_NO_THROW(compile(CONDITION, true));
  const auto quotes = compile(QUOTE).find_all(U"Er sagte „ja“ und \"nein\" und ‘so’.");
  ASSERT_EQ(quotes.size(), 3u);
  EXPECT_EQ(quotes[0].str(), U"„ja“");
  EXPECT_EQ(compile(CONDITION, true).search(U"Gut. WENN es regnet, bleiben wir. Ja")->str(), U"WENN es regnet, bleiben wir");
  EXPECT_FALSE(compile(CONDITION, true).search(U"Wennschon"));
  EXPECT_EQ(compile(TERMINAL_PAIRS).find_all(U"Ja. , gut!?").size(), 2u);
  EXPECT_EQ(QUOTE_MARKS.size(), 14u);
  EXPECT_EQ(SEAM_PUNCTUATION.size(), 13u);
  EXPECT_EQ(INTENT_PUNCTUATION.size(), 8u);
}

}  // namespace
}  // namespace quorvel::ki_dictation_corrector
