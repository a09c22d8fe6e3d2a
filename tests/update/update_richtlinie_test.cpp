#include "update/update_richtlinie.h"

#include <gtest/gtest.h>

#include <random>
#include <type_traits>

namespace quorvel::update_richtlinie {
namespace {

constexpr double T = 1'800'000'000.0;

Json grund_block(Json extra = Json::object()) {
  Json b{{"v", 1}, {"id", "r1"}, {"ziel", "1.5.0"}, {"art", "empfohlen"}};
  for (const auto& [k, v] : extra.items()) b[k] = v;
  return b;
}

std::optional<Json> lies(Json extra) { return block_pruefen(grund_block(std::move(extra))); }

TEST(RichtlinieLesen, ABadRequiredFieldGivesNoPolicyAtAll) {
  struct Fall {
    const char* name;
    Json extra;
    bool gilt;
  };
  const Fall faelle[] = {
      {"plain block", Json::object(), true},
      {"v as text", {{"v", "1"}}, false},
      {"v 2", {{"v", 2}}, false},
      {"v true", {{"v", true}}, false},
      {"v 1.0", {{"v", 1.0}}, true},
      {"status Aktiv", {{"status", "Aktiv"}}, false},
      {"pflicht for a bug fix", {{"art", "pflicht"}, {"grund", "fehlerbehebung"}, {"frist", 5}}, false},
      {"pflicht without reason", {{"art", "pflicht"}, {"frist", 5}}, false},
      {"pflicht without deadline", {{"art", "pflicht"}, {"grund", "sicherheit"}}, false},
      {"pflicht with deadline 2^40+1", {{"art", "pflicht"}, {"grund", "sicherheit"}, {"frist", GRENZE + 1}}, false},
      {"pflicht complete", {{"art", "pflicht"}, {"grund", "kompatibilitaet"}, {"frist", 5}}, true},
      {"empfohlen with deadline 2^40+1", {{"grund", "fehlerbehebung"}, {"frist", GRENZE + 1}}, true},
      {"hash 63 digits", {{"ziel_sha256", std::string(63, 'a')}}, false},
      {"hash with a line feed", {{"ziel_sha256", std::string(64, 'a') + "\n"}}, false},
      {"mindest above ziel", {{"mindest", "1.5.1"}}, false},
      {"mindest equal ziel", {{"mindest", "1.5.0"}}, true},
      {"von above bis", {{"zielgruppe", {{"von", "1.3.0"}, {"bis", "1.2.0"}}}}, false},
      {"bis of two numbers", {{"zielgruppe", {{"bis", "1.2"}}}}, false},
      {"kanal Beta", {{"zielgruppe", {{"kanal", "Beta"}}}}, false},
      {"rueckkehr equal ziel", {{"rueckkehr_auf", "1.5.0"}}, false},
      {"rueckkehr below ziel", {{"rueckkehr_auf", "1.4.9"}}, true},
      {"id too long", {{"id", std::string(41, 'a')}}, false},
      {"ziel with suffix", {{"ziel", "1.5.0-beta"}}, false},
      {"ziel with a line feed", {{"ziel", "1.5.0\n"}}, false},
      {"unknown reason", {{"grund", "laune"}}, false},
  };
  for (const auto& f : faelle) EXPECT_EQ(lies(f.extra).has_value(), f.gilt) << f.name;
  for (const Json& pay : {Json(nullptr), Json::array(), Json{{"x", 1}}, Json{{"update", Json::array({grund_block()})}}})
    EXPECT_FALSE(aus_payload(pay).has_value()) << pay.dump();
  EXPECT_TRUE(aus_payload(Json{{"update", grund_block()}}).has_value());
}

TEST(RichtlinieLesen, OptionalFieldsOutOfRangeTakeTheirDefault) {
  const auto b = lies({{"countdown_tage", 31},
                       {"vorlauf_tage", 0},
                       {"erinnern_stunden", "12"},
                       {"aufschub_max", 2.9},
                       {"vorwarnung_tage", {7, "3", 7, 0, 61, true, 3.9}},
                       {"ziel_sha256", std::string(64, 'A')},
                       {"zielgruppe", {{"prozent", 150}, {"plaene", {"pro", "vip", "pro"}}}}});
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ((*b)["countdown_tage"], 3);
  EXPECT_EQ((*b)["vorlauf_tage"], 7);
  EXPECT_EQ((*b)["erinnern_stunden"], 12);
  EXPECT_EQ((*b)["aufschub_max"], 2);
  EXPECT_EQ((*b)["vorwarnung_tage"], Json({7, 3}));
  EXPECT_EQ((*b)["ziel_sha256"], std::string(64, 'a'));
  EXPECT_EQ((*b)["zielgruppe"]["prozent"], 100);
  EXPECT_EQ((*b)["zielgruppe"]["plaene"], Json({"pro", "pro"}));
  EXPECT_EQ((*b)["mindest"], "1.5.0");
  EXPECT_EQ((*b)["status"], "aktiv");
  EXPECT_EQ(lies({{"countdown_tage", true}})->at("countdown_tage"), 3);
  EXPECT_EQ(lies({{"zielgruppe", {{"prozent", -5}}}})->at("zielgruppe")["prozent"], 100);
  EXPECT_EQ(lies({{"zielgruppe", Json::array()}})->at("zielgruppe")["prozent"], 100);
  EXPECT_EQ(lies({{"zielgruppe", {{"plaene", {"vip"}}}}})->at("zielgruppe")["plaene"], Json::array());

  // The record's fields stand in one fixed order.
  std::vector<std::string> schluessel;
  for (const auto& [k, v] : b->items()) schluessel.push_back(k);
  EXPECT_EQ(schluessel, (std::vector<std::string>{"v", "id", "ziel", "ziel_sha256", "ziel_groesse", "art", "status",
                                                  "aktiv_ab", "veroeffentlicht", "countdown_tage", "mindest", "frist",
                                                  "vorlauf_tage", "erinnern_stunden", "vorwarnung_tage", "aufschub_max",
                                                  "grund", "texte", "zielgruppe", "rueckkehr_auf"}));
}

TEST(RichtlinieLesen, TextsAreCleanedCutAndLimitedToThirtyEntries) {
  Json texte = Json::object();
  for (int i = 0; i < 30; ++i) texte["x" + std::to_string(i) + "-zzzzz"] = {{"titel", "t"}};
  texte["en"] = {{"titel", "t"}};
  EXPECT_EQ(lies({{"texte", texte}})->at("texte"), Json::object()) << "entry 31 is past the limit";

  const auto b = lies({{"texte",
                        {{"DE", {{"titel", "x"}}},
                         {"pt-BR", {{"titel", "Olá"}}},
                         {"fr", {{"titel", " \t "}, {"text", "\r"}}},
                         {"de", {{"titel", "A\tB\rC"}, {"text", "Zeile 1\nZeile 2\x1b"}}},
                         {"en", {{"titel", std::string(100, 'w')}}},
                         {"es", "kein Objekt"}}}});
  ASSERT_TRUE(b.has_value());
  const Json& t = (*b)["texte"];
  EXPECT_FALSE(t.contains("DE"));
  EXPECT_FALSE(t.contains("fr")) << "empty after cleaning";
  EXPECT_FALSE(t.contains("es"));
  EXPECT_EQ(t["pt-BR"]["titel"], "Olá");
  EXPECT_EQ(t["de"]["titel"], "ABC");
  EXPECT_EQ(t["de"]["text"], "Zeile 1\nZeile 2");
  EXPECT_EQ(t["en"]["titel"], std::string(80, 'w'));
  EXPECT_EQ(_text("\u00a0äöü\u3000", 2), "äö") << "code points, not bytes";
}

TEST(RichtlinieLesen, NumbersAndVersions) {
  const std::pair<Json, std::int64_t> ganz[] = {{7.9, 7}, {-7.9, -7}, {" 12 ", 12}, {"+3", 3}, {"1.5", -1},
                                                {true, -1}, {nullptr, -1}, {Json::array(), -1}, {"", -1}};
  for (const auto& [w, n] : ganz) EXPECT_EQ(_ganz(w, -100, 100, -1), n) << w.dump();
  const std::pair<const char*, std::tuple<int, int, int>> fassungen[] = {
      {" 1.2.3 ", {1, 2, 3}}, {"1.2.3-beta", {0, 0, 0}}, {"1.2.3.4", {0, 0, 0}}, {"007.01.2", {7, 1, 2}}};
  for (const auto& [t, f] : fassungen) EXPECT_EQ(fassung(t), f) << t;
  EXPECT_EQ(fassung_wert(Json(5)), (std::tuple<int, int, int>{0, 0, 0}));
}

TEST(RichtlinieZielgruppe, RangesChannelPlansAndShare) {
  struct Fall {
    const char* name;
    Json gruppe;
    std::string installiert, kanal, plan, geraet;
    bool drin;
  };
  const Fall faelle[] = {
      {"no restriction", Json::object(), "1.0.0", "stabil", "", "", true},
      {"at von", {{"von", "1.2.0"}}, "1.2.0", "stabil", "", "", true},
      {"one below von", {{"von", "1.2.0"}}, "1.1.9", "stabil", "", "", false},
      {"at bis", {{"bis", "1.2.0"}}, "1.2.0", "stabil", "", "", true},
      {"pre-release with von", {{"von", "1.2.0"}}, "1.3.0-beta", "stabil", "", "", false},
      {"pre-release with bis", {{"bis", "1.2.0"}}, "1.3.0-beta", "stabil", "", "", true},
      {"beta group, empty channel", {{"kanal", "beta"}}, "1.0.0", "", "", "", false},
      {"pro only, pro", {{"plaene", {"pro"}}}, "1.0.0", "stabil", "pro", "", true},
      {"pro only, guest", {{"plaene", {"pro"}}}, "1.0.0", "stabil", "gast", "", false},
      {"pro only, nobody", {{"plaene", {"pro"}}}, "1.0.0", "stabil", "", "", false},
      {"share 0", {{"prozent", 0}}, "1.0.0", "stabil", "", "geraet", false},
      {"share 50, no device", {{"prozent", 50}}, "1.0.0", "stabil", "", "", false},
  };
  for (const auto& f : faelle) {
    Json roh = grund_block({{"ziel", "9.0.0"}, {"zielgruppe", f.gruppe}});
    const auto b = block_pruefen(roh);
    ASSERT_TRUE(b.has_value()) << f.name;
    EXPECT_EQ(in_zielgruppe(*b, f.installiert, f.kanal, f.plan, f.geraet), f.drin) << f.name;
  }
  // The bucket is SHA-256 of "salt|device", its first four bytes big-endian,
  // modulo 100; an empty salt takes the id.
  EXPECT_EQ(eimer("abc", "x"), 43);
  EXPECT_EQ(eimer("r1", "pc"), 57);
  const auto b = *block_pruefen(grund_block({{"zielgruppe", {{"prozent", eimer("r1", "pc") + 1}}}}));
  EXPECT_TRUE(in_zielgruppe(b, "1.0.0", "stabil", "", "pc"));
  const auto c = *block_pruefen(grund_block({{"zielgruppe", {{"prozent", eimer("r1", "pc")}}}}));
  EXPECT_FALSE(in_zielgruppe(c, "1.0.0", "stabil", "", "pc"));
}

TEST(RichtlinieZielgruppe, RaisingTheShareOnlyAddsDevices) {
  const auto b20 = *block_pruefen(grund_block({{"zielgruppe", {{"prozent", 20}, {"salz", "welle"}}}}));
  const auto b30 = *block_pruefen(grund_block({{"zielgruppe", {{"prozent", 30}, {"salz", "welle"}}}}));
  int bei20 = 0, bei30 = 0;
  for (int i = 0; i < 10000; ++i) {
    const std::string geraet = "geraet-" + std::to_string(i);
    const bool a = in_zielgruppe(b20, "1.0.0", "stabil", "", geraet);
    const bool c = in_zielgruppe(b30, "1.0.0", "stabil", "", geraet);
    ASSERT_TRUE(!a || c) << geraet;
    bei20 += a;
    bei30 += c;
  }
  EXPECT_GT(bei20, 1500);
  EXPECT_LT(bei20, 2500);
  EXPECT_GT(bei30, bei20);
}

TEST(RichtlinieMerk, FirstKnowledgeIsKeptAndTheMemoryTrimmedToTen) {
  const Json b = *lies({{"ziel", "1.5.0"}});
  Json m = merk_kenntnis(nullptr, b, T + 0.7);
  EXPECT_EQ(m, (Json{{"r1", {{"kenntnis", static_cast<std::int64_t>(T)}, {"art", "empfohlen"}, {"ziel", "1.5.0"}}}}));
  EXPECT_EQ(merk_kenntnis(nullptr, *lies({{"aktiv_ab", static_cast<std::int64_t>(T) + 1}}), T), Json::object());
  // Set back by a month: kept. Two years ahead: replaced. 365 days ahead: kept.
  const auto k = [&](double kenntnis, double jetzt) {
    return merk_kenntnis(Json{{"r1", {{"kenntnis", kenntnis}}}}, b, jetzt)["r1"]["kenntnis"].get<double>();
  };
  EXPECT_EQ(k(T - 86400, T - 30 * 86400), T - 86400);
  EXPECT_EQ(k(T + 730 * 86400, T), T);
  EXPECT_EQ(k(T + 365 * 86400, T), T + 365 * 86400);
  // A changed target keeps the first knowledge.
  EXPECT_EQ(merk_kenntnis(m, *lies({{"ziel", "1.5.1"}}), T + 99)["r1"]["ziel"], "1.5.1");
  EXPECT_EQ(merk_kenntnis(m, *lies({{"ziel", "1.5.1"}}), T + 99)["r1"]["kenntnis"], static_cast<std::int64_t>(T));

  Json voll{{"kaputt", "text"}};
  for (int i = 0; i < 10; ++i) voll["p" + std::to_string(i)] = {{"kenntnis", i < 2 ? 5 : 100 + i}};
  const Json eingabe = voll;
  const Json neu = merk_kenntnis(voll, b, T);
  EXPECT_EQ(voll, eingabe) << "the input is not changed";
  EXPECT_EQ(neu.size(), 10u);
  EXPECT_FALSE(neu.contains("kaputt"));
  EXPECT_FALSE(neu.contains("p0")) << "of two equal oldest, the first goes";
  EXPECT_TRUE(neu.contains("p1"));
  EXPECT_TRUE(neu.contains("r1"));
  EXPECT_EQ(_merk_von(Json{{"r1", Json::array()}}, "r1"), Json::object());
}

TEST(RichtlinieMerk, PostponementsAndSeenPreWarnings) {
  const Json auto_b = *lies({{"art", "automatisch"}, {"aufschub_max", 3}, {"erinnern_stunden", 24}});
  Json m = Json::object();
  for (int i = 1; i <= 3; ++i) {
    auto [neu, ok] = aufschieben(m, auto_b, 1000.7);
    EXPECT_TRUE(ok);
    EXPECT_EQ(neu["r1"]["aufschub"], i);
    EXPECT_EQ(neu["r1"]["spaeter_bis"], 87400);
    m = neu;
  }
  m["r1"]["spaeter_bis"] = 5;
  auto [vierter, ok4] = aufschieben(m, auto_b, 2000.0);
  EXPECT_FALSE(ok4);
  EXPECT_EQ(vierter["r1"]["spaeter_bis"], 5);
  EXPECT_EQ(vierter["r1"]["aufschub"], 3);
  for (const char* art : {"empfohlen", "optional"}) {
    auto [neu, ok] = aufschieben(Json::object(), *lies({{"art", art}}), 1000.0);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(neu["r1"].contains("aufschub"));
  }
  EXPECT_THROW(aufschieben(Json::object(), *lies({{"aktiv_ab", GRENZE}}), 1000.0), std::out_of_range);

  const Json pf = *lies({{"art", "pflicht"}, {"grund", "sicherheit"}, {"frist", 5}, {"vorwarnung_tage", {1, 7, 3}}});
  Json gesehen = vorwarnung_gezeigt(Json::object(), pf, 1);
  EXPECT_EQ(gesehen["r1"]["vorwarnung"], Json({1, 7, 3}));
  EXPECT_EQ(vorwarnung_gezeigt(gesehen, pf, 3)["r1"]["vorwarnung"], Json({1, 7, 3}));
  EXPECT_EQ(vorwarnung_gezeigt(Json::object(), pf, 3)["r1"]["vorwarnung"], Json({3, 7}));
  EXPECT_THROW(vorwarnung_gezeigt(Json::object(), pf, "drei"), std::invalid_argument);
}

// The situation for a device, row by row of the decision table.
Json lage_von(Json block_extra, std::string modus, double jetzt, Json merk = Json::object(), bool ok = true,
              std::string uebersprungen = "", std::string installiert = "1.4.0") {
  Eingaben e(false, ok);
  e.installiert = std::move(installiert);
  e.modus = std::move(modus);
  e.uebersprungen = std::move(uebersprungen);
  e.merk = std::move(merk);
  e.jetzt = jetzt;
  return lage(Json{{"update", grund_block(std::move(block_extra))}}, e);
}

TEST(RichtlinieLage, TheDecisionTable) {
  const Json kenntnis{{"r1", {{"kenntnis", static_cast<std::int64_t>(T)}}}};
  const Json ruhig{{"r1", {{"kenntnis", static_cast<std::int64_t>(T)}, {"spaeter_bis", static_cast<std::int64_t>(T) + 50}}}};
  const Json pflicht{{"art", "pflicht"}, {"grund", "sicherheit"}, {"frist", 1}, {"vorlauf_tage", 7}};
  const double nach_frist = T + 8 * 86400;
  struct Fall {
    const char* name;
    Json block;
    std::string modus;
    double jetzt;
    Json merk;
    bool ok;
    std::string art;
    // zeigen, laden, still, sperren, offline, spaeter
    std::array<bool, 6> flags;
  };
  const Fall faelle[] = {
      {"optional ask", {{"art", "optional"}}, "ask", T, ruhig, true, "optional", {1, 0, 0, 0, 0, 1}},
      {"optional auto", {{"art", "optional"}}, "auto", T, kenntnis, true, "optional", {0, 1, 1, 0, 0, 1}},
      {"optional manual", {{"art", "optional"}}, "manual", T, kenntnis, true, "optional", {0, 0, 0, 0, 0, 1}},
      {"empfohlen ask", {{"art", "empfohlen"}}, "ask", T, kenntnis, true, "empfohlen", {1, 0, 0, 0, 0, 1}},
      {"empfohlen ask quiet", {{"art", "empfohlen"}}, "ask", T, ruhig, true, "empfohlen", {0, 0, 0, 0, 0, 1}},
      {"empfohlen auto", {{"art", "empfohlen"}}, "auto", T, kenntnis, true, "empfohlen", {1, 1, 1, 0, 0, 1}},
      {"empfohlen manual", {{"art", "empfohlen"}}, "manual", T, kenntnis, true, "empfohlen", {0, 0, 0, 0, 0, 1}},
      {"automatisch manual", {{"art", "automatisch"}}, "manual", T, kenntnis, true, "empfohlen", {0, 0, 0, 0, 0, 1}},
      {"automatisch before", {{"art", "automatisch"}}, "ask", T, kenntnis, true, "automatisch", {1, 1, 0, 0, 0, 1}},
      {"automatisch before quiet", {{"art", "automatisch"}}, "auto", T, ruhig, true, "automatisch", {0, 1, 0, 0, 0, 1}},
      {"automatisch due", {{"art", "automatisch"}}, "ask", T + 3 * 86400, ruhig, true, "automatisch", {1, 1, 1, 0, 0, 1}},
      {"pflicht before, ask", pflicht, "ask", T, kenntnis, true, "pflicht", {1, 1, 0, 0, 0, 1}},
      {"pflicht before, auto", pflicht, "auto", T, kenntnis, true, "pflicht", {1, 1, 1, 0, 0, 1}},
      {"pflicht after, manual, ok", pflicht, "manual", nach_frist, kenntnis, true, "pflicht", {1, 1, 0, 1, 0, 0}},
      {"pflicht after, auto, ok", pflicht, "auto", nach_frist, kenntnis, true, "pflicht", {1, 1, 1, 1, 0, 0}},
      {"pflicht after, auto, offline", pflicht, "auto", nach_frist, kenntnis, false, "pflicht", {1, 1, 0, 0, 1, 0}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const Json l = lage_von(f.block, f.modus, f.jetzt, f.merk, f.ok);
    EXPECT_EQ(l["art"], f.art);
    const char* namen[] = {"zeigen", "laden", "still_einspielen", "sperren", "offline_warnung", "spaeter_moeglich"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(l[namen[i]].get<bool>(), f.flags[i]) << namen[i];
    EXPECT_EQ(l.size(), 22u);
  }
  // The two facts of applying cannot be left out: a caller that forgot one
  // would have dropped a mandatory policy without a word.
  static_assert(!std::is_default_constructible_v<Eingaben>);
  static_assert(std::is_same_v<decltype(Eingaben::paket_bereit), bool>);
  static_assert(std::is_same_v<decltype(Eingaben::feed_erreichbar), bool>);
}

TEST(RichtlinieLage, CountdownDeadlinePreWarningsAndSuppression) {
  const std::int64_t t = static_cast<std::int64_t>(T);
  const Json kenntnis{{"r1", {{"kenntnis", t}}}};
  const Json autom{{"art", "automatisch"}, {"countdown_tage", 3}};
  const std::pair<double, std::int64_t> tage[] = {{T, 3}, {T + 1, 3}, {T + 172801, 1}, {T + 259200, 0}};
  for (const auto& [jetzt, rest] : tage) {
    const Json l = lage_von(autom, "ask", jetzt, kenntnis);
    EXPECT_EQ(l["install_ab"], t + 259200);
    EXPECT_EQ(l["tage_bis"], rest) << jetzt - T;
  }
  Json drei{{"r1", {{"kenntnis", t}, {"aufschub", 3}}}};
  Json l = lage_von(autom, "ask", T, drei);
  EXPECT_EQ(l["install_ab"], t + 259200 + 3 * 86400);
  EXPECT_FALSE(l["spaeter_moeglich"]);
  EXPECT_EQ(l["aufschub_rest"], 0);
  // An earlier automatic policy carries its countdown over.
  Json frueher{{"r0", {{"kenntnis", t - 86400}, {"art", "automatisch"}, {"ziel", "1.4.5"}}}, {"r1", {{"kenntnis", t}}}};
  EXPECT_EQ(lage_von({{"art", "automatisch"}, {"aktiv_ab", t + 10}}, "ask", T + 20, frueher)["install_ab"],
            t - 86400 + 259200);

  const Json pflicht{{"art", "pflicht"}, {"grund", "sicherheit"}, {"frist", t + 86400}, {"vorwarnung_tage", {7, 3, 1}}};
  EXPECT_EQ(lage_von(pflicht, "ask", T, kenntnis)["frist"], t + 604800);
  const double frist = T + 604800;
  const auto vw = [&](double rest, Json gesehen) {
    Json merk{{"r1", {{"kenntnis", t}, {"vorwarnung", gesehen}, {"spaeter_bis", t + 10 * 86400}}}};
    return lage_von(pflicht, "ask", frist - rest, merk);
  };
  EXPECT_EQ(vw(2.5 * 86400, Json::array())["vorwarnung"], 3);
  EXPECT_TRUE(vw(2.5 * 86400, Json::array())["zeigen"]) << "a due pre-warning breaks the quiet";
  EXPECT_EQ(vw(2.5 * 86400, {3, 7})["vorwarnung"], 0);
  EXPECT_FALSE(vw(2.5 * 86400, {3, 7})["zeigen"]);
  EXPECT_EQ(vw(0.5 * 86400, {3, 7})["vorwarnung"], 1);

  // The minimum met: only a recommendation remains.
  const Json mit_mindest{{"art", "pflicht"}, {"grund", "sicherheit"}, {"frist", 5}, {"mindest", "1.4.0"}};
  l = lage_von(mit_mindest, "ask", T, kenntnis, true, "", "1.4.2");
  EXPECT_EQ(l["art"], "empfohlen");
  EXPECT_EQ(l["frist"], 0);

  // Paused and withdrawn policies suppress their target everywhere.
  l = lage_von({{"status", "zurueckgezogen"}, {"rueckkehr_auf", "1.4.3"}}, "ask", T, kenntnis, true, "", "9.9.9");
  EXPECT_TRUE(l["unterdrueckt"]);
  EXPECT_EQ(l["rueckkehr_auf"], "1.4.3");
  EXPECT_EQ(l["art"], "keine");
  l = lage_von({{"status", "pausiert"}, {"rueckkehr_auf", "1.4.3"}, {"zielgruppe", {{"prozent", 0}}}}, "ask", T);
  EXPECT_TRUE(l["unterdrueckt"]);
  EXPECT_EQ(l["rueckkehr_auf"], "");
  EXPECT_EQ(l["ziel"], "1.5.0");

  EXPECT_EQ(lage_von({{"aktiv_ab", t + 1}}, "ask", T), ohne_richtlinie());
  EXPECT_EQ(lage_von({{"aktiv_ab", t}}, "ask", T)["art"], "empfohlen");
  EXPECT_EQ(lage_von(Json::object(), "ask", T, {}, true, "", "1.5.0"), ohne_richtlinie());
  EXPECT_EQ(lage_von({{"art", "automatisch"}}, "ask", T, kenntnis, true, "1.5.0")["art"], "empfohlen");
  EXPECT_TRUE(lage_von({{"art", "automatisch"}}, "ask", T, kenntnis, true, "1.5.0")["zeigen"]);
  EXPECT_FALSE(lage_von({{"art", "empfohlen"}}, "ask", T, kenntnis, true, "1.5.0")["zeigen"]);
}

TEST(RichtlinieLage, TextsEscapeWayBackAndInterface) {
  Eingaben e(false, true);
  e.installiert = "1.4.0";
  e.jetzt = T;
  Json pay{{"update", grund_block({{"texte", {{"en", {{"titel", "E"}}}, {"de", {{"titel", "D"}}}}}})}};
  e.sprache = "de-AT";
  EXPECT_EQ(lage(pay, e)["titel"], "E");
  e.sprache = "de";
  EXPECT_EQ(lage(pay, e)["titel"], "D");

  const Json gesperrt = lage_von({{"art", "pflicht"}, {"grund", "sicherheit"}, {"frist", 1}}, "ask", T + 8 * 86400,
                                 Json{{"r1", {{"kenntnis", static_cast<std::int64_t>(T)}}}});
  ASSERT_TRUE(gesperrt["sperren"]);
  const Json aus = ausweg(gesperrt);
  EXPECT_FALSE(aus["sperren"]);
  EXPECT_TRUE(aus["zeigen"]);
  EXPECT_TRUE(aus["ausweg"]);
  EXPECT_EQ(aus["laden"], gesperrt["laden"]);
  EXPECT_EQ(ausweg(ohne_richtlinie()), ohne_richtlinie());
  EXPECT_EQ(ausweg(Json::array()), Json::array());

  const Json zurueck{{"update", grund_block({{"status", "zurueckgezogen"}, {"rueckkehr_auf", "1.4.3"}})}};
  EXPECT_TRUE(rueckweg_erlaubt(zurueck, "1.5.0", "1.4.3"));
  EXPECT_FALSE(rueckweg_erlaubt(zurueck, "1.5.0", "1.4.2"));
  EXPECT_FALSE(rueckweg_erlaubt(zurueck, " 1.5.0", "1.4.3"));
  EXPECT_FALSE(rueckweg_erlaubt(Json{{"update", grund_block({{"status", "pausiert"}, {"rueckkehr_auf", "1.4.3"}})}},
                                "1.5.0", "1.4.3"));

  const Json form = fuer_oberflaeche(ohne_richtlinie());
  EXPECT_EQ(form.size(), 19u);
  EXPECT_EQ(form["art"], "keine");
  EXPECT_FALSE(form.contains("laden"));
  EXPECT_TRUE(fuer_oberflaeche(Json::object())["art"].is_null());
  EXPECT_EQ(_tage_bis(T + 1, T), 1);
  EXPECT_EQ(_tage_bis(T + 86400, T), 1);
  EXPECT_EQ(_tage_bis(T + 86401, T), 2);
  EXPECT_EQ(_tage_bis(T, T), 0);
}

TEST(RichtlinieLage, MutatedPayloadsNeverRaise) {
  std::mt19937 zufall(7);
  const Json basis{{"update", grund_block({{"art", "pflicht"}, {"grund", "sicherheit"}, {"frist", 5},
                                           {"vorwarnung_tage", {7, 3}}, {"zielgruppe", {{"prozent", 50}}}})}};
  const Json werte[] = {nullptr, true, -1, 0, 1.5, "x", "1.5.0", Json::array({1}), Json::object(), GRENZE * 4, "nan"};
  Eingaben e(true, false);
  e.installiert = "1.4.0";
  e.jetzt = T;
  e.geraet = "pc";
  for (int i = 0; i < 2000; ++i) {
    Json pay = basis;
    Json& b = pay["update"];
    for (int n = 0; n < 3; ++n) {
      auto it = b.begin();
      std::advance(it, zufall() % b.size());
      *it = werte[zufall() % std::size(werte)];
    }
    e.merk = Json{{"r1", werte[zufall() % std::size(werte)]}};
    EXPECT_NO_THROW((void)lage(pay, e));
    EXPECT_NO_THROW((void)merk_kenntnis(e.merk, aus_payload(pay).value_or(Json::object()), T));
  }
}

}  // namespace
}  // namespace quorvel::update_richtlinie
