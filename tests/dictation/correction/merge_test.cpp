#include "dictation/correction/ki_dictation_corrector/merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_text.h"

namespace quorvel::ki_dictation_corrector {
namespace {

using ojson = nlohmann::ordered_json;

ojson parsed(const std::string& text) { return json_text::parse(text, {.strict = true}); }

ojson reply(const std::string& edits = "") { return parsed("{\"complete\": true, \"edits\": [" + edits + "]}"); }

std::string added(const std::string& id, const std::string& source, const std::string& replacement) {
  return "{\"segment_id\": \"" + id + "\", \"source\": \"" + source + "\", \"replacement\": \"" + replacement + "\"}";
}

const MergeOptions BASIC{.basic_only = true, .punctuation_rules = true, .memo = nullptr};

TEST(RuleMerge, MalformedRepliesComeBackUntouched) {
  for (const std::string text : {R"({"complete": true, "edits": [], "confidence": 1})",
                                 R"({"complete": 1, "edits": []})", R"({"complete": "true", "edits": []})",
                                 R"({"complete": true, "edits": {}})", R"({"complete": false, "edits": []})", "[]"}) {
    const ojson payload = parsed(text);
    EXPECT_EQ(_with_rule_edits(U"Ich öffne das Dokumment.", payload, {}, "de", BASIC), payload) << text;
  }
}

struct MergeCase {
  const char* why;
  std::u32string original;
  ojson payload;
  ojson expected;
  MergeOptions options = {};
  std::string language = "de";
};

TEST(RuleMerge, Table) {
  const std::string provider = added("s0", "glaube das", "glaube, das");
  const std::vector<MergeCase> cases = {
      {"spelling, bare span", U"Ich öffne das Dokumment.", reply(),
       reply(added("s0", "Dokumment", "Dokument"))},
      {"spelling, anchored", U"Ich öffne das Dokumment.", reply(), reply(added("s0", "Dokumment", "Dokument")), BASIC},
      {"repeated word anchored by its neighbours", U"wir Machen das und sie Machen es", reply(),
       reply(added("s0", "wir Machen", "wir machen") + ", " + added("s0", "Machen es", "machen es")), BASIC},
      {"other language", U"Ich öffne das Dokumment.", reply(), reply(), {}, "en"},
      {"provider edit wins", U"Ich öffne das Dokumment.", reply(added("s0", "das Dokumment", "das Dokument.")),
       reply(added("s0", "das Dokumment", "das Dokument."))},
      {"touching edit does not block", U"Ich öffne das Dokumment", reply(added("s0", "öffne das ", "öffne das ")),
       reply(added("s0", "öffne das ", "öffne das ") + ", " + added("s0", "Dokumment", "Dokument"))},
      {"placeholder blocks outside the basic mode", U"Ich öffne das Dokumment.",
       reply(added("s0", "Dokumment", "Dokumment")), reply(added("s0", "Dokumment", "Dokumment"))},
      {"placeholder does not block in the basic mode", U"Ich öffne das Dokumment.",
       reply(added("s0", "Dokumment", "Dokumment")),
       reply(added("s0", "Dokumment", "Dokumment") + ", " + added("s0", "Dokumment", "Dokument")), BASIC},
      {"no punctuation rules", U"Das ist gut", reply(), reply(), {.basic_only = true, .punctuation_rules = false,
                                                                   .memo = nullptr}},
      {"punctuation rules", U"Das ist gut", reply(), reply(added("s0", "gut", "gut.")), BASIC},
      {"inside a quotation over two segments", U"Er sagt „Gut. Ich öffne das Dokumment.“ Ja", reply(), reply()},
      {"second segment", U"Ja. Ich öffne das Dokumment.", reply(), reply(added("s1", "Dokumment", "Dokument"))},
      {"rule order: spelling, agreement, case", U"wir Machen das, ich habe ein Fehler, das Dokumment",
       reply(), reply(added("s0", "Dokumment", "Dokument") + ", " + added("s0", "ein", "einen") + ", " +
                      added("s0", "Machen", "machen")),
       BASIC},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_with_rule_edits(c.original, c.payload, {}, c.language, c.options).dump(), c.expected.dump()) << c.why;
  }
}

TEST(RuleMerge, EditLimitInTheBasicMode) {
  const auto edits_after_merge = [](int provider_edits) {
    std::string many;
    for (int i = 0; i < provider_edits; ++i) many += (i ? ", " : "") + added("s0", "x", "x");
    return _with_rule_edits(U"Das Dokumment ist gut", reply(many), {}, "de", BASIC)["edits"].size();
  };
  EXPECT_EQ(edits_after_merge(128), 128u);
  EXPECT_EQ(edits_after_merge(127), 128u);
  EXPECT_EQ(edits_after_merge(0), 2u);
}

}  // namespace
}  // namespace quorvel::ki_dictation_corrector
