#include "notes/sprachnotizen/einstellungen.h"

#include "core/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace quorvel::sprachnotizen::einstellungen {
namespace {

using Json = nlohmann::ordered_json;

Json j(std::string_view text) { return json_text::parse(text, {.allow_nonfinite = true}); }

std::string fehlertext(const std::function<void()>& f) {
  try {
    f();
  } catch (const EinstellungsFehler& e) {
    return e.what();
  }
  return "(kein Fehler)";
}

constexpr std::string_view STANDARD_JSON = R"({
  "weckwort_an": true,
  "stille_ende_s": 5.0,
  "hoechstdauer_s": 300,
  "mikrofon_modus": "BesteZwei",
  "mikrofon_fest": null,
  "mikrofone_max": 4,
  "ton_ausgabe": null,
  "ton_lautstaerke": 0.6,
  "sprache": "de",
  "erkennung": "Lokal",
  "engine_ordner": null,
  "modell_haupt": null,
  "modell_weckwort": null,
  "titel_ki": "Lokal",
  "titel_adresse": "http://127.0.0.1:11434/v1",
  "titel_modell": "qwen2.5:3b-instruct",
  "groq_erkennung_modell": "whisper-large-v3-turbo",
  "groq_titel_modell": "llama-3.1-8b-instant",
  "ordner": null,
  "immer_vorne": false,
  "prio_drei_hoechste": false,
  "prio_farben": [
    0,
    1,
    2
  ],
  "zoom_prozent": 100,
  "modell_immer_geladen": false,
  "bewegung_an": true,
  "mikrofon_zuletzt": null,
  "hintergrund": true,
  "autostart": false,
  "lage_haupt": null,
  "lage_popout": null,
  "willkommen_gesehen": false,
  "hintergrund_hinweis_gesehen": false,
  "stille_ende_gewaehlt": false
})";

TEST(NotizEinstellungen, EmptyObjectGivesTheDefaultsInFileOrder) {
  const Einstellungen e = aus_dict(Json::object());
  EXPECT_EQ(als_json(e), STANDARD_JSON);
  EXPECT_EQ(als_json(Einstellungen{}), STANDARD_JSON);
  EXPECT_TRUE(e.fremd.empty());
  EXPECT_EQ(e.stille_ende_s, 5.0);
  EXPECT_FALSE(e.stille_ende_gewaehlt);
}

TEST(NotizEinstellungen, NumbersAreWrittenInTheirShortestForm) {
  Einstellungen e;
  e.stille_ende_gewaehlt = true;
  const struct {
    double wert;
    std::string text;
  } faelle[] = {{5.0, "5.0"}, {1e-05, "1e-05"}, {1e16, "1e+16"}, {1e15, "1000000000000000.0"}, {0.1, "0.1"}};
  for (const auto& f : faelle) {
    e.stille_ende_s = f.wert;
    const std::string text = als_json(e);
    EXPECT_NE(text.find("\"stille_ende_s\": " + f.text + ",\n"), std::string::npos) << f.text;
    EXPECT_EQ(aus_json(text).stille_ende_s, f.wert);
  }
  e.ordner = "C:\\Users\\Jörg\\Notizen";
  EXPECT_NE(als_json(e).find("\"ordner\": \"C:\\\\Users\\\\Jörg\\\\Notizen\""), std::string::npos);
  EXPECT_NE(als_json(e).back(), '\n');
}

TEST(NotizEinstellungen, SilenceMigration) {
  const struct {
    const char* json;
    double stille;
    bool gewaehlt;
  } faelle[] = {
      {R"({"stille_ende_s": 3})", 5.0, false},
      {R"({"stille_ende_s": 3.0})", 5.0, false},
      {R"({"stille_ende_s": 4.0})", 4.0, true},
      {R"({"stille_ende_s": 7})", 7.0, true},
      {R"({"stille_ende_s": 3, "stille_ende_gewaehlt": false})", 3.0, false},
      {R"({"stille_ende_gewaehlt": true})", 5.0, true},
  };
  for (const auto& f : faelle) {
    const Einstellungen e = aus_json(f.json);
    EXPECT_EQ(e.stille_ende_s, f.stille) << f.json;
    EXPECT_EQ(e.stille_ende_gewaehlt, f.gewaehlt) << f.json;
    // Saved and read again, nothing moves.
    const Einstellungen wieder = aus_json(als_json(e));
    EXPECT_EQ(wieder.stille_ende_s, f.stille) << f.json;
    EXPECT_EQ(wieder.stille_ende_gewaehlt, f.gewaehlt) << f.json;
  }
}

TEST(NotizEinstellungen, ChecksNameTheFieldAndTheRule) {
  const struct {
    const char* json;
    std::string meldung;
  } faelle[] = {
      {R"([])", "Einstellungen: erwartet ein Objekt"},
      {R"("x")", "Einstellungen: erwartet ein Objekt"},
      {R"({"hoechstdauer_s": 300.0})", "hoechstdauer_s: erwartet eine ganze Zahl"},
      {R"({"hoechstdauer_s": true})", "hoechstdauer_s: erwartet eine ganze Zahl"},
      {R"({"hoechstdauer_s": 3e2})", "hoechstdauer_s: erwartet eine ganze Zahl"},
      {R"({"hoechstdauer_s": -5})", "hoechstdauer_s: darf nicht negativ sein"},
      {R"({"zoom_prozent": 12.5})", "zoom_prozent: erwartet eine ganze Zahl"},
      {R"({"stille_ende_s": true})", "stille_ende_s: erwartet eine Zahl"},
      {R"({"stille_ende_s": "5"})", "stille_ende_s: erwartet eine Zahl"},
      {R"({"weckwort_an": 1})", "weckwort_an: erwartet wahr oder falsch"},
      {R"({"weckwort_an": null})", "weckwort_an: erwartet wahr oder falsch"},
      {R"({"sprache": null})", "sprache: erwartet Text"},
      {R"({"mikrofon_fest": 3})", "mikrofon_fest: erwartet Text"},
      {R"({"mikrofon_modus": "bestezwei"})", "mikrofon_modus: erwartet einen von BesteZwei, Bestes, Fest"},
      {R"({"erkennung": "lokal"})", "erkennung: erwartet einen von Lokal, Groq"},
      {R"({"titel_ki": null})", "titel_ki: erwartet einen von Lokal, Groq"},
      {R"({"prio_farben": [1, 2]})", "prio_farben: erwartet drei Zahlen"},
      {R"({"prio_farben": {"a": 1}})", "prio_farben: erwartet drei Zahlen"},
      {R"({"prio_farben": [0, 1, 256]})", "prio_farben: höchstens 255"},
      {R"({"prio_farben": [0, -1, 300]})", "prio_farben: darf nicht negativ sein"},
      {R"({"prio_farben": [300, -1, 0]})", "prio_farben: darf nicht negativ sein"},
      {R"({"prio_farben": [0, 1.5, 2]})", "prio_farben: erwartet eine ganze Zahl"},
      {R"({"lage_haupt": {"x": 0, "y": 0, "breite": 1}})", "lage_haupt: Feld 'hoehe' fehlt"},
      {R"({"lage_haupt": {"y": 5}})", "lage_haupt: Feld 'x' fehlt"},
      {R"({"lage_haupt": {"x": 0, "y": 0, "breite": -1, "hoehe": 1}})", "lage_haupt.breite: darf nicht negativ sein"},
      {R"({"lage_haupt": {"x": 0.5, "y": 0, "breite": 1, "hoehe": 1}})", "lage_haupt.x: erwartet eine ganze Zahl"},
      {R"({"lage_haupt": {"x": 0, "y": 0, "breite": 1, "hoehe": 1, "maximiert": 1}})",
       "lage_haupt.maximiert: erwartet wahr oder falsch"},
      {R"({"lage_haupt": {"x": 0, "y": 0, "breite": 1, "hoehe": 1, "maximiert": null}})",
       "lage_haupt.maximiert: erwartet wahr oder falsch"},
      {R"({"lage_popout": [1, 2]})", "lage_popout: erwartet ein Objekt"},
      // The first refused field in file order decides, whatever the input's order.
      {R"({"zoom_prozent": "x", "weckwort_an": 2})", "weckwort_an: erwartet wahr oder falsch"},
      {"{kaputt", ""},
  };
  for (const auto& f : faelle) {
    const std::string text = fehlertext([&] { aus_json(f.json); });
    if (f.meldung.empty()) {
      EXPECT_TRUE(text.starts_with("kein gültiges JSON (") && text.ends_with(")")) << text;
    } else {
      EXPECT_EQ(text, f.meldung) << f.json;
    }
  }
}

TEST(NotizEinstellungen, AcceptedValues) {
  const Einstellungen e = aus_json(R"({"hoechstdauer_s": 0, "stille_ende_s": 7, "mikrofon_fest": null,
      "sprache": "", "ordner": "", "prio_farben": [200, 0, 0], "ton_lautstaerke": NaN, "zoom_prozent": 18446744073709551615,
      "lage_haupt": {"x": -1920, "y": 0, "breite": 800, "hoehe": 600, "fremd": 1}})");
  EXPECT_EQ(e.hoechstdauer_s, 0);
  EXPECT_EQ(e.stille_ende_s, 7.0);
  EXPECT_EQ(e.mikrofon_fest, std::nullopt);
  EXPECT_EQ(e.sprache, "");
  EXPECT_EQ(e.ordner, std::optional<std::string>(""));
  EXPECT_EQ(e.prio_farben, (std::vector<long long>{200, 0, 0}));
  EXPECT_TRUE(std::isnan(e.ton_lautstaerke));
  ASSERT_TRUE(e.lage_haupt);
  EXPECT_EQ(*e.lage_haupt, (FensterLage{-1920, 0, 800, 600, false}));
  EXPECT_EQ(lage_als_dict(*e.lage_haupt).dump(), R"({"x":-1920,"y":0,"breite":800,"hoehe":600,"maximiert":false})");
  EXPECT_EQ(klemmen(e).zoom_prozent, ZOOM_MAX);
  // Beyond 64 bits the reader has no integer: refused like a fraction.
  EXPECT_EQ(fehlertext([] { aus_json(R"({"zoom_prozent": 99999999999999999999})"); }),
            "zoom_prozent: erwartet eine ganze Zahl");
}

TEST(NotizEinstellungen, ForeignKeysComeAfterTheFieldsInTheirOrder) {
  const Einstellungen e = aus_json(R"({"zz": [1, {"b": 2.5}], "sprache": "en", "drei_hoechste": true,
                                       "mikrofon": "USB", "weckwort_an": false, "fremd": {}, "aa": NaN})");
  EXPECT_FALSE(e.prio_drei_hoechste);
  EXPECT_EQ(e.mikrofon, std::nullopt);
  const Json d = als_dict(e);
  std::vector<std::string> schluessel;
  for (auto it = d.begin(); it != d.end(); ++it) schluessel.push_back(it.key());
  ASSERT_EQ(schluessel.size(), 33u + 5u);
  EXPECT_EQ(schluessel[0], "weckwort_an");
  EXPECT_EQ(schluessel[32], "stille_ende_gewaehlt");
  EXPECT_EQ(std::vector<std::string>(schluessel.begin() + 33, schluessel.end()),
            (std::vector<std::string>{"zz", "drei_hoechste", "mikrofon", "fremd", "aa"}));
  EXPECT_EQ(d["zz"], j(R"([1, {"b": 2.5}])"));
  EXPECT_EQ(d["sprache"], "en");
  // Read back, the same fields and the same foreign keys.
  const Einstellungen wieder = aus_json(als_json(e));
  EXPECT_EQ(als_json(wieder), als_json(e));
  EXPECT_NE(als_json(e).find("\"aa\": NaN\n}"), std::string::npos);
}

TEST(NotizEinstellungen, ClampingBringsEveryValueIntoRange) {
  Einstellungen e;
  e.stille_ende_s = 0.1;
  e.hoechstdauer_s = 7200;
  e.mikrofone_max = 0;
  e.ton_lautstaerke = 1.5;
  e.zoom_prozent = 50;
  e.mikrofon_fest = "  Headset  ";
  e.ordner = "   ";
  e.sprache = " \t";
  e.titel_modell = " m ";
  e.prio_farben = {9};
  e.mikrofon_modus = "Alle";
  e.erkennung = "Cloud";
  e.titel_ki = "x";
  const Einstellungen k = klemmen(e);
  EXPECT_EQ(k.stille_ende_s, 0.5);
  EXPECT_EQ(k.hoechstdauer_s, 3600);
  EXPECT_EQ(k.mikrofone_max, 1);
  EXPECT_EQ(k.ton_lautstaerke, 1.0);
  EXPECT_EQ(k.zoom_prozent, 70);
  EXPECT_EQ(k.mikrofon_fest, std::optional<std::string>("Headset"));
  EXPECT_EQ(k.ordner, std::nullopt);
  EXPECT_EQ(k.sprache, "de");
  EXPECT_EQ(k.titel_modell, "m");
  EXPECT_EQ(k.prio_farben, (std::vector<long long>{7, 0, 1}));
  EXPECT_EQ(k.mikrofon_modus, "BesteZwei");
  EXPECT_EQ(k.erkennung, "Lokal");
  EXPECT_EQ(k.titel_ki, "Lokal");
  EXPECT_EQ(e.stille_ende_s, 0.1);  // the input stays

  e.stille_ende_s = 45;
  e.hoechstdauer_s = 0;
  e.mikrofone_max = 9;
  e.zoom_prozent = 250;
  e.prio_farben = {};
  EXPECT_EQ(klemmen(e).stille_ende_s, 30.0);
  EXPECT_EQ(klemmen(e).hoechstdauer_s, 10);
  EXPECT_EQ(klemmen(e).mikrofone_max, 6);
  EXPECT_EQ(klemmen(e).zoom_prozent, 200);
  EXPECT_EQ(klemmen(e).prio_farben, (std::vector<long long>{0, 1, 2}));
  e.prio_farben = {200, 0, 0, 5};
  EXPECT_EQ(klemmen(e).prio_farben, (std::vector<long long>{7, 0, 0}));

  for (double kaputt : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    e.stille_ende_s = kaputt;
    e.ton_lautstaerke = kaputt;
    EXPECT_EQ(klemmen(e).stille_ende_s, 5.0);
    EXPECT_EQ(klemmen(e).ton_lautstaerke, 0.6);
    Einstellungen basis;
    basis.stille_ende_s = 2.0;
    basis.sprache = "fr";
    EXPECT_EQ(klemmen(e, basis).stille_ende_s, 2.0);
    e.sprache = "";
    EXPECT_EQ(klemmen(e, basis).sprache, "fr");
  }
}

TEST(NotizEinstellungen, DerivedValues) {
  Einstellungen e;
  for (auto [roh, laut] : {std::pair{1.7, 1.0}, {-0.2, 0.0}, {std::nan(""), 1.0}, {0.3, 0.3}}) {
    e.ton_lautstaerke = roh;
    EXPECT_EQ(e.lautstaerke(), laut) << roh;
  }
  e.zoom_prozent = 40;
  EXPECT_EQ(e.zoom(), 70);
  e.zoom_prozent = 4000;
  EXPECT_EQ(e.zoom(), 200);
  EXPECT_FALSE(e.groq_erkennung());
  e.erkennung = "Groq";
  EXPECT_TRUE(e.groq_erkennung());
  for (auto [wert, wahr] : {std::pair{"1", true}, {"\"\"", false}, {"[]", false}, {"0", false}, {"\"x\"", true},
                            {"null", false}}) {
    drei_hoechste_setzen(e, j(wert));
    EXPECT_EQ(e.drei_hoechste(), wahr) << wert;
    EXPECT_EQ(e.prio_drei_hoechste, wahr);
  }
}

TEST(NotizEinstellungen, CopiesAreIndependent) {
  Einstellungen a = aus_json(R"({"lage_haupt": {"x": 1, "y": 2, "breite": 3, "hoehe": 4}, "extra": [1]})");
  Einstellungen b = a;
  b.prio_farben[0] = 5;
  b.lage_haupt->x = 99;
  b.fremd_setzen("extra", "[2]");
  EXPECT_EQ(a.prio_farben[0], 0);
  EXPECT_EQ(a.lage_haupt->x, 1);
  EXPECT_EQ(a.fremd_wert("extra"), std::optional<std::string>("[1]"));
}

TEST(NotizEinstellungen, RebuildPlan) {
  const Einstellungen basis;
  EXPECT_TRUE(neuaufbau(basis, basis).nichts());
  using F = std::function<void(Einstellungen&)>;
  const std::pair<F, Neuaufbau> faelle[] = {
      {[](Einstellungen& e) { e.ton_lautstaerke = 0.1; }, {}},
      {[](Einstellungen& e) { e.lage_haupt = FensterLage{1, 2, 3, 4}; }, {}},
      {[](Einstellungen& e) { e.prio_farben = {3, 3, 3}; }, {}},
      {[](Einstellungen& e) { e.zoom_prozent = 150; }, {}},
      {[](Einstellungen& e) { e.stille_ende_s = 7; }, {true, false, false, false}},
      {[](Einstellungen& e) { e.hoechstdauer_s = 60; }, {true, false, false, false}},
      {[](Einstellungen& e) { e.mikrofon_fest = "x"; }, {true, false, false, false}},
      {[](Einstellungen& e) { e.mikrofone_max = 2; }, {true, false, false, false}},
      {[](Einstellungen& e) { e.sprache = "en"; }, {true, false, false, false}},
      {[](Einstellungen& e) { e.mikrofon = "2"; }, {true, false, false, false}},
      {[](Einstellungen& e) { e.titel_adresse = "HTTP://127.0.0.1:11434/v1"; }, {false, false, false, true}},
      {[](Einstellungen& e) { e.titel_ki = "Groq"; }, {false, false, false, true}},
      {[](Einstellungen& e) { e.engine_ordner = "/e"; }, {true, true, true, false}},
      {[](Einstellungen& e) { e.quorvel_cfg = R"({"engine": "a", "modell": "b"})"; }, {true, true, true, false}},
  };
  int i = 0;
  for (const auto& [aendern, erwartet] : faelle) {
    Einstellungen neu = basis;
    aendern(neu);
    EXPECT_EQ(neuaufbau(basis, neu), erwartet) << i;
    ++i;
  }
  // The program's settings compare as a whole, the order of their keys aside.
  Einstellungen a, b;
  a.quorvel_cfg = R"({"engine": "a", "modell": "b"})";
  b.quorvel_cfg = R"({"modell": "b", "engine": "a"})";
  EXPECT_TRUE(neuaufbau(a, b).nichts());
  b.quorvel_cfg = R"({"modell": "c", "engine": "a"})";
  EXPECT_EQ(neuaufbau(a, b), (Neuaufbau{true, true, true, false}));
  a.mikrofon = "2";
  b = a;
  EXPECT_TRUE(neuaufbau(a, b).nichts());
  b.mikrofon.reset();
  EXPECT_EQ(neuaufbau(a, b), (Neuaufbau{true, false, false, false}));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::einstellungen
