#include "notes/sprachnotizen/ablage_format.h"

#include "notes/sprachnotizen/ablage.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

namespace quorvel::sprachnotizen::ablage {
namespace {

using typen::Prioritaet;
using typen::Quelle;
using typen::Status;

constexpr const char* ERSATZ = "2000-01-01T00:00:00+00:00";

Notiz notiz(std::string titel, std::string text) {
  return Notiz{"a.md", std::move(titel), Prioritaet::EINS, Status::ERLEDIGT, Quelle::HANDY,
               "2026-11-12T21:30:00+01:00", std::move(text), true};
}

TEST(NotizFormat, WritesTheFixedLayout) {
  const Notiz n = notiz("Webseite Baustelle", "Text\n");
  EXPECT_EQ(als_text(n),
            "---\ntitel: Webseite Baustelle\nprioritaet: 1\nstatus: erledigt\nerstellt: 2026-11-12T21:30:00+01:00\n"
            "quelle: handy\n---\n\nText\n");
  EXPECT_EQ(inhalt_bauen(n, {"cloud_id: x", "  - eingerückt"}),
            "---\ntitel: Webseite Baustelle\nprioritaet: 1\nstatus: erledigt\nerstellt: 2026-11-12T21:30:00+01:00\n"
            "quelle: handy\ncloud_id: x\n  - eingerückt\n---\n\nText\n");
  EXPECT_TRUE(als_text(notiz("T", "")).ends_with("---\n\n"));
}

// Every title the writer quotes or leaves bare reads back as it was.
TEST(NotizFormat, TitlesRoundTrip) {
  const struct {
    std::string titel;
    bool gequotet;
  } faelle[] = {
      {"", true},
      {" vorn", true},
      {"hinten ", true},
      {"\xC2\xA0" "nbsp", true},  // Unicode white space counts
      {"\"zitat", true},
      {"'apo", true},
      {"`x", true},
      {"@x", true},
      {"#x", true},
      {"-x", true},
      {"?x", true},
      {",x", true},
      {"a: b", true},
      {"a #b", true},
      {"ende:", true},
      {"tab\there", true},
      {"a\\b", true},
      {"a\"b", false},
      {"steuer\x01zeichen", true},
      {"21:30 Uhr", false},
      {"a#b", false},
      {"Grüße 🙂", false},
      {"a!", false},
  };
  for (const auto& f : faelle) {
    const std::string text = als_text(notiz(f.titel, "x"));
    const std::string zeile = text.substr(4, text.find('\n', 4) - 4);
    EXPECT_EQ(zeile.starts_with("titel: \""), f.gequotet) << zeile;
    const Notiz zurueck = aus_text("a.md", text, ERSATZ);
    EXPECT_TRUE(zurueck.lesbar) << f.titel;
    EXPECT_EQ(zurueck.titel, f.titel);
    EXPECT_EQ(zurueck.text, "x");
  }
  // Line breaks do not survive: a blank each, two for CRLF.
  EXPECT_EQ(aus_text("a.md", als_text(notiz("a\nb\r\nc", "")), ERSATZ).titel, "a b  c");
}

TEST(NotizFormat, TextsRoundTripWithTheirOwnLines) {
  for (const std::string text : {"", "\n\nnach zwei Leerzeilen", "\r\nCRLF\r\nzeilen\r\n", "a\n---\nb\n---\n",
                                 "ohne Ende", " \nblank zuerst"}) {
    const Notiz n = aus_text("a.md", als_text(notiz("T", text)), ERSATZ);
    EXPECT_TRUE(n.lesbar);
    EXPECT_EQ(n.text, text);
  }
}

TEST(NotizFormat, ReadsWhatEditorsWrite) {
  const struct {
    std::string inhalt;
    bool lesbar;
    std::string titel;
    std::string text;
  } faelle[] = {
      {"---\r\ntitel: T\r\nprioritaet: 3\r\n---\r\n\r\nA\r\nB", true, "T", "A\r\nB"},
      {"\xEF\xBB\xBF---\ntitel: T\nprioritaet: 1\n---\n\nx", true, "T", "x"},
      {"---\ntitel: T\nprioritaet: 1\n---", true, "T", ""},
      {"---\ntitel: T\nprioritaet: 1\n---\n", true, "T", ""},
      {"---\ntitel: T\nprioritaet: 1\n---\ndirekt", true, "T", "direkt"},
      {"---\ntitel: T\nprioritaet: 1\n---\n  \nx", true, "T", "  \nx"},
      {"---\ntitel:\nprioritaet: 1\n---\n\n", true, "", ""},
      {"---\ntitel: \"\"\nprioritaet: 1\n---\n\n", true, "", ""},
      {"---\ntitel: 'it''s'\nprioritaet: 1\n---\n\n", true, "it's", ""},
      {"---\ntitel: \"a\\nb\\q\\\"\\\\\"\nprioritaet: 1\n---\n\n", true, "a\nb\\q\"\\", ""},
      {"---\ntitel: T # kein Kommentar\nprioritaet: 1\n---\n\n", true, "T # kein Kommentar", ""},
      {"", false, "a", ""},
      {"\n---\ntitel: T\nprioritaet: 1\n---\n", false, "a", "\n---\ntitel: T\nprioritaet: 1\n---\n"},
      {"--- \ntitel: T\nprioritaet: 1\n---\n", false, "a", "--- \ntitel: T\nprioritaet: 1\n---\n"},
      {"---\ntitel: T\nprioritaet: 1\n", false, "a", "---\ntitel: T\nprioritaet: 1\n"},
      {"---\rtitel: T\rprioritaet: 1\r---\r\rx", false, "a", "---\rtitel: T\rprioritaet: 1\r---\r\rx"},
      {"\xEF\xBB\xBFkein Kopf", false, "a", "\xEF\xBB\xBFkein Kopf"},
      {"---\nprioritaet: 1\n---\n", false, "a", "---\nprioritaet: 1\n---\n"},
      {"---\n  titel: T\nprioritaet: 1\n---\n", false, "a", "---\n  titel: T\nprioritaet: 1\n---\n"},
      {"---\nTitel: T\nprioritaet: 1\n---\n", false, "a", "---\nTitel: T\nprioritaet: 1\n---\n"},
  };
  for (const auto& f : faelle) {
    const Notiz n = aus_text("a.md", f.inhalt, ERSATZ);
    EXPECT_EQ(n.lesbar, f.lesbar) << f.inhalt;
    EXPECT_EQ(n.titel, f.titel) << f.inhalt;
    EXPECT_EQ(n.text, f.text) << f.inhalt;
    if (!n.lesbar) {
      EXPECT_EQ(n.prioritaet, typen::PRIORITAET_STANDARD);
      EXPECT_EQ(n.erstellt, ERSATZ);
    }
  }
}

TEST(NotizFormat, FallbackTitleDropsOnlyTheTwoEndings) {
  EXPECT_EQ(aus_text("Liste.md", "", ERSATZ).titel, "Liste");
  EXPECT_EQ(aus_text("Liste.MD", "", ERSATZ).titel, "Liste");
  EXPECT_EQ(aus_text("Liste.Md", "", ERSATZ).titel, "Liste.Md");
  EXPECT_EQ(ohne_md("Liste.MD"), "Liste.MD");
  EXPECT_EQ(ohne_md("Liste.md"), "Liste");
}

TEST(NotizFormat, PriorityValues) {
  const struct {
    std::string wert;
    std::optional<Prioritaet> stufe;
  } faelle[] = {
      {"1", Prioritaet::EINS}, {"+3", Prioritaet::DREI}, {"002", Prioritaet::ZWEI}, {"\"2\"", Prioritaet::ZWEI},
      {"0", std::nullopt},     {"4", std::nullopt},      {"255", std::nullopt},     {"256", std::nullopt},
      {"-1", std::nullopt},    {"1.0", std::nullopt},    {"1 # x", std::nullopt},   {"\" 2 \"", std::nullopt},
      {"00000000000000000000001", Prioritaet::EINS},
  };
  for (const auto& f : faelle) {
    const std::string zeile = "prioritaet: " + f.wert;
    const auto z = zerlegen("---\ntitel: T\n" + zeile + "\n---\n");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->kopf.prioritaet, f.stufe) << f.wert;
    if (!f.stufe) {
      ASSERT_EQ(z->kopf.extra.size(), 1u);
      EXPECT_EQ(z->kopf.extra[0], zeile);
    }
  }
  EXPECT_EQ(u8("255"), 255);
  EXPECT_EQ(u8("256"), std::nullopt);
  EXPECT_EQ(u8("+"), std::nullopt);
}

TEST(NotizFormat, StatusSourceAndTimeDefaults) {
  auto lies = [](const std::string& kopf) { return aus_text("a.md", "---\ntitel: T\nprioritaet: 2\n" + kopf + "---\n", ERSATZ); };
  EXPECT_EQ(lies("status: ERLEDIGT\n").status, Status::ERLEDIGT);
  EXPECT_EQ(lies("status: fertig\n").status, Status::OFFEN);
  EXPECT_EQ(lies("quelle: GeTiPpT\n").quelle, Quelle::GETIPPT);
  EXPECT_EQ(lies("quelle: fax\n").quelle, Quelle::SPRACHE);
  const Notiz ohne = lies("");
  EXPECT_EQ(ohne.status, Status::OFFEN);
  EXPECT_EQ(ohne.quelle, Quelle::SPRACHE);
  EXPECT_EQ(ohne.erstellt, ERSATZ);
  EXPECT_EQ(lies("erstellt:\n").erstellt, "");
}

// Foreign lines, repeated keys among them, come back after the known lines
// and read the same again.
TEST(NotizFormat, ForeignLinesTravel) {
  const std::string inhalt =
      "---\nautor: ich\ntitel: Erst\nohne doppelpunkt\n\n  - liste\ntitel: Zweit\nprioritaet: 9\nprioritaet: 1\n---\n\nx";
  const auto z = zerlegen(inhalt);
  ASSERT_TRUE(z);
  const std::vector<std::string> fremd{"autor: ich", "ohne doppelpunkt", "", "  - liste", "titel: Zweit",
                                       "prioritaet: 9"};
  EXPECT_EQ(z->kopf.extra, fremd);
  const Notiz n = aus_text("a.md", inhalt, ERSATZ);
  ASSERT_TRUE(n.lesbar);
  EXPECT_EQ(n.titel, "Erst");
  const std::string neu = inhalt_bauen(n, z->kopf.extra);
  EXPECT_NE(neu.find("quelle: sprache\nautor: ich\nohne doppelpunkt\n\n  - liste\ntitel: Zweit\nprioritaet: 9\n---"),
            std::string::npos);
  const Notiz wieder = aus_text("a.md", neu, ERSATZ);
  EXPECT_EQ(wieder.titel, "Erst");
  EXPECT_EQ(wieder.prioritaet, Prioritaet::EINS);
  EXPECT_EQ(zerlegen(neu)->kopf.extra, fremd);
}

TEST(NotizFormat, TimeStamps) {
  {
    testing::ScopedEnv zone("TZ", "CET-1");
    ::tzset();
    EXPECT_EQ(iso_aus_unix(0), "1970-01-01T01:00:00+01:00");
    EXPECT_EQ(iso_aus_unix(1794515400), "2026-11-12T21:30:00+01:00");
    // Beyond the calendar: the epoch.
    EXPECT_EQ(iso_aus_unix(std::numeric_limits<long long>::max()), "1970-01-01T01:00:00+01:00");
    EXPECT_EQ(datei_zeit("/nicht/da/x.md"), "1970-01-01T01:00:00+01:00");
  }
  testing::UtcZone utc;
  EXPECT_EQ(iso_aus_unix(0), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(iso_aus_unix(-86400), "1969-12-31T00:00:00+00:00");
}

TEST(NotizFormat, NewNotesHaveNoFileYet) {
  const Notiz n = neu("Titel", Prioritaet::DREI, Quelle::GETIPPT, "Text");
  EXPECT_EQ(n.id, "");
  EXPECT_EQ(n.status, Status::OFFEN);
  EXPECT_TRUE(n.lesbar);
  EXPECT_EQ(n.erstellt.size(), 25u);
  EXPECT_EQ(aus_text("x.md", als_text(n), ERSATZ).erstellt, n.erstellt);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::ablage
