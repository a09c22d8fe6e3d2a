#include "files/konverter/tabellen/tabellen.h"

#include <gtest/gtest.h>

namespace quorvel::konverter::tabellen {
namespace {

TEST(TabellenFormate, CodesAreClassifiedByTheirFirstSection) {
  struct Fall {
    std::int64_t id;
    const char* code;
    Art art;
  };
  const std::vector<Fall> faelle = {
      {14, "0.00", {"datum", 0}},        {21, "", {"zeit", 2}},           {46, "", {"zeit", 0}},
      {22, "", {"datumzeit", 0}},        {10, "", {"prozent", 2}},        {4, "", {"zahl", 2}},
      {0, "", {"general", 0}},           {11, "", {"general", 0}},        {164, "0.00", {"zahl", 2}},
      {164, "#,##0", {"zahl", 0}},       {164, "#,##0.00_);(#,##0.00)", {"zahl", 2}},
      {164, "#,##0.##", {"zahl", 2}},    {164, "0.0%", {"prozent", 1}},   {164, "dd.mm.yyyy", {"datum", 0}},
      {164, "mmm yy", {"datum", 0}},     {164, "hh:mm", {"zeit", 0}},     {164, "[h]:mm:ss", {"zeit", 1}},
      {164, "[h]:mm", {"datum", 0}},     {164, "dd.mm.yyyy hh:mm", {"datumzeit", 0}},
      {164, "@", {"general", 0}},        {164, "0.00E+00", {"general", 0}}, {164, "# ?/?", {"general", 0}},
      {164, "#,##0.00 [$\xE2\x82\xAC-407]", {"general", 0}}, {164, "00000", {"zahl", 0}},
      {164, "0.00;[Red]-0.00", {"zahl", 2}}, {164, "[Blue]0.0", {"zahl", 1}}, {164, "\"a;b\"0", {"general", 0}},
  };
  for (const auto& f : faelle) EXPECT_EQ(_format_art(f.id, f.code), f.art) << f.id << " " << f.code;
}

TEST(TabellenFormate, ValuesShowAsTheSpreadsheetShowsThem) {
  struct Fall {
    const char* text;
    Art art;
    bool j1904;
    const char* zeigt;
  };
  const std::vector<Fall> faelle = {
      {"46346", {"datum", 0}, false, "20.11.2026"},
      {"46346.25", {"datum", 0}, false, "20.11.2026"},
      {"46346.5", {"datumzeit", 0}, false, "20.11.2026 12:00"},
      {"46346.5", {"datumzeit", 1}, false, "20.11.2026 12:00:00"},
      {"0.75", {"zeit", 0}, false, "18:00"},
      {"1.5", {"zeit", 0}, false, "12:00"},
      {"0.999999999", {"zeit", 0}, false, "00:00"},
      {"0.7500115740740741", {"zeit", 2}, false, "18:00:01"},
      {"1", {"datum", 0}, false, "01.01.1900"},
      {"59", {"datum", 0}, false, "28.02.1900"},
      {"60", {"datum", 0}, false, "28.02.1900"},
      {"61", {"datum", 0}, false, "01.03.1900"},
      {"0", {"datum", 0}, false, "31.12.1899"},
      {"-1", {"datum", 0}, false, "30.12.1899"},
      {"0", {"datum", 0}, true, "01.01.1904"},
      {"1", {"datum", 0}, true, "02.01.1904"},
      {"2958465", {"datum", 0}, false, "31.12.9999"},
      {"2958466", {"datum", 0}, false, "2958466"},
      {"1e300", {"datum", 0}, false, "1e300"},
      {"abc", {"zahl", 2}, false, "abc"},
      {"0.25", {"prozent", 0}, false, "25%"},
      {"0.125", {"prozent", 0}, false, "13%"},
      {"0.1234", {"prozent", 2}, false, "12.34%"},
      {"2.675", {"zahl", 2}, false, "2.68"},
      {"1.5", {"zahl", 2}, false, "1.50"},
      {"1234.5", {"zahl", 0}, false, "1235"},
      {"-2.5", {"zahl", 0}, false, "-3"},
      {"-0.001", {"zahl", 2}, false, "-0.00"},
      {"0", {"zahl", 7}, false, "0E-7"},
      {"0", {"zahl", 6}, false, "0.000000"},
      {"0.0000005", {"zahl", 7}, false, "5E-7"},
      {"0.000001", {"zahl", 7}, false, "0.0000010"},
      {"1234", {"zahl", 0}, false, "1234"},
      {"1234567.5", {"zahl", 2}, false, "1234567.50"},
      {"0.1", {"general", 0}, false, "0.1"},
      {"0.30000000000000004", {"general", 0}, false, "0.3"},
      {"123456789.12345678", {"general", 0}, false, "123456789.123457"},
      {"12345678901234567890", {"general", 0}, false, "12345678901234567890"},
      {"-12345678901234567", {"general", 0}, false, "-12345678901234567"},
      {"1E-3", {"general", 0}, false, "1E-3"},
      {"1234567890.12345", {"general", 0}, false, "1234567890.12345"},
      {"1234567890.123456", {"general", 0}, false, "1234567890.12346"},
  };
  for (const auto& f : faelle) EXPECT_EQ(_zeige(f.text, f.art, f.j1904), f.zeigt) << f.text << " " << f.art.kind;
}

TEST(TabellenFormate, NumbersBeyondTheDecimalArithmeticEndTheRead) {
  for (const char* t : {"1e400", "12345678901234567890123456789", "inf", "nan"}) {
    EXPECT_THROW(_zeige(t, {"zahl", 2}, false), DezimalFehler) << t;
  }
  EXPECT_EQ(_dezimal("1234567890123456789012345.6", 2), "1234567890123456789012345.60");
}

}  // namespace
}  // namespace quorvel::konverter::tabellen
