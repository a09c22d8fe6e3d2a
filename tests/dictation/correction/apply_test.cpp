#include "dictation/correction/ki_dictation_corrector/apply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "core/text/utf.h"

namespace quorvel::ki_dictation_corrector {
namespace {

using ojson = nlohmann::ordered_json;

ojson reply(const std::string& edits_json, const std::string& complete = "true") {
  return json_text::parse("{\"complete\": " + complete + ", \"edits\": [" + edits_json + "]}", {.strict = true});
}

std::string edit(const std::string& id, const std::string& source, const std::string& replacement,
                 const std::string& extra = "") {
  return "{\"segment_id\": \"" + id + "\", \"source\": \"" + source + "\", \"replacement\": \"" + replacement +
         "\"" + extra + "}";
}

struct ApplyCase {
  const char* why;
  std::u32string original;
  ojson payload;
  std::optional<std::u32string> expected;
  ApplyOptions options = {.review_words = false, .language = "de", .contextual = false, .basic_only = false,
                          .memo = nullptr};
  ConfirmedSpellings spellings = {};
};

const ApplyOptions BASIC{.review_words = false, .language = "de", .contextual = false, .basic_only = true,
                         .memo = nullptr};
const ApplyOptions REVIEW{.review_words = true, .language = "de", .contextual = false, .basic_only = false,
                          .memo = nullptr};
const ApplyOptions CONTEXTUAL{.review_words = true, .language = "de", .contextual = true, .basic_only = false,
                              .memo = nullptr};

TEST(ApplyEdits, Table) {
  const std::u32string text = U"Ich glaube das stimmt. Dann gehen wir";
  const std::vector<ApplyCase> cases = {
      {"no edits", text, reply(""), text},
      {"no edits, spelling to convert", U"Die Strasse", reply(""), std::nullopt, {}, {{U"Strasse", U"Straße"}}},
      {"a comma", text, reply(edit("s0", "glaube das", "glaube, das")), U"Ich glaube, das stimmt. Dann gehen wir"},
      {"two edits", text, reply(edit("s0", "glaube das", "glaube, das") + ", " + edit("s1", "gehen wir", "gehen wir.")),
       U"Ich glaube, das stimmt. Dann gehen wir."},
      {"complete as a number", text, reply("", "1"), std::nullopt},
      {"complete as text", text, reply("", "\"true\""), std::nullopt},
      {"extra member", text, reply(edit("s0", "glaube das", "glaube, das", ", \"confidence\": 1")), std::nullopt},
      {"occurrence outside contextual review", text, reply(edit("s0", "glaube das", "glaube, das", ", \"occurrence\": 0")),
       std::nullopt},
      {"empty replacement", text, reply(edit("s0", "glaube", "")), std::nullopt},
      {"missing source", text, reply(edit("s0", "glauben", "glauben,")), std::nullopt},
      {"source twice", U"ja ja gut", reply(edit("s0", "ja", "ja,")), std::nullopt},
      {"overlapping occurrences", U"aaa b", reply(edit("s0", "aa", "aa,")), std::nullopt},
      {"edits that touch", U"Ich sehe das und du", reply(edit("s0", "sehe", "sehe") + ", " + edit("s0", " das", ", das")),
       U"Ich sehe, das und du"},
      {"edits that share a character", U"Ich sehe das und du",
       reply(edit("s0", "sehe ", "sehe, ") + ", " + edit("s0", " das", " das,")), std::nullopt},
      {"tab", text, reply(edit("s0", "glaube das", "glaube,\\tdas")), std::nullopt},
      {"zero-width joiner", text, reply(edit("s0", "glaube das", "glaube,\u200ddas")), std::nullopt},
      {"new sentence boundary", text, reply(edit("s0", "glaube das", "glaube. Das")), std::nullopt},
      {"sentence mark replaced", text, reply(edit("s0", "stimmt.", "stimmt!")), std::nullopt},
      {"final period", U"Das stimmt", reply(edit("s0", "stimmt", "stimmt.")), U"Das stimmt."},
      {"dangling period", U"Wollen wir spielen oder", reply(edit("s0", "oder", "oder.")), std::nullopt},
      {"doubled comma", U"Ja gut", reply(edit("s0", "Ja", "Ja,,")), std::nullopt},
      {"unpaired quotation mark anywhere", U"Er sagt „ja. Ich glaube das stimmt",
       reply(edit("s1", "glaube das", "glaube, das")), std::nullopt},
      {"word change refused", text, reply(edit("s0", "stimmt", "passt")), std::nullopt},
      {"spelling rule", U"Ich öffne das Dokumment.", reply(edit("s0", "Dokumment", "Dokument")),
       U"Ich öffne das Dokument."},
      {"basic: long anchor, one comma", text, reply(edit("s0", "Ich glaube das stimmt.", "Ich glaube, das stimmt.")),
       U"Ich glaube, das stimmt. Dann gehen wir", BASIC},
      {"basic: placeholder present", text, reply(edit("s0", "glaube", "glaube")), text, BASIC},
      {"basic: placeholder missing", text, reply(edit("s0", "glauben", "glauben")), std::nullopt, BASIC},
      {"basic: question mark added", text, reply(edit("s1", "gehen wir", "gehen wir?")), std::nullopt, BASIC},
      {"basic: comma moved", U"Ja, gut und so", reply(edit("s0", "Ja, gut", "Ja gut,")), std::nullopt, BASIC},
      {"review: bad patch dropped", text,
       reply(edit("s0", "stimmt", "passt") + ", " + edit("s1", "gehen wir", "gehen wir.")),
       U"Ich glaube das stimmt. Dann gehen wir.", REVIEW},
      {"review: small word change kept", U"Der Kalendar ist voll", reply(edit("s0", "Kalendar", "Kalender")),
       U"Der Kalender ist voll", REVIEW},
      {"review: dropped span still blocks", text,
       reply(edit("s0", "das stimmt", "das passt") + ", " + edit("s0", "stimmt", "stimmt")), std::nullopt, REVIEW},
      {"contextual: occurrence 1", U"ja ja gut", reply(edit("s0", "ja", "ja,", ", \"occurrence\": 1")), U"ja ja, gut",
       CONTEXTUAL},
      {"contextual: occurrence 2", U"ja ja gut", reply(edit("s0", "ja", "ja,", ", \"occurrence\": 2")), std::nullopt,
       CONTEXTUAL},
      {"contextual: non-overlapping matches only", U"aaa b", reply(edit("s0", "aa", "aa", ", \"occurrence\": 1")),
       std::nullopt, CONTEXTUAL},
      {"contextual: occurrence true", U"ja ja gut", reply(edit("s0", "ja", "ja,", ", \"occurrence\": true")), std::nullopt,
       CONTEXTUAL},
      {"contextual: occurrence 1.0", U"ja ja gut", reply(edit("s0", "ja", "ja,", ", \"occurrence\": 1.0")), std::nullopt,
       CONTEXTUAL},
      {"contextual: occurrence -1", U"ja ja gut", reply(edit("s0", "ja", "ja,", ", \"occurrence\": -1")), std::nullopt,
       CONTEXTUAL},
      {"confirmed spelling converted", U"Die Strasse ist lang", reply(edit("s0", "Strasse", "Straße")),
       U"Die Straße ist lang", {}, {{U"Strasse", U"Straße"}}},
      {"confirmed spelling turned back", U"Die Straße ist lang", reply(edit("s0", "Straße", "Strasse")), std::nullopt,
       {}, {{U"Strasse", U"Straße"}}},
  };
  for (const auto& c : cases) {
    const auto result = _apply_edits(c.original, c.payload, c.spellings, c.options);
    EXPECT_EQ(result.has_value(), c.expected.has_value()) << c.why;
    if (result && c.expected) {
      EXPECT_EQ(text::to_utf8(*result), text::to_utf8(*c.expected)) << c.why;
    }
  }
}

TEST(ApplyEdits, EditLimits) {
  const std::u32string long_text = std::u32string(200, U'a') + U" b";
  const std::string a96(96, 'a'), a97(97, 'a');
  const std::u32string text96 = text::from_utf8(a96) + U" b";
  const std::u32string text97 = text::from_utf8(a97) + U" b";
  EXPECT_TRUE(_apply_edits(text96, reply(edit("s0", a96, a96 + ",")), {}));
  EXPECT_FALSE(_apply_edits(text97, reply(edit("s0", a97, a97 + ",")), {}));
  const std::string x(10, 'x');
  const std::u32string short_text = text::from_utf8(x) + U" b";
  EXPECT_TRUE(_apply_edits(short_text, reply(edit("s0", x, x + std::string(117, ' ') + ",")), {}, REVIEW));
  EXPECT_FALSE(_apply_edits(short_text, reply(edit("s0", x, x + std::string(118, ' ') + ",")), {}, REVIEW));
  std::string many;
  for (int i = 0; i < 129; ++i) many += (i ? ", " : "") + edit("s0", "b", "b");
  EXPECT_FALSE(_apply_edits(long_text, reply(many), {}, BASIC));
  // In basic mode a long anchor in which one comma is added is one patch.
  std::string words;
  for (int i = 0; i < 100; ++i) words += "wort ";
  const std::string sentence = "Ja gut " + words + "ende";
  const std::u32string original = text::from_utf8(sentence);
  EXPECT_EQ(_apply_edits(original, reply(edit("s0", sentence, "Ja, gut " + words + "ende")), {}, BASIC),
            text::from_utf8("Ja, gut " + words + "ende"));
  const std::string too_long(4097, 'x');
  EXPECT_FALSE(_apply_edits(text::from_utf8(too_long), reply(edit("s0", too_long, too_long + ".")), {}, BASIC));
}

TEST(ApplyEdits, BasicPatchesAnchorInsertionsOnTheirNeighbour) {
  EXPECT_EQ(_basic_patches(U"Hallo Welt", U"Hallo, Welt", 0), (std::vector<Patch>{{0, 5, U"Hallo,"}}));
  EXPECT_EQ(_basic_patches(U"Hallo , Welt", U"Hallo, Welt", 3), (std::vector<Patch>{{3, 9, U"Hallo"}}));
  EXPECT_EQ(_basic_patches(U"ja gut so", U"Ja gut so.", 2),
            (std::vector<Patch>{{2, 4, U"Ja"}, {9, 11, U"so."}}));
  EXPECT_EQ(_basic_patches(U"Hallo Welt", U" Hallo Welt", 4), (std::vector<Patch>{{4, 14, U" Hallo Welt"}}));
  EXPECT_TRUE(_basic_patches(U"gleich", U"gleich", 0).empty());
}

}  // namespace
}  // namespace quorvel::ki_dictation_corrector
