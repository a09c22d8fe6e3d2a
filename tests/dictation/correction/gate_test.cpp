#include "dictation/correction/ki_dictation_corrector/gate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text/utf.h"

namespace quorvel::ki_dictation_corrector {
namespace {

struct GateCase {
  const char* why;
  std::u32string segment;
  std::u32string source;  // its first occurrence in the segment is edited
  std::u32string replacement;
  bool safe;
  ConfirmedSpellings spellings = {};
  bool basic_only = true;
  std::string language = "de";
};

// Every step of the gate, in its order, with the whole dictation as the
// rule context as the callers pass it.
TEST(AutomaticEditGate, Steps) {
  const std::vector<GateCase> cases = {
      {"digit before", U"Es kostet 3,5 Euro", U",", U".", false},
      {"digit after", U"Es kostet 3 Euro", U"kostet ", U"kostet, ", false},
      {"comma added", U"Ich glaube das stimmt", U"glaube das", U"glaube, das", true},
      {"comma removed", U"Ich glaube, das stimmt", U"glaube, das", U"glaube das", false},
      {"question mark added", U"Also kommst du", U"kommst du", U"kommst du?", false},
      {"period added", U"Das stimmt", U"stimmt", U"stimmt.", true},
      {"technical text", U"Öffne config.yaml jetzt", U"jetzt", U"jetzt.", false},
      {"hyphen", U"Die Datei ist da", U"Datei", U"Datei-Name", false},
      {"straight apostrophe", U"Wie gehts dir", U"gehts", U"geht's", false},
      {"typographic apostrophe", U"Wie gehts dir", U"gehts", U"geht’s", false},
      {"quotation mark", U"Er sagt ja", U"ja", U"„ja“", false},
      {"line break", U"Das ist gut", U"ist ", U"ist\n", false},
      {"condition", U"wenn du willst komme ich, sonst nicht.", U"willst", U"willst,", false},
      {"negation", U"Das ist nich gut", U"nich", U"nicht", false},
      {"word changed without rule", U"Das ist gut", U"gut", U"schön", false},
      {"spelling rule", U"Ich öffne das Dokumment.", U"Dokumment", U"Dokument", true},
      {"spelling rule, blocked", U"Die Datei heißt das Dokumment.", U"Dokumment", U"Dokument", false},
      {"case rule", U"wir Machen das", U"Machen", U"machen", true},
      {"case rule needs the basic mode", U"wir Machen das", U"Machen", U"machen", false, {}, false},
      {"agreement rule", U"ich habe ein Fehler.", U"ein", U"einen", true},
      {"agreement rule, other language", U"ich habe ein Fehler.", U"ein", U"einen", false, {}, true, "en"},
      {"confirmed spelling", U"Die Strasse ist lang", U"Strasse", U"Straße", true, {{U"Strasse", U"Straße"}}},
      {"written form touched", U"Die Webseite ist neu", U"Webseite ist", U"Webseite, ist", false,
       {{U"web seite", U"Webseite"}}},
      {"inside a longer word", U"Der Webseitenbau ist neu", U"ist", U"ist,", true, {{U"web seite", U"Webseite"}}},
      {"unchanged plain edit", U"Das ist gut", U"ist", U"ist", true},
      {"emphasis comma", U"Das ist sehr sehr gut", U"sehr sehr", U"sehr, sehr", false, {}, true, "de-DE"},
      {"emphasis comma, other language", U"Das ist sehr sehr gut", U"sehr sehr", U"sehr, sehr", true, {}, true, "en"},
      {"emphasis comma, approved phrase", U"Das ist sehr sehr gut", U"sehr sehr", U"sehr, sehr", true,
       {{U"sehr sehr gut", U"sehr, sehr gut"}}, true, "de-DE"},
      {"inside a quotation", U"Er sagte „ja gut“ heute", U"ja gut", U"ja, gut", false},
      {"exclamation moved", U"Ja! Gut", U"Ja! Gut", U"Ja Gut!", false},
  };
  for (const auto& c : cases) {
    const std::size_t start = c.segment.find(c.source);
    ASSERT_NE(start, std::u32string::npos) << c.why;
    const std::u32string context = U"Vorher. " + c.segment;
    EXPECT_EQ(_safe_edit(c.segment, start, c.source, c.replacement, c.spellings,
                         {.language = c.language,
                          .rule_context = context,
                          .rule_start = start + 8,
                          .basic_only = c.basic_only,
                          .memo = nullptr}),
              c.safe)
        << c.why;
  }
}

TEST(AutomaticEditGate, RuleContextMustProveThePosition) {
  const std::u32string segment = U"Das stimmt";
  const std::u32string context = U"Ja. Das stimmt";
  const auto safe = [&](std::optional<std::u32string_view> rule_context, std::optional<std::size_t> rule_start,
                        std::size_t start = 4, std::u32string_view source = U"stimmt") {
    return _safe_edit(segment, start, source, U"stimmt.", {},
                      {.language = "de", .rule_context = rule_context, .rule_start = rule_start, .basic_only = true,
                       .memo = nullptr});
  };
  EXPECT_TRUE(safe(context, 8));
  EXPECT_TRUE(safe(std::nullopt, std::nullopt));
  EXPECT_FALSE(safe(context, std::nullopt));
  EXPECT_FALSE(safe(std::nullopt, 8));
  EXPECT_FALSE(safe(context, 3));
  EXPECT_FALSE(safe(context, 9));
  EXPECT_FALSE(safe(U"Ja. Was stimmt", 8, 4, U"stimmt"));
  EXPECT_FALSE(safe(context, 8, 4, U"stimme"));
  EXPECT_FALSE(safe(context, 100, 4, U"stimmt"));
}

TEST(AutomaticEditGate, OneMemoServesManyEdits) {
  ki_correction_rules::RuleMemo memo;
  const std::u32string segment = U"wir Machen das und ich habe ein Fehler.";
  const SafeEditOptions options{.language = "de", .rule_context = std::nullopt, .rule_start = std::nullopt,
                                .basic_only = true, .memo = &memo};
  EXPECT_TRUE(_safe_edit(segment, 4, U"Machen", U"machen", {}, options));
  EXPECT_TRUE(_safe_edit(segment, 28, U"ein", U"einen", {}, options));
  EXPECT_FALSE(_safe_edit(segment, 28, U"ein", U"eine", {}, options));
}

}  // namespace
}  // namespace quorvel::ki_dictation_corrector
