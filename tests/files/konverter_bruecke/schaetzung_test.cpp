#include <gtest/gtest.h>

#include "files/konverter_bruecke/schaetzung.h"

namespace quorvel::konverter_bruecke::schaetzung {
namespace {

using konverter::erkennung::Typ;

Erkannt datei(Typ typ, std::uint64_t groesse, std::optional<double> dauer) {
  Erkannt e("x", typ, "x", "x");
  e.groesse = groesse;
  e.dauer = dauer;
  return e;
}

Ziel ziel(const std::string& id, bool qualitaet = true, bool zielgroesse = true) {
  Ziel z;
  z.id = id;
  z.qualitaet_moeglich = qualitaet;
  z.zielgroesse_moeglich = zielgroesse;
  return z;
}

Schaetzung sch(std::int64_t bytes) {
  Schaetzung s;
  s.bytes = bytes;
  return s;
}

std::string n_von(const T& t) {
  for (const auto& [k, w] : t.p()) {
    if (k == "n") return nutzersatz::als_text(w);
  }
  return {};
}

TEST(DauerAusSekunden, MinutenUndStundenRundenZurGeraden) {
  struct Fall {
    double sek;
    const char* key;
    const char* n;
  };
  for (const Fall& f : {Fall{59.9, "konv.dauer.unter", ""}, Fall{60, "konv.dauer.min1", ""}, Fall{89, "konv.dauer.min1", ""},
                        Fall{90, "konv.dauer.min", "2"}, Fall{150, "konv.dauer.min", "2"}, Fall{3569, "konv.dauer.min", "59"},
                        Fall{3570, "konv.dauer.std1", ""}, Fall{5400, "konv.dauer.std", "2"},
                        Fall{9000, "konv.dauer.std", "2"}}) {
    const T t = dauer_aus_sekunden(f.sek);
    EXPECT_EQ(t.k(), f.key) << f.sek;
    EXPECT_EQ(n_von(t), f.n) << f.sek;
  }
  EXPECT_EQ(dauer_aus_sekunden(150).text(), "etwa 2 Minuten");
}

TEST(DauerText, FaustregelJeZielUndArt) {
  struct Fall {
    Typ typ;
    std::optional<double> dauer;
    const char* ziel;
    bool nur_ton;
    Qualitaet stufe;
    const char* n;  // "" for under a minute
  };
  for (const Fall& f : {Fall{Typ::VIDEO, 600, "mp4", false, Qualitaet::AUSGEWOGEN, "6"},
                        Fall{Typ::VIDEO, 600, "mp4", false, Qualitaet::BESTE, "8"},
                        Fall{Typ::VIDEO, 600, "av1", false, Qualitaet::AUSGEWOGEN, "30"},
                        Fall{Typ::VIDEO, 600, "gif", false, Qualitaet::AUSGEWOGEN, "3"},
                        Fall{Typ::VIDEO, 600, "mp3", true, Qualitaet::AUSGEWOGEN, ""},
                        Fall{Typ::AUDIO, 3600, "mp3", false, Qualitaet::AUSGEWOGEN, "2"},
                        Fall{Typ::BILD, std::nullopt, "jpg", false, Qualitaet::AUSGEWOGEN, ""},
                        Fall{Typ::VIDEO, std::nullopt, "mp4", false, Qualitaet::AUSGEWOGEN, ""}}) {
    Ziel z = ziel(f.ziel);
    z.nur_ton = f.nur_ton;
    const T t = dauer_text(datei(f.typ, 1, f.dauer), z, f.stufe);
    EXPECT_EQ(n_von(t), f.n) << f.ziel;
    if (*f.n == 0) {
      EXPECT_EQ(t.k(), "konv.dauer.unter") << f.ziel;
    }
  }
}

TEST(Ersparnis, RundetHalbeZurGeradenUndTeiltNieDurchNull) {
  const auto e = datei(Typ::VIDEO, 1000000, 10);
  EXPECT_EQ(ersparnis(e, sch(400000)), 60);
  EXPECT_EQ(ersparnis(e, sch(875000)), 12);
  EXPECT_EQ(ersparnis(e, sch(625000)), 38);
  EXPECT_EQ(ersparnis(e, sch(1200000)), -20);
  EXPECT_EQ(ersparnis(datei(Typ::VIDEO, 0, 10), sch(5)), 0);
}

TEST(QualitaetsSatz, ErsteZeileGewinnt) {
  struct Fall {
    const char* stufe;
    int prozent;
    const char* ziel;
    const char* key;  // "" for none
  };
  for (const Fall& f : {Fall{"ausgewogen", 4, "klein", "konv.qs.schonKlein"}, Fall{"beste", -4, "klein", "konv.qs.schonKlein"},
                        Fall{"klein", 5, "klein", "konv.qs.kleinKaum"}, Fall{"ausgewogen", 25, "mp4", "konv.qs.ausgewogen"},
                        Fall{"ausgewogen", 24, "mp4", "konv.qs.ausgewogenGleich"},
                        Fall{"ausgewogen", -4, "mp4", "konv.qs.ausgewogenGleich"},
                        Fall{"ausgewogen", -5, "mp4", "konv.qs.ausgewogenGroesser"}, Fall{"beste", -80, "mp4", "konv.qs.beste"},
                        Fall{"klein", 30, "mp4", "konv.qs.klein"}, Fall{"klein", -5, "mp4", "konv.qs.kleinGroesser"},
                        Fall{"mittel", 30, "mp4", ""}}) {
    const auto s = qualitaets_satz(f.stufe, f.prozent, f.ziel);
    EXPECT_EQ(s ? s->k() : std::string(), f.key) << f.stufe << " " << f.prozent << " " << f.ziel;
  }
}

TEST(Optionen, StufeUndZielgroesse) {
  EXPECT_EQ(optionen("", 0), Optionen{});
  EXPECT_EQ(optionen("mittel", -3), Optionen{});
  const auto o = optionen("beste", 12.5);
  EXPECT_EQ(o.qualitaet, Qualitaet::BESTE);
  EXPECT_EQ(o.zielgroesse_mb, 12.5);
  EXPECT_FALSE(optionen("klein", std::nan("")).zielgroesse_mb);
}

std::vector<std::string> keys(const std::vector<T>& ts) {
  std::vector<std::string> out;
  for (const auto& t : ts) out.push_back(t.k());
  return out;
}

TEST(Worte, WarnungenNurWoSieStimmen) {
  using V = std::vector<std::string>;
  const auto video = datei(Typ::VIDEO, 5000000, 200);
  const auto ton = datei(Typ::AUDIO, 5000000, 200);
  // The quick answer never claims a growing file.
  auto w = worte(video, ziel("mp4"), optionen("ausgewogen", 0), sch(6000000), false);
  EXPECT_TRUE(w.warnungen.empty());
  EXPECT_FALSE(w.qualitaet);
  EXPECT_FALSE(w.vorab);
  w = worte(video, ziel("mp4"), optionen("ausgewogen", 0), sch(5200000), true);  // -4 %
  EXPECT_EQ(keys(w.warnungen), V{"konv.m.wirdGroesser"});
  EXPECT_EQ(w.qualitaet->k(), "konv.qs.ausgewogenGleich");
  EXPECT_FALSE(w.vorab);
  w = worte(video, ziel("klein"), optionen("ausgewogen", 0), sch(5250000), true);  // -5 %
  EXPECT_EQ(w.vorab->k(), "konv.m.kleinGroesserVorab");
  w = worte(video, ziel("mp4"), optionen("ausgewogen", 0), sch(5250000), true);
  EXPECT_EQ(w.vorab->k(), "konv.m.wirdGroesser");
  // With a size goal there is neither quality sentence nor advance note.
  w = worte(video, ziel("mp4"), optionen("ausgewogen", 2), sch(5250000), true);
  EXPECT_FALSE(w.qualitaet);
  EXPECT_FALSE(w.vorab);
  EXPECT_EQ(keys(worte(video, ziel("mp4"), optionen("", 0.04), sch(1), false).warnungen), V{"konv.m.zielSehrKlein"});
  EXPECT_EQ(keys(worte(video, ziel("mp4"), optionen("", 1), sch(1), false).warnungen), V{"konv.m.zielSehrKlein"});
  EXPECT_TRUE(worte(ton, ziel("mp3"), optionen("", 1), sch(1), false).warnungen.empty());
  EXPECT_EQ(keys(worte(video, ziel("mp4"), optionen("", 20), sch(1), false).warnungen), V{"konv.m.zielGroesser"});
  EXPECT_EQ(keys(worte(video, ziel("wav", false, false), optionen("", 0.01), sch(9000000), true).warnungen),
            V{"konv.m.keineZielgroesse"});
  Ziel weg = ziel("mp4");
  weg.verfuegbar = false;
  weg.hinweis = T("konv.h.x", "Nur Bild.");
  EXPECT_EQ(keys(worte(video, weg, optionen("", 0), sch(1), false).warnungen), V{"konv.h.x"});
}

TEST(GroesseWert, TeilNachDemErstenLeerzeichen) {
  EXPECT_EQ(groesse_wert("ca. 12,3 MB"), "12,3 MB");
  EXPECT_EQ(groesse_wert("12MB"), "12MB");
}

}  // namespace
}  // namespace quorvel::konverter_bruecke::schaetzung
