#include <gtest/gtest.h>

#include <cmath>

#include "sessions/sitzung_ki/pruefer.h"
#include "sessions/sitzung_ki/sitzung_ki.h"
#include "skript_ki.h"

namespace quorvel::sitzung_ki {
namespace {

using testing::SkriptKi;
using Meldungen = std::vector<std::pair<int, int>>;

// `n` paragraphs of one speaker, 100 s apart, each line costing `kosten`.
Json absaetze(int n, std::string spur = "mikro", std::size_t kosten = 100) {
  Json s = Json::array();
  for (int i = 0; i < n; ++i)
    s.push_back({{"spur", spur}, {"start_s", i * 100}, {"ende_s", i * 100 + 5}, {"text", std::string(kosten - 12, static_cast<char>('a' + i % 26))}});
  return s;
}

const std::string FINAL =
    R"({"title": "T", "gist": "G", "points": [{"text": "a", "start": "00:00:10"}, "b", "c"], "kind": "lecture"})";
const std::string TEIL = R"({"chapter_title": "K", "summary": "S", "points": []})";

std::string grund_von(const std::function<void()>& f) {
  try {
    f();
  } catch (const KiUnbrauchbar& u) {
    return u.grund;
  }
  return "ok";
}

TEST(SitzungKiZusammenfassung, KurzEinAuftrag) {
  SkriptKi ki({FINAL});
  Meldungen m;
  const auto z = fasse_zusammen(absaetze(3), std::nullopt, "de", ki.frage(),
                                {.fortschritt = [&](int e, int g) { m.emplace_back(e, g); }});
  EXPECT_EQ(m, (Meldungen{{0, 1}, {1, 1}}));
  EXPECT_EQ(ki.auftraege.size(), 1u);
  EXPECT_EQ(z.titel, "T");
  EXPECT_EQ(z.art, "vorlesung");
  EXPECT_TRUE(z.kapitel.empty());
  EXPECT_EQ(z.als_dict().dump(),
            R"({"titel":"T","worum":"G","punkte":[{"text":"a","start_s":10.0},{"text":"b","start_s":null},)"
            R"({"text":"c","start_s":null}],"kapitel":[],"art":"vorlesung"})");
}

TEST(SitzungKiZusammenfassung, KaputtesUtf8DerAntwortWirdErsetzt) {
  SkriptKi ki({std::string("{\"title\": \"T\xFF\", \"gist\": \"G\xC3\", \"points\": [\"a\"], \"kind\": \"talk\"}")});
  const auto z = fasse_zusammen(absaetze(1), std::nullopt, "de", ki.frage());
  EXPECT_EQ(z.titel, "T\uFFFD");
  EXPECT_EQ(z.worum, "G\uFFFD");
  // Stored as it is shown: the summary file's writer must not refuse it.
  EXPECT_NO_THROW(z.als_dict().dump());
}

TEST(SitzungKiZusammenfassung, DreiStueckeKapitelAusDenStuecken) {
  SkriptKi ki;
  ki.antwort_aus = [](const std::string& p) { return p.find("This is part") != std::string::npos ? TEIL : FINAL; };
  Meldungen m;
  // 9 paragraphs of cost 100 at 300: three pieces of three.
  const auto z = fasse_zusammen(absaetze(9), std::nullopt, "de", ki.frage(),
                                {.stueck_zeichen = 300, .fortschritt = [&](int e, int g) { m.emplace_back(e, g); }});
  EXPECT_EQ(m, (Meldungen{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  ASSERT_EQ(ki.auftraege.size(), 4u);
  EXPECT_NE(ki.auftraege[1].find("This is part 2 of 3 of a long session."), std::string::npos);
  EXPECT_NE(ki.auftraege[3].find("<notes>\n[00:00:00] K\nS\n\n[00:05:00] K"), std::string::npos);
  ASSERT_EQ(z.kapitel.size(), 3u);
  EXPECT_EQ(z.kapitel[1], (Kapitel{"K", 300, "S"}));
}

TEST(SitzungKiZusammenfassung, PrueferTabelle) {
  const auto final3 = _pruefer_final(3600, 3, [] { return std::string("meeting"); });
  const auto teil = _pruefer_teil(3600, 5, true);
  const auto merge = _pruefer_teil(3600, 5, false);
  auto probe = [](auto& p, const std::string& s) {
    try {
      p(Json::parse(s));
    } catch (const Unbrauchbar& u) {
      return u.grund;
    }
    return std::string("ok");
  };
  EXPECT_EQ(probe(final3, R"({"title": "", "titel": "X", "gist": "G", "points": []})"), "missing_title");
  EXPECT_EQ(probe(final3, R"({"title": "T", "points": []})"), "missing_gist");
  EXPECT_EQ(probe(final3, R"({"title": "T", "gist": "G"})"), "missing_points");
  EXPECT_EQ(probe(final3, R"({"title": "T", "gist": "G", "points": ["a", "b"]})"), "too_few_points");
  EXPECT_EQ(probe(teil, R"({"summary": "S", "points": []})"), "missing_chapter_title");
  EXPECT_EQ(probe(merge, R"({"summary": "S", "points": []})"), "ok");
  EXPECT_EQ(probe(teil, R"({"title": "K", "points": []})"), "missing_summary");
  EXPECT_EQ(probe(teil, "[1]"), "not_an_object");

  Json neun = Json::array();
  for (int i = 0; i < 9; ++i) neun.push_back("p" + std::to_string(i));
  EXPECT_EQ(final3(Json{{"title", "T"}, {"gist", "G"}, {"points", neun}, {"kind", "workshop"}}).punkte.size(), 7u);
  EXPECT_EQ(final3(Json{{"title", "T"}, {"gist", "G"}, {"points", neun}, {"kind", "workshop"}}).art, "meeting");
  EXPECT_EQ(teil(Json{{"title", "K"}, {"summary", "S"}, {"points", neun}}).punkte.size(), 5u);
  EXPECT_EQ(teil(Json{{"title", "K"}, {"summary", "S"}, {"points", neun}}).start_s, 5.0);
}

TEST(SitzungKiZusammenfassung, VerdichtenInGruppen) {
  SkriptKi ki({std::string(R"({"summary": "M", "points": []})")});
  auto [lauf, roh] = _start(absaetze(1), std::nullopt, "de", ki.frage(), 200, nullptr, nullptr);
  const Teil a{"A", 0, std::string(50, 'x'), {}}, b{"B", 10, std::string(50, 'y'), {}}, c{"C", 20, std::string(50, 'z'), {}};
  // One note is 11 + 1 + 1 + 50 = 63 code points, 65 with the blank line.
  const auto eins = _verdichte(lauf, {a, b, c}, 195);
  EXPECT_EQ(ki.auftraege.size(), 0u);  // 3 × 63 + 4 = 193 fit
  EXPECT_EQ(eins.size(), 3u);
  const auto zwei = _verdichte(lauf, {a, b, c}, 130);
  // [a, b] reach 130 exactly and stay one group, [c] passes unchanged; the
  // merged note and c then fit.
  EXPECT_EQ(ki.auftraege.size(), 1u);
  ASSERT_EQ(zwei.size(), 2u);
  EXPECT_EQ(zwei[0], (Teil{"", 0, "M", {}}));
  EXPECT_EQ(zwei[1], c);
  EXPECT_NE(ki.auftraege[0].find("[00:00:10] B"), std::string::npos);
  EXPECT_EQ(ki.auftraege[0].find("[00:00:20] C"), std::string::npos);
}

TEST(SitzungKiZusammenfassung, AbbruchImDrittenStueck) {
  int stueck = 0;
  SkriptKi ki;
  ki.antwort_aus = [&](const std::string&) { return ++stueck, TEIL; };
  EXPECT_THROW(fasse_zusammen(absaetze(9), std::nullopt, "de", ki.frage(),
                              {.stueck_zeichen = 300, .abbruch = [&] { return stueck >= 3; }}),
               KiAbgebrochen);
  EXPECT_EQ(ki.auftraege.size(), 3u);
}

TEST(SitzungKiAufgaben, PrueferUndZusammenfuehren) {
  const auto p = _pruefer_aufgaben(3600);
  const auto a = p(Json::parse(R"([ "Plain", {"Text": "Mit Zeit", "WHO": " ICH ", "start": "00:01:00"},
                                   {"task": "Beide", "who": "Ich und Max"}, 5, {"text": "", "who": "X"} ])"));
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], (Aufgabe{"Plain", "", std::nullopt, false}));
  EXPECT_EQ(a[1], (Aufgabe{"Mit Zeit", "", 60.0, true}));
  EXPECT_EQ(a[2].wer, "Ich und Max");
  EXPECT_EQ(grund_von([&] {
              try {
                p(Json::parse(R"({"tasks": "x", "aufgaben": []})"));
              } catch (const Unbrauchbar& u) {
                throw KiUnbrauchbar(u.grund);
              }
            }),
            "missing_tasks");
  EXPECT_THROW(p(Json::parse(R"({"tasks": [1, null, {"who": "x"}]})")), Unbrauchbar);
  EXPECT_TRUE(p(Json::parse(R"({"tasks": []})")).empty());

  // Three pieces: duplicates across pieces collapse to the first, caps at 50.
  SkriptKi ki;
  int nr = 0;
  ki.antwort_aus = [&](const std::string&) {
    ++nr;
    Json l = Json::array();
    l.push_back({{"text", "Bericht schreiben!"}, {"who", "Anna"}});
    l.push_back("?!");
    for (int i = 0; i < 30; ++i) l.push_back("Aufgabe " + std::to_string(nr) + "-" + std::to_string(i));
    if (nr == 2) l[0] = Json{{"text", "BERICHT schreiben"}, {"who", "Bob"}};
    return Json{{"tasks", l}}.dump();
  };
  Meldungen m;
  const auto r = finde_aufgaben(absaetze(9), std::nullopt, "de", ki.frage(),
                                {.stueck_zeichen = 300, .fortschritt = [&](int e, int g) { m.emplace_back(e, g); }});
  EXPECT_EQ(m, (Meldungen{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  ASSERT_EQ(r.size(), 50u);
  EXPECT_EQ(r[0].wer, "Anna");
  EXPECT_EQ(r[1].text, "Aufgabe 1-0");
  EXPECT_EQ(r[31].text, "Aufgabe 2-0");
  EXPECT_NE(ki.auftraege[0].find("\nTASK\nThis is part 1 of 3 of a long session. List the tasks"), std::string::npos);
}

TEST(SitzungKiLernkarten, AnteilJeStueckUndGleichmaessig) {
  std::vector<int> v(50);
  for (int i = 0; i < 50; ++i) v[static_cast<std::size_t>(i)] = i;
  const auto g = _gleichmaessig(v, 40);
  EXPECT_EQ(g.size(), 40u);
  EXPECT_EQ(std::count(g.begin(), g.end(), 4), 0);
  EXPECT_EQ(std::count(g.begin(), g.end(), 49), 0);
  EXPECT_EQ(g[4], 5);

  // Twenty pieces of four cards each: every second card stays.
  SkriptKi ki;
  int nr = 0;
  ki.antwort_aus = [&](const std::string&) {
    Json l = Json::array();
    for (int i = 0; i < 4; ++i) l.push_back({{"question", "Q" + std::to_string(nr * 4 + i)}, {"answer", "A"}});
    ++nr;
    return Json{{"cards", l}}.dump();
  };
  const auto k = erstelle_lernkarten(absaetze(20, "mikro", 150), std::nullopt, "de", ki.frage(), {.stueck_zeichen = 200});
  ASSERT_EQ(ki.auftraege.size(), 20u);
  EXPECT_NE(ki.auftraege[1].find("This is part 2 of 20 of a long session. Write up to 4 study"), std::string::npos);
  ASSERT_EQ(k.size(), 40u);
  EXPECT_EQ(k[0].frage, "Q0");
  EXPECT_EQ(k[1].frage, "Q2");

  SkriptKi eins({std::string(R"({"cards": [{"question": "Was?", "answer": "Das."}, {"question": "Leer"}]})")});
  const auto e = erstelle_lernkarten(absaetze(2), std::nullopt, "de", eins.frage());
  EXPECT_NE(eins.auftraege[0].find("\nTASK\nWrite up to 12 study"), std::string::npos);
  EXPECT_EQ(e, (std::vector<Lernkarte>{{"Was?", "Das."}}));
  EXPECT_THROW(_pruefer_karten(0)(Json::parse(R"(["a", "b"])")), Unbrauchbar);
}

TEST(SitzungKiGliederung, DreiStueckeOhneZusammenfassung) {
  SkriptKi ki;
  ki.antwort_aus = [](const std::string& p) {
    if (p.find("This is part") != std::string::npos) return TEIL;
    if (p.find("Draft the outline") != std::string::npos)
      return std::string(R"({"slides": [{"title": "S", "bullets": ["a", 3, {"x": 1}, "b"]}, {"title": "", "bullets": ["x"]}]})");
    return FINAL;
  };
  Meldungen m;
  const auto f = erstelle_gliederung(absaetze(9), std::nullopt, "de", ki.frage(), std::nullopt,
                                     {.stueck_zeichen = 300, .fortschritt = [&](int e, int g) { m.emplace_back(e, g); }});
  EXPECT_EQ(m, (Meldungen{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {4, 5}, {5, 5}}));
  EXPECT_EQ(f, (std::vector<Folie>{{"S", {"a", "b"}}}));
  EXPECT_NE(ki.auftraege.back().find("<notes>\nTitle: T\nGist: G\n\n[00:00:00] K"), std::string::npos);

  // A summary handed in: one question whatever the length.
  SkriptKi eine({std::string(R"({"slides": [{"title": "S", "bullets": ["a"]}]})")});
  Meldungen m2;
  erstelle_gliederung(absaetze(9), std::nullopt, "de", eine.frage(), Zusammenfassung{"T", "G", {}, {}, "vortrag"},
                      {.stueck_zeichen = 300, .fortschritt = [&](int e, int g) { m2.emplace_back(e, g); }});
  EXPECT_EQ(m2, (Meldungen{{0, 1}, {1, 1}}));
  EXPECT_EQ(eine.auftraege.size(), 1u);
}

TEST(SitzungKiGliederung, Pruefer) {
  const auto p = _pruefer_folien();
  EXPECT_THROW(p(Json::parse(R"({"slides": []})")), Unbrauchbar);
  EXPECT_THROW(p(Json::parse(R"({"slides": [{"title": "T", "bullets": "a"}]})")), Unbrauchbar);
  Json acht = Json::array({"1", "2", "3", "4", "5", "6", "7", "8"});
  Json zwanzig = Json::array();
  for (int i = 0; i < 20; ++i) zwanzig.push_back({{"title", "T"}, {"bullets", acht}});
  const auto f = p(Json{{"slides", zwanzig}});
  EXPECT_EQ(f.size(), 15u);
  EXPECT_EQ(f[0].stichpunkte.size(), 6u);
  EXPECT_EQ(f[0], f[1]);
}

TEST(SitzungKiArt, SchaetzungOhneKi) {
  auto wechselnd = [](int mikro, int desktop, int wechsel, double dauer) {
    Json s = Json::array();
    // wechsel + 1 paragraphs alternating; the characters split as asked.
    const int n = wechsel + 1;
    for (int i = 0; i < n; ++i) {
      const bool m = i % 2 == 0;
      const int anteil = m ? mikro / ((n + 1) / 2) : desktop / (n / 2);
      s.push_back({{"spur", m ? "mikro" : "desktop"}, {"start_s", i * 10}, {"ende_s", i * 10 + 1},
                   {"text", std::string(static_cast<std::size_t>(anteil), 'x')}});
    }
    return schaetze_art_ohne_ki(s, dauer);
  };
  EXPECT_EQ(wechselnd(700, 300, 6, 100), "meeting");
  EXPECT_EQ(wechselnd(700, 300, 5, 100), "sonstiges");
  EXPECT_EQ(wechselnd(860, 140, 10, 3000), "vorlesung");
  // A main share of exactly 0.85 passes both tests.
  EXPECT_EQ(wechselnd(340, 60, 6, 100), "meeting");
  EXPECT_EQ(wechselnd(255, 45, 5, 3000), "vorlesung");
  for (auto [dauer, art] : {std::pair{2400.0, "vorlesung"}, {2399.0, "vortrag"}, {180.0, "vortrag"}, {179.0, "sonstiges"}})
    EXPECT_EQ(schaetze_art_ohne_ki(absaetze(1, "datei"), dauer), art) << dauer;

  EXPECT_EQ(schaetze_art(Zusammenfassung{"", "", {}, {}, "vortrag"}, nullptr), "vortrag");
  const auto leer = Json::array();
  EXPECT_EQ(schaetze_art(std::nullopt, &leer), "sonstiges");
  const auto eins = absaetze(1);
  EXPECT_EQ(schaetze_art(Zusammenfassung{"", "", {}, {}, "talk"}, &eins), "sonstiges");
  const auto stumm = Json::array({{{"spur", "mikro"}, {"start_s", 0}, {"ende_s", 1}, {"text", " "}}});
  EXPECT_THROW(schaetze_art_ohne_ki(stumm), KiFehler);

  EXPECT_EQ(vorschlaege_fuer("meeting"), std::vector<std::string>{"aufgaben"});
  EXPECT_EQ(vorschlaege_fuer("vortrag"), std::vector<std::string>{"praesentation"});
  for (auto keine : {"sonstiges", "Meeting", "lecture", ""}) EXPECT_TRUE(vorschlaege_fuer(keine).empty());
}

TEST(SitzungKiFehler, CodesUndFamilie) {
  EXPECT_EQ(KiFehler("").code, "internal");
  EXPECT_STREQ(KiAbgebrochen().what(), "cancelled");
  const KiUnbrauchbar u;
  EXPECT_EQ(u.code, "invalid_response");
  EXPECT_EQ(u.grund, "");
  EXPECT_EQ(dynamic_cast<const KiFehler*>(static_cast<const std::exception*>(&u)) != nullptr, true);
  const Unbrauchbar intern("no_json");
  EXPECT_EQ(dynamic_cast<const KiFehler*>(static_cast<const std::exception*>(&intern)), nullptr);
  EXPECT_STREQ(intern.what(), "no_json");
}

}  // namespace
}  // namespace quorvel::sitzung_ki
