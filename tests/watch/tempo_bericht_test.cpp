#include "watch/tempo_bericht.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../account/konto_fixture.h"
#include "account/legal_acceptance.h"
#include "core/json_text.h"
#include "data_folders.h"
#include "models/asr_policy.h"
#include "models/perf_tracker.h"
#include "test_files.h"
#include "watch/diagnostic_consent.h"
#include "watch/schrumpfen.h"

namespace quorvel::tempo_bericht {
namespace {

using nlohmann::json;

TEST(TempoBerichtWerte, TheRulesKeepOnlyWhatTheyCanRead) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(_als_anteil(1.7), 1.0);
  EXPECT_EQ(_als_anteil(-0.2), 0.0);
  EXPECT_EQ(_als_anteil("0.25"), 0.25);
  EXPECT_FALSE(_als_anteil(true));
  EXPECT_FALSE(_als_anteil(Json(std::nan(""))));
  EXPECT_FALSE(_als_zahl(-1));
  EXPECT_FALSE(_als_zahl(true));
  EXPECT_FALSE(_als_zahl(Json(inf)));
  EXPECT_EQ(_als_zahl(2.34567, 3), 2.346);
  EXPECT_EQ(_als_zahl(812.36, 1), 812.4);
  EXPECT_EQ(_als_zahl(12.3456, 3), 12.346);
  EXPECT_EQ(_als_zahl("1.5"), 1.5);
  EXPECT_EQ(_als_int(12.9), 12);
  EXPECT_EQ(_als_int("7"), 7);
  EXPECT_EQ(_als_int("7.9"), 7);
  EXPECT_EQ(_als_int(-3), -3);
  EXPECT_EQ(_als_int(true), 1);
  for (const Json& w : {Json("abc"), Json::array({1}), Json(inf), Json(std::nan("")), Json()}) EXPECT_FALSE(_als_int(w)) << w;
  EXPECT_EQ(_als_str("  x  "), "x");
  EXPECT_FALSE(_als_str("   "));
  EXPECT_EQ(_als_str(std::string(70, 'a'), 64)->size(), 64u);
}

class TempoBericht : public testing::DataFolderTest {
 protected:
  std::filesystem::path schreibe(const std::string& name, const std::string& text) {
    auto p = work() / name;
    testing::write_file(p, text);
    return p;
  }
};

TEST_F(TempoBericht, TheComputeBackendIsTheServersLastReportInItsTail) {
  struct Fall {
    const char* was;
    std::string log;
    std::optional<std::string> rechenwerk;
  };
  const std::string vulkan = "whisper_backend_init_gpu: using Vulkan0 backend\n";
  const std::string cpu = "whisper_backend_init_gpu: no GPU found\n";
  const Fall faelle[] = {
      {"vulkan then none", vulkan + "x\n" + cpu, "cpu"},
      {"cuda last", cpu + "whisper_backend_init_gpu:using CUDA0 backend\n", "cuda"},
      {"metal last", vulkan + "whisper_backend_init_gpu: using Metal backend\n", std::nullopt},
      {"nothing", "whisper_init: ok\n", std::nullopt},
      {"only before the tail", vulkan + std::string(2 * 1024 * 1024, 'x'), std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(_rechenwerk_aus_protokoll(schreibe("w.log", f.log)), f.rechenwerk) << f.was;
  EXPECT_FALSE(_rechenwerk_aus_protokoll(work() / "fehlt.log"));
}

TEST_F(TempoBericht, TheReportHoldsWhatItsSourcesSayAndItsIdIgnoresTheTime) {
  const Json nur_backend{{"backend", "whispercpp"}};
  config::ObjektQuelle cfg(nur_backend);
  auto d = sammle(cfg, work() / "kein_perf.json", work() / "kein.log");
  EXPECT_EQ(d["backend"], "whispercpp");
  EXPECT_EQ(d["format"], 1);
  EXPECT_EQ(d["rechenwerk"], "unbekannt");
  EXPECT_EQ(d["bericht_id"].get<std::string>().size(), 32u);
  EXPECT_TRUE(d.contains("gemessen_at"));
  EXPECT_FALSE(d.contains("sprache"));
  EXPECT_FALSE(d.contains("warmhalten"));
  EXPECT_FALSE(d.contains("t_fenster_median"));

  const Json einstellungen{{"backend", "faster-whisper"}, {"language", "DE"}, {"modell_warmhalten", 0}};
  config::ObjektQuelle cfg2(einstellungen);
  const auto perf = schreibe("perf.json", R"({"format": 1, "t_fenster_median": 1.2345, "n_samples": "7.9",
      "kaltstart_anteil": 1.7, "load_ms": 812.36, "messkontext": "ABCDEFABCDEFABCDEFABCDEF", "n_gesamt": true})");
  auto e = sammle(cfg2, perf, std::nullopt);
  EXPECT_EQ(e["rechenwerk"], "cpu");
  EXPECT_EQ(e["t_fenster_median"], 1.234);
  EXPECT_EQ(e["n_samples"], 7);
  EXPECT_EQ(e["kaltstart_anteil"], 1.0);
  EXPECT_EQ(e["load_ms"], 812.4);
  EXPECT_EQ(e["n_gesamt"], 1);
  EXPECT_EQ(e["warmhalten"], false);
  EXPECT_FALSE(e.contains("messkontext"));
  EXPECT_FALSE(e.contains("sprache"));
  auto wieder = sammle(cfg2, perf, std::nullopt);
  EXPECT_EQ(wieder["bericht_id"], e["bericht_id"]);

  // Format 2: a median without its counter is no figure, and figures of
  // another recogniser configuration are none at all.
  const auto perf2 = schreibe("perf2.json", R"({"format": 2, "n_verlauf": 0, "t_fenster_median": 1.234,
      "n_gesamt": 4, "messkontext": ")" + telemetry::context_key(cfg2) + R"("})");
  auto f = sammle(cfg2, perf2, std::nullopt);
  EXPECT_EQ(f["format"], 2);
  EXPECT_FALSE(f.contains("t_fenster_median"));
  EXPECT_EQ(f["n_gesamt"], 4);
  EXPECT_EQ(f["messkontext"], telemetry::context_key(cfg2));
  const auto fremd = schreibe("perf3.json", R"({"format": 2, "n_gesamt": 4, "messkontext": "0123456789abcdef01234567"})");
  auto g = sammle(cfg2, fremd, std::nullopt);
  EXPECT_EQ(g["format"], 2);
  EXPECT_FALSE(g.contains("n_gesamt"));
  EXPECT_FALSE(g.contains("messkontext"));
}

TEST(TempoBerichtGrenze, TheSignatureIgnoresTimeIdAndOrderAndTheCapKeepsTheCoreFigures) {
  const Json a{{"backend", "whispercpp"}, {"gemessen_at", 1}, {"bericht_id", "x"}, {"n_gesamt", 3}};
  const Json b{{"n_gesamt", 3}, {"backend", "whispercpp"}, {"gemessen_at", 99}};
  EXPECT_EQ(signatur(a), signatur(b));
  EXPECT_EQ(signatur(a).size(), 64u);
  EXPECT_NE(signatur(a), signatur(Json{{"backend", "whispercpp"}}));

  EXPECT_EQ(begrenze(Json()), Json::object());
  const Json eingabe{{"app_version", "1.0.68-" + std::string(63, 'a')}, {"unbekannt", 1}, {"n_gesamt", 3}};
  const Json kopie = eingabe;
  auto r = begrenze(eingabe);
  EXPECT_EQ(eingabe, kopie) << "the input stays";
  EXPECT_FALSE(r.contains("unbekannt"));
  EXPECT_EQ(r["app_version"].get<std::string>().size(), 64u);
  const Json kurz{{"app_version", "1.0.68-" + std::string(33, 'a')}};
  EXPECT_EQ(begrenze(kurz)["app_version"].get<std::string>().size(), 40u) << "a small report keeps it whole";

  // A report over the cap: the tighter bounds first, then the drop order,
  // then the report's own order.
  Json gross = Json::object();
  for (const auto& f : ERLAUBTE_FELDER()) gross[f] = 1;
  gross["fehlercode_haeufigst"] = "D-303";
  gross["app_version"] = "1.0.68-" + std::string(40, 'a');
  gross["bericht_id"] = std::string(32, 'a');
  auto voll = begrenze(gross);
  EXPECT_LT(schrumpfen::groesse(voll), MAX_BYTES);
  EXPECT_TRUE(voll.contains("fehlercode_haeufigst")) << "it fits without dropping";
  EXPECT_EQ(voll["app_version"].get<std::string>().size(), 47u);

  schrumpfen::Plan plan{.max_bytes = 40, .felder = {}, .grenze = [](const std::string&) { return 64; }, .enger = {},
                        .nach_jedem_engeren = false, .streichen = {"b"}, .zuletzt_alle = true};
  const Json klein{{"a", std::string(20, 'x')}, {"b", std::string(20, 'y')}, {"c", std::string(20, 'z')}};
  EXPECT_EQ(schrumpfen::schrumpfe(klein, plan), (Json{{"c", std::string(20, 'z')}}));
}

// The schedule under a real consent of a signed-in account.
class TempoFaellig : public quorvel::testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    diagnostic_consent::_vergessen();
  }
  void TearDown() override {
    diagnostic_consent::_vergessen();
    KontoTest::TearDown();
  }
  void freigeben() {
    auto st = angemeldet("tempo");
    const std::string subject = "u-tempo";
    st.legal_proof = rechtsnachweis(subject);
    st.diagnostic_proof = server.token({{"purpose", diagnostic_consent::PROOF_PURPOSE},
                                        {"sub", subject},
                                        {"active", true},
                                        {"version", diagnostic_consent::VERSION},
                                        {"epoch", 1},
                                        {"granted_at", 1766000000}});
    st.diagnostic_disabled_locally = false;
    account::save_state(st);
    ASSERT_TRUE(diagnostic_consent::allowed());
  }
};

TEST_F(TempoFaellig, FourHoursOrAFirstMeasurement) {
  const double jetzt = 1800000000;
  Json leer = Json::object();
  EXPECT_FALSE(faellig(config::ObjektQuelle(leer), jetzt)) << "no consent";
  freigeben();
  for (const Json& mark : {Json(), Json(0), Json("kaputt")}) {
    Json c{{"tempo_gesendet_at", mark}};
    EXPECT_TRUE(faellig(config::ObjektQuelle(c), jetzt)) << mark;
  }
  Json gemessen{{"tempo_gesendet_at", jetzt - 14400}, {"tempo_messung_gesendet", true}};
  EXPECT_TRUE(faellig(config::ObjektQuelle(gemessen), jetzt));
  gemessen["tempo_gesendet_at"] = jetzt - 14399;
  EXPECT_FALSE(faellig(config::ObjektQuelle(gemessen), jetzt));
  // Without a measurement sent, the current setup's file decides early.
  Json ohne{{"tempo_gesendet_at", jetzt - 60}, {"tempo_messung_gesendet", false}};
  const auto pfad = asr_policy::perf_path(config::ObjektQuelle(ohne));
  EXPECT_FALSE(faellig(config::ObjektQuelle(ohne), jetzt)) << "no file";
  testing::write_file(pfad, R"({"n_gesamt": 0})");
  EXPECT_FALSE(faellig(config::ObjektQuelle(ohne), jetzt));
  testing::write_file(pfad, R"({"n_gesamt": 3})");
  EXPECT_TRUE(faellig(config::ObjektQuelle(ohne), jetzt));
}

}  // namespace
}  // namespace quorvel::tempo_bericht
