#include "phone/bruecke/zeilen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quorvel::handy::bruecke {
namespace {

using Json = nlohmann::ordered_json;

// The rows are local time: every test here sets its own zone.
class Berlin {
 public:
  Berlin() {
    if (const char* tz = std::getenv("TZ")) alt_ = tz;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }
  ~Berlin() {
    if (alt_) {
      ::setenv("TZ", alt_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> alt_;
};

// Seconds since 1970 of a Berlin wall-clock time.
double berlin(int j, int mo, int t, int h, int mi) {
  std::tm tm{};
  tm.tm_year = j - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = t;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_isdst = -1;
  return static_cast<double>(std::mktime(&tm));
}

TEST(DauerText, RoundsHalfToEvenAndShowsMinutesWithoutBound) {
  const std::pair<Json, const char*> faelle[] = {
      {Json(), ""},        {"abc", ""},         {-5000, "0:00"},   {0, "0:00"},        {1499, "0:01"},
      {1500, "0:02"},      {2500, "0:02"},      {3500, "0:04"},    {59500, "1:00"},    {65000, "1:05"},
      {4'500'000, "75:00"}, {"65000", "1:05"},  {" 1500 ", "0:02"}, {"1e400", ""},      {true, "0:00"},
  };
  for (const auto& [ms, text] : faelle) EXPECT_EQ(dauer_text(ms), text) << ms.dump();
}

TEST(SystemText, KnownSystemsReadableOthersCut) {
  const std::pair<Json, const char*> faelle[] = {
      {" AnDrOiD ", "Android"},  {"ios", "iOS"},  {"web", "Browser"}, {"browser", "Browser"}, {Json(), ""},
      {"", ""},                  {false, ""},     {"   ", ""},
      {"KaiOS-Sonderausgabe-2026", "KaiOS-Sonderausgabe-"},
      // Twenty characters, not twenty bytes.
      {"Ääääääääääääääääääääää", "Ääääääääääääääääääää"},
  };
  for (const auto& [s, text] : faelle) EXPECT_EQ(system_text(s), text) << s.dump();
}

TEST(GeraetAnzeige, AddsTheDisplayTextAndKeepsTheRecord) {
  const Json g{{"geraet_id", "g1"}, {"name", "iPhone"}, {"system", "ios"}, {"gekoppelt", 12}};
  const Json a = geraet_anzeige(g);
  EXPECT_EQ(a["anzeige"], "Quorvel Notizen \u00b7 iOS");
  EXPECT_EQ(a["systemText"], "iOS");
  EXPECT_EQ(a["name"], "iPhone");
  EXPECT_EQ(a["gekoppelt"], 12);
  EXPECT_FALSE(g.contains("anzeige")) << "the service record stays as it was";
  const Json ohne = geraet_anzeige(Json{{"geraet_id", "g2"}, {"system", ""}});
  EXPECT_EQ(ohne["anzeige"], "Quorvel Notizen");
  EXPECT_EQ(ohne["name"], "");
}

TEST(NotizZeile, FieldsInOrderAndStatusFolded) {
  Berlin tz;
  const double jetzt = berlin(2026, 6, 10, 15, 0);
  const Json e{{"notiz_id", "n1"}, {"text", "Hallo"}, {"erstellt", berlin(2026, 6, 10, 9, 5) * 1000},
               {"angekommen", 0},  {"status", "wartet_auf_abschrift"}, {"dauer_ms", 65000},
               {"geraet_name", "Telegram"}, {"quelle", "telegram"}};
  const Json z = zeile(e, 0.0, jetzt);
  std::vector<std::string> felder;
  for (const auto& [k, v] : z.items()) felder.push_back(k);
  EXPECT_EQ(felder, (std::vector<std::string>{"id", "text", "ts", "zeit", "tagKey", "tagTage", "dauer", "status",
                                              "fehler", "geraet", "quelle", "an", "neu"}));
  EXPECT_EQ(z["ts"], berlin(2026, 6, 10, 9, 5)) << "milliseconds read as seconds";
  EXPECT_EQ(z["zeit"], "09:05");
  EXPECT_EQ(z["tagKey"], "2026-06-10");
  EXPECT_EQ(z["tagTage"], 0);
  EXPECT_EQ(z["dauer"], "1:05");
  EXPECT_EQ(z["status"], "wartet");
  EXPECT_EQ(z["quelle"], "telegram");
  EXPECT_EQ(z["an"], z["ts"]) << "no arrival time: the creation time";
  EXPECT_EQ(z["neu"], true);

  const std::pair<Json, const char*> stati[] = {{"fertig", "fertig"}, {"fehler", "fehler"}, {"irgendwas", "wartet"},
                                                {Json(), "wartet"}};
  for (const auto& [st, erwartet] : stati) {
    Json f{{"notiz_id", "x"}, {"fehler_grund", "Keine Sprache erkannt"}};
    if (!st.is_null()) f["status"] = st;
    EXPECT_EQ(zeile(f, 0, jetzt)["status"], erwartet) << st.dump();
  }
  EXPECT_EQ(zeile(Json{{"fehler_grund", "Keine Sprache erkannt"}}, 0, jetzt)["fehler"], "Keine Sprache erkannt");
  EXPECT_EQ(zeile(Json{{"angekommen", 5'000'000'000'000.0}}, 5e9, jetzt)["neu"], false) << "seen exactly then";
}

TEST(NotizZeile, CalendarDaysAcrossMidnightAndDaylightSaving) {
  Berlin tz;
  struct Fall {
    const char* name;
    double erstellt;
    double jetzt;
    long long tage;
  };
  const Fall faelle[] = {
      {"yesterday 23:59 at 00:01", berlin(2026, 6, 9, 23, 59), berlin(2026, 6, 10, 0, 1), 1},
      {"same day as the spring change", berlin(2026, 3, 29, 0, 30), berlin(2026, 3, 29, 23, 30), 0},
      {"across the spring change", berlin(2026, 3, 28, 23, 0), berlin(2026, 3, 29, 0, 30), 1},
      {"across the autumn change", berlin(2026, 10, 24, 12, 0), berlin(2026, 10, 26, 1, 0), 2},
      {"tomorrow", berlin(2026, 6, 11, 8, 0), berlin(2026, 6, 10, 20, 0), -1},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(zeile(Json{{"erstellt", f.erstellt}}, 0, f.jetzt)["tagTage"], f.tage) << f.name;
    EXPECT_EQ(zeile(Json{{"erstellt", f.erstellt * 1000}}, 0, f.jetzt)["tagTage"], f.tage)
        << f.name << " in milliseconds";
  }
  const Json ohne = zeile(Json::object(), 0, berlin(2026, 6, 10, 12, 0));
  EXPECT_EQ(ohne["zeit"], "01:00") << "1 January 1970 00:00 UTC in Berlin";
  EXPECT_EQ(ohne["tagKey"], "1970-01-01");
  EXPECT_GT(ohne["tagTage"].get<long long>(), 20000);
}

}  // namespace
}  // namespace quorvel::handy::bruecke
