#include "sessions/sitzung/angaben.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/json_text.h"

namespace quorvel::sitzung {
namespace {

TEST(Angaben, GoldenHeaderBytesOfARecordingSession) {
  AngabenStand s;
  s.mikro_pegel = {{"rms", {{"-20.5", 3}}}, {"spitze", nlohmann::ordered_json::object()}};
  s.kennung = "0123456789abcdef0123456789abcdef";
  s.zustand = "pause";
  s.quelle = "beides";
  s.spuren = {"mikro", "desktop"};
  s.begonnen = "2026-03-01T10:00:00+01:00";
  s.abtastpunkte = 96000 + 24;  // 2.0005 s, shown to three decimals
  s.stand_s = 2.05;
  s.stand_um = "2026-03-01T10:00:02+01:00";
  s.quellen_neu = {{"desktop", 1}, {"mikro", 0}};
  s.pausen = {96000};
  s.geraete = {{"mikro", "Headset Müller"}, {"desktop", ""}};
  s.marken = {0.25, 1.04};
  s.qualitaet_gewaehlt = "mittel";
  s.bild_gewaehlt = 2;
  s.bild_datei = "bild.mp4";
  s.owner_key = "konto-1";
  json_text::DumpOptions form;
  form.indent = 1;
  form.ensure_ascii = false;
  EXPECT_EQ(json_text::dump(angaben(s), form),
            "{\n \"mikro_pegel\": {\n  \"rms\": {\n   \"-20.5\": 3\n  },\n  \"spitze\": {}\n },\n \"version\": 1,\n"
            " \"kennung\": \"0123456789abcdef0123456789abcdef\",\n \"zustand\": \"pause\",\n \"quelle\": \"beides\",\n"
            " \"spuren\": [\n  \"mikro\",\n  \"desktop\"\n ],\n \"begonnen\": \"2026-03-01T10:00:00+01:00\",\n"
            " \"ton\": 2,\n \"rate\": 48000,\n \"aufnahme_rate\": 48000,\n \"kanaele\": {\n  \"mikro\": 1,\n"
            "  \"desktop\": 2\n },\n \"abtastpunkte\": 96024,\n \"dauer_s\": 2.001,\n \"stand_s\": 2.0,\n"
            " \"stand_um\": \"2026-03-01T10:00:02+01:00\",\n \"quellen_neu\": {\n  \"desktop\": 1\n },\n"
            " \"erkennung_rahmen\": 0,\n \"pausen\": [\n  96000\n ],\n \"geraete\": {\n  \"desktop\": \"\",\n"
            "  \"mikro\": \"Headset Müller\"\n },\n \"marken\": [\n  0.2,\n  1.0\n ],\n \"ziel_ordner\": \"\",\n"
            " \"qualitaet_gewaehlt\": \"\",\n \"bild_gewaehlt\": 2,\n \"bild_datei\": \"bild.mp4\",\n"
            " \"bild_fehler\": \"\",\n \"bild_hinweis\": \"\",\n \"bild_neustarts\": 0,\n"
            " \"besitzer\": \"97288ac4bbf9d8a4515e2c47c2b1bb403b5b324b40988e98cd372d0dfa852c85\"\n}");
  EXPECT_EQ(angaben(s).size(), 28u);  // the session's 27 keys and the owner hash
}

TEST(Angaben, OneTrackAndUnsetTextsStayEmptyNeverNull) {
  AngabenStand s;
  s.spuren = {"desktop"};
  s.bild_gewaehlt = nullptr;
  const auto a = angaben(s);
  EXPECT_EQ(a["kanaele"], (nlohmann::ordered_json{{"desktop", 2}}));
  EXPECT_EQ(a["bild_gewaehlt"], "");
  EXPECT_EQ(a["mikro_pegel"], nlohmann::ordered_json::object());
  for (const auto& [k, v] : a.items()) EXPECT_FALSE(v.is_null()) << k;
}

TEST(Angaben, LocalTimeCarriesItsOffset) {
  const char* alt = std::getenv("TZ");
  const std::string vorher = alt ? alt : "";
  struct Fall {
    const char* tz;
    const char* soll;
  } faelle[] = {{"UTC0", "2026-03-01T09:00:00+00:00"},
                {"CET-1", "2026-03-01T10:00:00+01:00"},
                {"IST-5:30", "2026-03-01T14:30:00+05:30"},
                {"EST5", "2026-03-01T04:00:00-05:00"}};
  for (const auto& f : faelle) {
    ::setenv("TZ", f.tz, 1);
    ::tzset();
    EXPECT_EQ(lokal_iso(1772355600), f.soll) << f.tz;
  }
  if (alt)
    ::setenv("TZ", vorher.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace quorvel::sitzung
