#include "update/killswitch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "account/signatur_ring.h"
#include "core/config.h"
#include "core/version.h"
#include "fake_server/konto_server.h"
#include "config_folder.h"

namespace quorvel::killswitch {
namespace {

using testing::FakeKontoServer;
using testing::TestRing;

constexpr double JETZT = 1'800'000'000.0;

// Signs `payload_text` with `ring`: (payload Base64, signature Base64).
std::pair<std::string, std::string> signiert(const TestRing& ring, const std::string& payload_text) {
  const std::string token = ring.token_roh(payload_text);
  const auto punkt = token.find('.');
  return {token.substr(0, punkt), token.substr(punkt + 1)};
}

class Killswitch : public testing::ConfigFolderTest {
 protected:
  void SetUp() override {
    ConfigFolderTest::SetUp();
    signatur_ring::speicher_leeren();
    signatur_ring::setze_schluessel({ring.public_b64()});
    setze_schluessel(eigen.public_b64());
    setze_uhr([] { return JETZT; });
  }
  void TearDown() override {
    setze_schluessel(std::nullopt);
    setze_url(std::nullopt);
    setze_uhr({});
    signatur_ring::setze_schluessel({});
    signatur_ring::speicher_leeren();
    ConfigFolderTest::TearDown();
  }

  // An envelope signed with both keys.
  Json notiz(const Json& payload) const {
    const auto [p, s] = signiert(ring, payload.dump());
    return Json{{"payload", p}, {"sig", s}, {"sig2", signiert(eigen, payload.dump()).second}};
  }
  static Json pay(long long epoch, Json shattered = Json::array(), Json extra = Json::object()) {
    Json p{{"purpose", "killswitch"}, {"epoch", epoch}, {"shattered", std::move(shattered)}};
    for (const auto& [k, v] : extra.items()) p[k] = v;
    return p;
  }
  void cache_schreiben(const Json& blob) {
    std::filesystem::create_directories(_cache_pfad().parent_path());
    std::ofstream(_cache_pfad(), std::ios::binary) << blob.dump();
  }
  std::optional<Json> holen(const Json& blob) {
    server.skript("/killswitch.json", {FakeKontoServer::json(200, blob)});
    setze_url(server.basis() + "/killswitch.json");
    return fetch_and_cache(cfg);
  }
  std::set<std::string> gesperrt() { return _watermark(cfg).second; }

  TestRing ring, eigen, fremd;
  FakeKontoServer server;
  config::Config cfg;
};

TEST_F(Killswitch, EitherValidSignatureSufficesButSigIsRequiredAndBase64IsStrict) {
  const Json p = pay(1);
  const std::string text = p.dump();
  const auto [b64, sig_gut] = signiert(ring, text);
  const std::string sig_falsch = signiert(fremd, text).second;
  const std::string sig2_gut = signiert(eigen, text).second;
  const std::string sig2_falsch = signiert(fremd, text).second;
  struct Fall {
    const char* name;
    Json huelle;
    bool mit_schluessel;
    bool gilt;
  };
  const Fall faelle[] = {
      {"both valid", {{"payload", b64}, {"sig", sig_gut}, {"sig2", sig2_gut}}, true, true},
      {"only sig (older server)", {{"payload", b64}, {"sig", sig_gut}}, true, true},
      {"sig2 null", {{"payload", b64}, {"sig", sig_gut}, {"sig2", nullptr}}, true, true},
      {"sig2 valid, sig invalid", {{"payload", b64}, {"sig", sig_falsch}, {"sig2", sig2_gut}}, true, true},
      {"sig2 invalid, sig valid", {{"payload", b64}, {"sig", sig_gut}, {"sig2", sig2_falsch}}, true, true},
      {"both invalid", {{"payload", b64}, {"sig", sig_falsch}, {"sig2", sig2_falsch}}, true, false},
      {"sig missing, sig2 valid", {{"payload", b64}, {"sig2", sig2_gut}}, true, false},
      {"payload missing", {{"sig", sig_gut}, {"sig2", sig2_gut}}, true, false},
      {"no dedicated key: sig2 is not read", {{"payload", b64}, {"sig", sig_falsch}, {"sig2", sig2_gut}}, false, false},
      {"no dedicated key, sig valid", {{"payload", b64}, {"sig", sig_gut}, {"sig2", sig2_falsch}}, false, true},
      {"payload with a line break", {{"payload", b64.substr(0, 8) + "\n" + b64.substr(8)}, {"sig", sig_gut}}, true, false},
      {"signature with a blank", {{"payload", b64}, {"sig", " " + sig_gut}}, true, false},
      {"payload a number", {{"payload", 5}, {"sig", sig_gut}}, true, false},
      {"no object", Json::array({b64, sig_gut}), true, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    setze_schluessel(f.mit_schluessel ? eigen.public_b64() : "");
    signatur_ring::speicher_leeren();
    EXPECT_EQ(_parse_blob(f.huelle).has_value(), f.gilt);
  }
}

TEST_F(Killswitch, OnlyASignedObjectForTheKillSwitchIsANotice) {
  struct Fall {
    const char* name;
    std::string payload_text;
  };
  const Fall faelle[] = {
      {"purpose update", R"({"purpose":"update","epoch":1})"},
      {"purpose missing", R"({"epoch":1})"},
      {"purpose in other case", R"({"purpose":"Killswitch"})"},
      {"a list", R"([{"purpose":"killswitch"}])"},
      {"a text", R"("killswitch")"},
      {"no JSON", "purpose=killswitch"},
      {"bad UTF-8", "{\"purpose\":\"killswitch\",\"x\":\"\xff\"}"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto [p, s] = signiert(ring, f.payload_text);
    EXPECT_FALSE(_parse_blob(Json{{"payload", p}, {"sig", s}}).has_value());
  }
  const auto [p, s] = signiert(ring, R"({"purpose":"killswitch"})");
  EXPECT_TRUE(_parse_blob(Json{{"payload", p}, {"sig", s}}).has_value());
}

TEST_F(Killswitch, AFetchThatGivesNoNoticeChangesNothing) {
  setze_url(server.basis() + "/killswitch.json");
  EXPECT_FALSE(fetch_and_cache(cfg).has_value()) << "nothing published yet (404)";
  EXPECT_FALSE(std::filesystem::exists(_cache_pfad()));
  EXPECT_FALSE(std::filesystem::exists(_bin_pfad()));
  ASSERT_TRUE(holen(notiz(pay(3, {"1.0.5"}))).has_value());
  const std::string vorher = [&] {
    std::ifstream in(_cache_pfad());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  const std::vector<FakeKontoServer::Skript> fehler = {
      FakeKontoServer::json(404, {{"x", 1}}),
      FakeKontoServer::json(500, notiz(pay(9))),
      FakeKontoServer::abbruch(),
      FakeKontoServer::text(200, "kein json", "text/plain"),
      FakeKontoServer::text(200, std::string(HOECHSTENS_BYTES + 10, ' ') + notiz(pay(9)).dump(), "application/json"),
  };
  for (const auto& s : fehler) {
    server.skript("/killswitch.json", {s});
    EXPECT_FALSE(fetch_and_cache(cfg).has_value());
  }
  std::ifstream in(_cache_pfad());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), vorher);
  EXPECT_EQ(_watermark(cfg).first, 3);
  ASSERT_FALSE(server.anfragen().empty());
  EXPECT_EQ(server.anfragen().back().kopfwert("User-Agent"), std::optional<std::string>(_UA));
}

TEST_F(Killswitch, TheEpochOnlyGrowsTheSameEpochAddsAndAHigherOneReplaces) {
  ASSERT_TRUE(holen(notiz(pay(5, {"1.0.5"}))).has_value());
  EXPECT_EQ(gesperrt(), (std::set<std::string>{"1.0.5"}));
  cfg.set("ks_last_reached", 111);

  EXPECT_FALSE(holen(notiz(pay(4, Json::array()))).has_value()) << "a replayed older notice";
  EXPECT_EQ(_watermark(cfg).first, 5);
  EXPECT_EQ(gesperrt(), (std::set<std::string>{"1.0.5"}));
  EXPECT_EQ(cfg.get("ks_last_reached"), 111) << "the reach time is not renewed";
  EXPECT_EQ(_cached_payload()->at("epoch"), 5);

  ASSERT_TRUE(holen(notiz(pay(5, {"1.0.6"}))).has_value());
  EXPECT_EQ(gesperrt(), (std::set<std::string>{"1.0.5", "1.0.6"}));
  EXPECT_EQ(cfg.get("ks_last_reached"), static_cast<long long>(JETZT));

  ASSERT_TRUE(holen(notiz(pay(6, {"1.0.6"}))).has_value());
  EXPECT_EQ(gesperrt(), (std::set<std::string>{"1.0.6"})) << "1.0.5 released";
  EXPECT_EQ(_watermark(cfg).first, 6);
  EXPECT_EQ(_cached_payload()->at("epoch"), 6);
}

TEST_F(Killswitch, AVerifiedNoticeWithUnreadableFieldsStoresNothing) {
  struct Fall {
    const char* name;
    Json epoch, shattered;
    bool fehler;
  };
  const Fall faelle[] = {
      {"epoch text", "abc", Json::array(), true},
      {"epoch list", Json::array({1}), Json::array(), true},
      {"epoch fraction text", "1.5", Json::array(), true},
      {"shattered a text", 1, "1.0.5", true},
      {"shattered a number", 1, 3, true},
      {"shattered true", 1, true, true},
      {"epoch integer text", " 7 ", Json::array({"1.0.5"}), false},
      {"epoch fraction cut", 2.9, Json::array(), false},
      {"epoch null, shattered false", nullptr, false, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    std::filesystem::remove(_cache_pfad());
    std::filesystem::remove(_bin_pfad());
    for (const char* k : {"ks_max_epoch", "ks_shattered_versions"}) cfg.set(k, nullptr);
    Json p{{"purpose", "killswitch"}, {"epoch", f.epoch}, {"shattered", f.shattered}};
    if (f.fehler) {
      EXPECT_THROW(holen(notiz(p)), NotizFehler);
      EXPECT_FALSE(std::filesystem::exists(_cache_pfad()));
      EXPECT_FALSE(std::filesystem::exists(_bin_pfad()));
      EXPECT_TRUE(cfg.get("ks_max_epoch").is_null());
    } else {
      EXPECT_TRUE(holen(notiz(p)).has_value());
    }
  }
  EXPECT_EQ(_watermark(cfg).first, 0);
}

TEST_F(Killswitch, OverlappingFetchesNeverLowerTheEpochOrLiftABlock) {
  setze_url(server.basis() + "/killswitch.json");
  for (int runde = 0; runde < 5; ++runde) {
    const long long basis = 10 * (runde + 1);
    server.anhalten("/killswitch.json");
    server.skript("/killswitch.json", {FakeKontoServer::json(200, notiz(pay(basis + 2, {"neu"}))),
                                       FakeKontoServer::json(200, notiz(pay(basis + 1, {"alt"})))});
    std::jthread a([&] { (void)fetch_and_cache(cfg); });
    std::jthread b([&] { (void)fetch_and_cache(cfg); });
    ASSERT_TRUE(server.warte_auf(static_cast<std::size_t>(2 * runde + 2)));
    server.loslassen();
    a.join();
    b.join();
    EXPECT_EQ(_watermark(cfg).first, basis + 2);
    EXPECT_EQ(gesperrt(), (std::set<std::string>{"neu"}));
  }
}

TEST_F(Killswitch, EvaluateFollowsTheWatermarkFirstThenTheCachedNotice) {
  const long long jetzt = static_cast<long long>(JETZT);
  struct Fall {
    const char* name;
    std::optional<Json> payload;  // none: no cache file
    std::vector<std::string> marke;
    Json erreicht;
    std::string version, status;
  };
  const Json tage7{{"offline_deadline_days", 7}};
  const Fall faelle[] = {
      {"nothing at all", std::nullopt, {}, nullptr, "1.0.5", ALLOWED},
      {"offline start, blocked by the watermark", std::nullopt, {"1.0.5"}, nullptr, "1.0.5", SHATTERED},
      {"cache names it, watermark does not", pay(1, {"1.0.5"}), {}, nullptr, "1.0.5", SHATTERED},
      {"another version blocked", pay(1, {"1.0.4"}), {"1.0.4"}, nullptr, "1.0.5", ALLOWED},
      {"8 days offline", pay(1, {}, tage7), {}, jetzt - 8 * 86400, "1.0.5", SHATTERED},
      {"exactly 7 days offline", pay(1, {}, tage7), {}, jetzt - 604800, "1.0.5", ALLOWED},
      {"never reached", pay(1, {}, tage7), {}, nullptr, "1.0.5", ALLOWED},
      {"numeric order of min_supported", pay(1, {}, {{"min_supported", "1.0.10"}}), {}, nullptr, "1.0.9", FORCED_UPDATE},
      {"at min_supported", pay(1, {}, {{"min_supported", "1.0.10"}}), {}, nullptr, "1.0.10", ALLOWED},
      {"forced", pay(1, {}, {{"forced", {"1.0.5"}}}), {}, nullptr, "1.0.5", FORCED_UPDATE},
      {"shattered beside forced", pay(1, {"1.0.5"}, {{"forced", {"1.0.5"}}}), {}, nullptr, "1.0.5", SHATTERED},
      {"empty version is the running one", pay(1, {version::VERSION}), {}, nullptr, "", SHATTERED},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    std::filesystem::remove(_cache_pfad());
    if (f.payload) cache_schreiben(notiz(*f.payload));
    _set_watermark(cfg, 1, f.marke);
    cfg.set("ks_last_reached", f.erreicht);
    const auto [status, info] = evaluate(f.version, cfg);
    EXPECT_EQ(status, f.status);
    if (f.payload) {
      EXPECT_EQ(info, (Json{{"safe", nullptr}, {"latest", nullptr}, {"latest_url", nullptr},
                            {"latest_sha256", nullptr}, {"pakete", Json::object()}}));
    } else {
      EXPECT_EQ(info, Json::object());
    }
  }
}

TEST_F(Killswitch, EvaluateRaisesForFieldsItCannotRead) {
  for (const Json& extra : {Json{{"offline_deadline_days", "sieben"}}, Json{{"forced", true}},
                            Json{{"forced", "1.0.5"}}, Json{{"shattered", 2}}}) {
    SCOPED_TRACE(extra.dump());
    Json p = pay(1);
    for (const auto& [k, v] : extra.items()) p[k] = v;
    cache_schreiben(notiz(p));
    EXPECT_THROW(evaluate("1.0.5", cfg), NotizFehler);
  }
  cache_schreiben(notiz(pay(1)));
  cfg.set("ks_last_reached", "gestern");
  EXPECT_THROW(evaluate("1.0.5", cfg), NotizFehler);
}

TEST_F(Killswitch, ABlockSurvivesTheLossOfEitherStoreAndAnEditedCache) {
  ASSERT_TRUE(holen(notiz(pay(2, {"1.0.5"}, {{"pakete", {{"1.0.6", std::string(64, 'a')}}}}))).has_value());
  EXPECT_EQ(evaluate("1.0.5", cfg).second["pakete"]["1.0.6"], std::string(64, 'a'));

  std::filesystem::remove(_bin_pfad());
  EXPECT_EQ(evaluate("1.0.5", cfg).first, SHATTERED) << "settings alone";
  _write_bin({{"max_epoch", 2}, {"shattered_versions", {"1.0.5"}}, {"self_shattered", false}});
  for (const char* k : {"ks_max_epoch", "ks_shattered_versions", "ks_self_shattered"}) cfg.set(k, nullptr);
  std::filesystem::remove(_cache_pfad());
  EXPECT_EQ(evaluate("1.0.5", cfg).first, SHATTERED) << "the protected file alone, offline";
  EXPECT_EQ(_watermark(cfg).first, 2);

  // The protected file holds no plain text.
  std::ifstream in(_bin_pfad(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).find("1.0.5"), std::string::npos);

  // A cache edited by hand is no notice.
  Json blob = notiz(pay(2, {"1.0.7"}));
  cache_schreiben(blob);
  ASSERT_TRUE(_cached_payload().has_value());
  const std::string ersatz = signiert(ring, pay(2, Json::array()).dump()).first;
  blob["payload"] = ersatz;
  cache_schreiben(blob);
  EXPECT_FALSE(_cached_payload().has_value());
}

TEST_F(Killswitch, TheWatermarkIsStoredSortedWithoutDuplicatesAndReadsTheOldFlag) {
  _set_watermark(cfg, 3, {"1.0.5", "1.0.5", " ", "1.0.4"}, 99);
  EXPECT_EQ(cfg.get("ks_shattered_versions"), Json({"1.0.4", "1.0.5"}));
  EXPECT_EQ(cfg.get("ks_max_epoch"), 3);
  EXPECT_EQ(cfg.get("ks_last_reached"), 99);
  EXPECT_EQ(_read_bin(), (Json{{"max_epoch", 3}, {"shattered_versions", {"1.0.4", "1.0.5"}}, {"self_shattered", false}}));
  _set_watermark(cfg, 3, {version::VERSION});
  EXPECT_EQ(cfg.get("ks_self_shattered"), true);

  // The older single-flag form stands for the cached notice's list.
  std::filesystem::remove(_bin_pfad());
  cfg.set("ks_shattered_versions", nullptr);
  cfg.set("ks_self_shattered", true);
  cache_schreiben(notiz(pay(1, {"1.0.5"})));
  EXPECT_EQ(gesperrt(), (std::set<std::string>{"1.0.5"}));
  std::filesystem::remove(_cache_pfad());
  EXPECT_TRUE(gesperrt().empty());
  cfg.set("ks_max_epoch", "kaputt");
  EXPECT_EQ(_watermark(cfg).first, 0);
}

TEST_F(Killswitch, OnlyAFreshStampRenewsTheReachTime) {
  const long long jetzt = static_cast<long long>(JETZT);
  struct Fall {
    const char* name;
    Json pay;
    Json bekannt;
    std::optional<long long> erwartet;
  };
  const Fall faelle[] = {
      {"2 days old", {{"ausgestellt", jetzt - 2 * 86400}}, nullptr, jetzt},
      {"4 days old", {{"ausgestellt", jetzt - 4 * 86400}}, nullptr, std::nullopt},
      {"older than the known stamp", {{"ausgestellt", jetzt - 100}}, jetzt - 50, std::nullopt},
      {"2 days ahead", {{"ausgestellt", jetzt + 2 * 86400}}, nullptr, std::nullopt},
      {"without a stamp", Json::object(), nullptr, jetzt},
      {"stamp 0", {{"ausgestellt", 0}}, nullptr, std::nullopt},
      {"stamp unreadable", {{"ausgestellt", "gestern"}}, nullptr, std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    cfg.set("ks_last_ausgestellt", f.bekannt);
    EXPECT_EQ(_erreicht_zeit(cfg, f.pay), f.erwartet);
  }
  cfg.set("ks_last_ausgestellt", nullptr);
  (void)_erreicht_zeit(cfg, {{"ausgestellt", jetzt - 10}});
  EXPECT_EQ(cfg.get("ks_last_ausgestellt"), jetzt - 10);
}

TEST(KillswitchVersion, TuplesAndTheTargetOfAForcedUpdate) {
  using T = std::array<long long, 3>;
  const std::pair<const char*, T> tupel[] = {
      {"1.2.3", {1, 2, 3}}, {"1.10", {1, 10, 0}}, {"1.2.3.4", {1, 2, 3}}, {"1.x.3", {1, 0, 3}},
      {"2.0b1", {2, 1, 0}}, {"", {0, 0, 0}},       {"99999999999999999999999.1", {LLONG_MAX, 1, 0}},
  };
  for (const auto& [text, t] : tupel) EXPECT_EQ(_ver_tuple(text), t) << text;

  struct Fall {
    Json info;
    std::string installiert, verfuegbar, ziel;
  };
  const Fall faelle[] = {
      {{{"latest", "1.0.62"}}, "1.0.64", "", ""},
      {{{"latest", "1.0.62"}}, "1.0.64", "1.0.70", "1.0.70"},
      {{{"latest", "1.0.65"}}, "1.0.64", "1.0.70-beta", "1.0.65"},
      {{{"latest", "1.1"}}, "1.0.64", "", ""},
      {{{"latest", " 1.0.66 "}}, "1.0.64", "", "1.0.66"},
      {{{"latest", "1..66"}}, "1.0.64", "", ""},
      {Json::array({"1.0.70"}), "1.0.64", "", ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(pflicht_ziel(f.info, f.installiert, f.verfuegbar), f.ziel) << f.info.dump();
}

}  // namespace
}  // namespace quorvel::killswitch
