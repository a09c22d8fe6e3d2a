#include "files/abschrift_weiter/daza/daza.h"

#include <gtest/gtest.h>

#include "core/logging.h"
#include "log_fang.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

namespace quorvel::abschrift_weiter::daza {
namespace {

using sitzung_ki::KiFehler;

struct CodeFehler : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Translates by upper-casing; records each batch; can fail or lose pieces.
struct FakeUebersetzer : Uebersetzer {
  std::vector<std::size_t> stapel;
  std::function<void()> wirf;
  bool eins_weniger = false;
  std::vector<std::string> antwort_fuer_alle;
  bool vorhanden(const std::string& von, const std::string& nach) override {
    return (von == "de" && nach == "en") || (von == "en" && nach == "de");
  }
  std::vector<std::string> uebersetze(const std::vector<std::string>& t, const std::string&, const std::string&) override {
    stapel.push_back(t.size());
    if (wirf) wirf();
    std::vector<std::string> aus;
    for (const auto& x : t) aus.push_back(antwort_fuer_alle.empty() ? "[" + x + "]" : antwort_fuer_alle[0]);
    if (eins_weniger && !aus.empty()) aus.pop_back();
    return aus;
  }
};

std::string code(const std::function<void()>& f) {
  try {
    f();
    return "ok";
  } catch (const KiFehler& e) {
    return e.code;
  }
}

Json saetze(int n) {
  Json a = Json::array();
  for (int i = 0; i < n; ++i) a.push_back({{"start_s", i}, {"ende_s", i + 0.5}, {"text", "s" + std::to_string(i)}});
  return a;
}

TEST(LokalUebersetzen, BatchesOf32WithProgress) {
  FakeUebersetzer u;
  std::vector<std::pair<int, int>> berichte;
  std::vector<std::string> texte;
  for (int i = 0; i < 33; ++i) texte.push_back("t" + std::to_string(i));
  const auto aus = lokal_uebersetzen(u, texte, "de", "en", [&](int a, int b) { berichte.emplace_back(a, b); }, {});
  EXPECT_EQ(u.stapel, (std::vector<std::size_t>{32, 1}));
  EXPECT_EQ(berichte, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
  EXPECT_EQ(aus[32], "[t32]");

  FakeUebersetzer leer;
  berichte.clear();
  EXPECT_TRUE(lokal_uebersetzen(leer, {}, "de", "en", [&](int a, int b) { berichte.emplace_back(a, b); }, {}).empty());
  EXPECT_EQ(leer.stapel, (std::vector<std::size_t>{0}));
  EXPECT_EQ(berichte, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));

  // Two sentences in one line go as two pieces and come back joined.
  FakeUebersetzer zwei;
  const Zerleger zerleger = [](const std::string& t, const std::string&) {
    return t == "A. B." ? std::vector<std::string>{"A.", "B."} : std::vector<std::string>{};
  };
  EXPECT_EQ(lokal_uebersetzen(zwei, {"A. B.", "C"}, "de", "en", {}, {}, zerleger),
            (std::vector<std::string>{"[A.] [B.]", "[C]"}));
  FakeUebersetzer blank;
  blank.antwort_fuer_alle = {"   "};
  EXPECT_EQ(lokal_uebersetzen(blank, {"bleibt"}, "de", "en", {}, {}), (std::vector<std::string>{"bleibt"}));
}

TEST(LokalUebersetzen, FailuresAndCancel) {
  FakeUebersetzer u;
  EXPECT_THROW(lokal_uebersetzen(u, {"a"}, "de", "en", {}, [] { return true; }), sitzung_ki::KiAbgebrochen);
  EXPECT_TRUE(u.stapel.empty());
  struct Fall {
    std::function<void()> wirf;
    std::string code;
  };
  for (const Fall& f : std::vector<Fall>{{[] { throw KiFehler("modell_fehlt"); }, "modell_fehlt"},
                                         {[] { throw CodeFehler("ohne Code"); }, "internal"},
                                         {[] { throw KiFehler("Modell"); }, "internal"},
                                         {[] { throw KiFehler("a-b"); }, "internal"},
                                         {[] { throw KiFehler(std::string(33, 'a')); }, "internal"}}) {
    auto fang = std::make_shared<testing::LogFang>();
    logging::get("abschrift_weiter.daza").add_handler(fang);
    FakeUebersetzer w;
    w.wirf = f.wirf;
    EXPECT_EQ(code([&] { lokal_uebersetzen(w, {"a"}, "de", "en", {}, {}); }), f.code);
    logging::get("abschrift_weiter.daza").remove_handler(fang);
    EXPECT_EQ(fang->zeilen().size(), 1u);
  }
  FakeUebersetzer weniger;
  weniger.eins_weniger = true;
  EXPECT_EQ(code([&] { lokal_uebersetzen(weniger, {"a", "b"}, "de", "en", {}, {}); }), "internal");
  struct Wirft : FakeUebersetzer {
    bool vorhanden(const std::string&, const std::string&) override { throw std::runtime_error("x"); }
  } wirft;
  EXPECT_FALSE(lokal_moeglich(&wirft, "de", "en"));
  EXPECT_FALSE(lokal_moeglich(nullptr, "de", "en"));
}

TEST(Uebersetzen, EngineChoiceAndLanguageChecks) {
  FakeUebersetzer u;
  ZeilenAuftrag gesehen;
  int gefragt = 0;
  const Zeilenweise ki = [&](const ZeilenAuftrag& a) {
    ++gefragt;
    gesehen = a;
    std::map<std::size_t, std::string> m;
    for (std::size_t i = 0; i < a.zeilen.size(); ++i) m[i] = "ki" + std::to_string(i);
    return m;
  };
  struct Fall {
    std::string nach, von;
    bool mit_uebersetzer, mit_ki;
    std::string ergebnis;  // code, or the engine
  };
  const Json zwei = saetze(2);
  for (const Fall& f : std::vector<Fall>{{"de-DE", "EN", true, false, "lokal"},
                                         {"de", "de", true, true, "sprache_gleich"},
                                         {"xx", "", true, true, "sprache_unbekannt"},
                                         {"de", "xx", true, true, "sprache_unbekannt"},
                                         {"de", "fr", true, true, "ki"},
                                         {"en", "", true, true, "ki"},
                                         {"en", "", true, false, "keine_ki"}}) {
    UebersetzeOptionen o;
    o.von = f.von;
    o.uebersetzer = f.mit_uebersetzer ? &u : nullptr;
    o.mit_ki = f.mit_ki;
    o.zeilenweise = ki;
    std::string aus;
    try {
      aus = uebersetze(zwei, f.nach, o).engine;
    } catch (const KiFehler& e) {
      aus = e.code;
    }
    EXPECT_EQ(aus, f.ergebnis) << f.nach << "/" << f.von;
  }
  EXPECT_EQ(gesehen.aufgabe.rfind("Translate every line into English. Detect the language of the lines yourself. ", 0), 0u);
  EXPECT_EQ(gesehen.wozu, "uebersetzen");
  EXPECT_FALSE(gesehen.leer_erlaubt);
  EXPECT_EQ(gesehen.faktor, 6.0);
  // Language errors come before the sentences are looked at.
  EXPECT_EQ(code([&] { uebersetze("kein Array", "xx"); }), "sprache_unbekannt");
  EXPECT_EQ(code([&] { uebersetze(Json::array({{{"start_s", 0}, {"ende_s", 1}, {"text", " "}}}), "de"); }), "empty_session");

  UebersetzeOptionen lokal;
  lokal.von = "en";
  lokal.uebersetzer = &u;
  Json ein = saetze(1);
  ein[0]["sprecher"] = "S1";
  const Uebersetzung r = uebersetze(ein, "de", lokal);
  EXPECT_EQ(r.als_dict(), Json::parse(R"({"von": "en", "nach": "de", "engine": "lokal",
      "saetze": [{"start_s": 0.0, "ende_s": 0.5, "text": "[s0]", "sprecher": "S1"}]})"));
  FakeUebersetzer kaputt;
  kaputt.wirf = [] { throw KiFehler("modell_fehlt"); };
  lokal.uebersetzer = &kaputt;
  lokal.mit_ki = true;
  lokal.zeilenweise = ki;
  const int vorher = gefragt;
  EXPECT_EQ(code([&] { uebersetze(ein, "de", lokal); }), "modell_fehlt");
  EXPECT_EQ(gefragt, vorher);
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::daza
