// In pieces or in one pass, typed as it comes or once: the two decisions of
// every dictation, and the notices of a dictation that typed nothing.
#include <gtest/gtest.h>


#include "dictation/injection/injector/text_injector.h"
#include "einmal_fixture.h"

namespace quorvel::start {
namespace {

using testing_ctl::EinmalFixture;
using testing_ctl::vorkommen;
using Json = nlohmann::ordered_json;

class EinmalRoute : public EinmalFixture {};

// Writes the two keys as a settings file of any version may hold them; a
// null way stands for a file without the key.
void roh_setzen(config::Config& cfg, const Json& ausgabeweg, const Json& stream_inject) {
  auto daten = cfg.data();
  if (ausgabeweg.is_null()) {
    daten->erase("ausgabeweg");
  } else {
    (*daten)["ausgabeweg"] = ausgabeweg;
  }
  (*daten)["stream_inject"] = stream_inject;
}

TEST_F(EinmalRoute, TheRouteFollowsTheOutputWayAndTheLength) {
  struct Fall {
    Json ausgabeweg;
    Json stream_inject;
    double dauer;
    int vorgerechnet;
    bool stueckweise;
    bool fliessend;
    const char* zeile;
  };
  const Json fehlt;
  for (const Fall& f : std::vector<Fall>{
           {" Fliessend ", "off", 1.0, 0, true, true, "1.0 s, stream_inject='on' -> Abschnitte (stream_inject=on); Ausgabe: fliessend"},
           {"einfuegen", "off", 60.0, 0, true, false, "60.0 s, stream_inject='off' -> Abschnitte (Pflicht ab 60 s); Ausgabe: einfuegen"},
           {"tippen", "off", 59.9, 0, false, false, "59.9 s, stream_inject='off' -> ein Stueck (stream_inject=off); Ausgabe: tippen"},
           {"einfuegen", "off", 59.9, 2, true, false,
            "59.9 s, stream_inject='off' -> Abschnitte (2 Abschnitte schon waehrend der Aufnahme gerechnet); Ausgabe: einfuegen"},
           {fehlt, "Off", 10.0, 0, false, false, "10.0 s, stream_inject='off' -> ein Stueck (stream_inject=off)"},
           {fehlt, "auto", 2.5, 0, true, true, "2.5 s, stream_inject='auto' -> Abschnitte (auto, ab 2,5 s); Ausgabe: fliessend"},
           {fehlt, "auto", 2.4, 0, false, false, "2.4 s, stream_inject='auto' -> ein Stueck (auto, unter 2,5 s)"},
       }) {
    auto c = bauen_mit();
    roh_setzen(c->config(), f.ausgabeweg, f.stream_inject);
    const std::string name = f.zeile;
    auto lauf = c->_diktatlauf_beginnen();
    EXPECT_EQ(f.vorgerechnet > 0 ? c->_stream_enabled(f.dauer, f.vorgerechnet) : c->_stream_enabled(f.dauer),
              f.stueckweise)
        << name;
    EXPECT_EQ(c->_fliessend_einfuegen(f.dauer), f.fliessend) << name;
    EXPECT_EQ(lauf->weg.get(), f.stueckweise ? "Abschnitten" : "einem Stueck") << name;
    EXPECT_NE(log().find("weg: " + name), std::string::npos) << name;
  }
}

// A value that names no way counts as the default for the dictation and is
// named once; the setting keeps what the user stored.
TEST_F(EinmalRoute, AnInvalidSettingIsNamedOnceAndLeftAsItIs) {
  auto c = bauen_mit();
  roh_setzen(c->config(), "paste", "off");
  const std::string ausgabeweg = "ausgabeweg='paste' ist keiner der Wege (einfuegen, tippen, fliessend) -> 'einfuegen'";
  EXPECT_EQ(c->_ausgabeweg(), std::optional<std::string>("einfuegen"));
  EXPECT_EQ(c->_stream_modus(), "off");
  EXPECT_EQ(vorkommen(log(), ausgabeweg), 1u);
  EXPECT_EQ(c->config().get("ausgabeweg"), "paste");

  // Without the key, an invalid older switch is named once per dictation.
  roh_setzen(c->config(), nullptr, true);
  const std::string schalter = "stream_inject=true ist keiner der Werte (on/off/auto) -> 'off'";
  for (int diktat = 1; diktat <= 2; ++diktat) {
    c->_diktatlauf_beginnen();
    EXPECT_EQ(c->_stream_modus(), "off");
    EXPECT_EQ(c->_stream_modus(), "off");
    EXPECT_EQ(vorkommen(log(), schalter), static_cast<std::size_t>(diktat));
  }
}

// The judge names the reason: the road's own first, then the injector's,
// then whether anything was recognised at all.
TEST_F(EinmalRoute, TheJudgeOfAnEmptyDictationTakesTheFirstReason) {
  struct Fall {
    std::string stumm_grund;
    std::string injektor_grund;
    std::string roh;
    const char* code;
    bool gezeigt;
  };
  for (const Fall& f : std::vector<Fall>{{"passwortfeld", "rechte", "", "D-301", true},
                                         {"", "rechte", "", "D-306", true},
                                         {"", "", "roh", "D-304", true},
                                         {"", "", "", "D-305", true},
                                         {"unbekannt", "", "", "D-305", true},
                                         {"zwischenablage", "", "", "D-302", false}}) {
    fehler.clear();
    auto c = bauen_mit();
    auto lauf = c->_diktatlauf_beginnen();
    lauf->stumm_grund.set(f.stumm_grund);
    lauf->roh_erkannt.set(f.roh);
    c->text_injector()->grund = f.injektor_grund;
    c->_melde_leeres_diktat();
    EXPECT_EQ(lauf->diktat_code.get(), std::optional<std::string>(f.code)) << f.code;
    EXPECT_EQ(fehler.size(), f.gezeigt ? 1u : 0u) << f.code;
    const std::string grund = !f.stumm_grund.empty() ? f.stumm_grund
                              : !f.injektor_grund.empty() ? f.injektor_grund
                              : f.roh.empty() ? "nichts_erkannt"
                                              : "gefiltert";
    EXPECT_NE(lauf->flugschreiber->bericht().find("diktat_leer grund=" + grund + " code=" + f.code), std::string::npos)
        << f.code;
  }
}

// The injector's own sentence names what arrived and stands in place of the
// reason's text.
TEST_F(EinmalRoute, TheInjectorsOwnSentenceReplacesTheReasonsText) {
  auto c = bauen_mit();
  auto lauf = c->_diktatlauf_beginnen();
  c->text_injector()->grund = "rechte";
  c->text_injector()->meldung = "  Es kamen nur 3 von 9 Zeichen an.  ";
  c->_melde_leeres_diktat();
  EXPECT_EQ(fehler, std::vector<std::string>{"Es kamen nur 3 von 9 Zeichen an."});
}

// A text that arrived on another route than the chosen one is named quietly;
// without a route change nothing is said.
TEST_F(EinmalRoute, ARouteChangeIsNamedQuietly) {
  auto c = bauen_mit();
  c->_melde_wegwechsel();
  EXPECT_EQ(vorkommen(log(), "wegwechsel:"), 0u);
  auto injektor = c->text_injector();
  injektor->hinweis_key = injector::STRENG_TEXT;
  injektor->abweichung = injector::Abweichung{.gewaehlt = "Einfuegen", .genommen = "Tippen", .grund = "block"};
  c->_melde_wegwechsel();
  EXPECT_EQ(vorkommen(log(), "wegwechsel: gewaehlt=Einfuegen, genommen=Tippen, grund=block"), 1u);
  EXPECT_TRUE(fehler.empty());
  EXPECT_FALSE(c->banner_dauerhaft());
}

// Behind the program's own window a silent end is explained, once a run.
TEST_F(EinmalRoute, TheOwnWindowInFrontIsExplainedOnce) {
  const auto eigenes = desk->add_own_window({.pid = 0, .parent = 0, .class_name = "Quorvel", .style = 0,
                                             .password_char = 0, .visible = true, .iconic = false, .takes_text = false,
                                             .pump = platform::sim::Pump::answers, .slow_by = {}, .text = {}});
  desk->user_activates(eigenes);
  auto c = bauen_mit();
  for (int i = 0; i < 2; ++i) {
    auto lauf = c->_diktatlauf_beginnen();
    lauf->stumm_grund.set("zwischenablage");
    c->_melde_leeres_diktat();
  }
  EXPECT_TRUE(fehler.empty());
  EXPECT_EQ(vorkommen(log(), "diktat_leer: D-302 still, nicht angezeigt"), 2u);
  EXPECT_EQ(vorkommen(log(), "diktat_leer: eigenes Fenster vorn: einmal erklaert"), 1u);
}

}  // namespace
}  // namespace quorvel::start
