#include "notes/cloud/abbildung.h"

#include "scoped_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel::sprachnotizen::notizen_cloud {
namespace {

using Json = nlohmann::ordered_json;
using typen::Notiz;
using typen::Prioritaet;
using typen::Quelle;
using typen::Status;

const std::string LACHEN = "\xF0\x9F\x98\x80";  // U+1F600, two units
const std::string HALB = "\xED\xA0\xBD";        // a lone U+D83D

Notiz notiz(std::string titel, std::string text) {
  return Notiz{"a.md", std::move(titel), Prioritaet::EINS, Status::OFFEN, Quelle::SPRACHE, "", std::move(text), true};
}

TEST(NotizCloudAbbildung, CountingAndCuttingInUtf16Units) {
  EXPECT_EQ(utf16_laenge("a" + LACHEN), 3u);
  EXPECT_EQ(utf16_laenge(""), 0u);
  EXPECT_EQ(utf16_laenge("ä" + HALB), 2u);
  const std::string drei = "a" + LACHEN + "b";
  const struct {
    std::size_t grenze;
    std::string ergebnis;
  } faelle[] = {{0, ""}, {1, "a"}, {2, "a"}, {3, "a" + LACHEN}, {4, drei}, {99, drei}};
  for (const auto& f : faelle) EXPECT_EQ(js_kuerzen(drei, f.grenze), f.ergebnis) << f.grenze;
  EXPECT_EQ(ohne_einzelne_surrogate("x" + HALB + "y" + LACHEN), "xy" + LACHEN);
}

TEST(NotizCloudAbbildung, TitleNormalForm) {
  const struct {
    Json titel;
    std::string norm;
  } faelle[] = {
      {nullptr, ""},
      {false, ""},
      {"", ""},
      {"a\r\nb", "a  b"},
      {std::string(81, 'x'), std::string(80, 'x')},
      {std::string(79, 'x') + LACHEN, std::string(79, 'x')},
      {std::string(78, 'x') + LACHEN, std::string(78, 'x') + LACHEN},
      {"vor" + HALB + "nach", "vornach"},
      {42, "42"},
  };
  for (const auto& f : faelle) EXPECT_EQ(titel_norm(f.titel), f.norm) << f.titel.dump();
}

TEST(NotizCloudAbbildung, CloudFingerprint) {
  for (const Json& prio : {Json(0), Json(4), Json("1"), Json(nullptr)}) {
    EXPECT_EQ(fp_cloud(Json{{"prio", prio}}).prio, 2) << prio.dump();
  }
  EXPECT_EQ(fp_cloud(Json{{"prio", 3}}).prio, 3);
  for (const Json& erledigt : {Json(1), Json("true"), Json(nullptr)}) {
    EXPECT_FALSE(fp_cloud(Json{{"erledigt", erledigt}}).erledigt) << erledigt.dump();
  }
  EXPECT_TRUE(fp_cloud(Json{{"erledigt", true}}).erledigt);
  const Fingerabdruck leer = fp_cloud(Json{{"text", nullptr}});
  EXPECT_EQ(leer, (Fingerabdruck{"", "", 2, false}));
  EXPECT_EQ(als_json(leer).dump(), R"(["","",2,false])");
  EXPECT_EQ(fp_cloud(Json::array()), leer);
}

// A long local title and the record the cloud made of it read as the same.
TEST(NotizCloudAbbildung, ALongTitleMatchesItsCutForm) {
  const Notiz lokal = notiz(std::string(100, 't'), "Text");
  const Json satz{{"titel", std::string(80, 't')}, {"text", "Text"}, {"prio", 1}, {"erledigt", false}};
  EXPECT_EQ(fp_lokal(lokal), fp_cloud(satz));
  Notiz n = lokal;
  cloud_uebernehmen(satz)(n);
  EXPECT_EQ(n.titel, std::string(100, 't'));
  const Json anders{{"titel", "Neu"}, {"text", "T2"}, {"prio", 3}, {"erledigt", true}, {"quelle", "x"}};
  cloud_uebernehmen(anders)(n);
  EXPECT_EQ(n.titel, "Neu");
  EXPECT_EQ(n.text, "T2");
  EXPECT_EQ(n.prioritaet, Prioritaet::DREI);
  EXPECT_EQ(n.status, Status::ERLEDIGT);
  EXPECT_EQ(n.quelle, Quelle::SPRACHE);
  EXPECT_EQ(n.id, "a.md");
}

TEST(NotizCloudAbbildung, BaseEntry) {
  const Basis leer = basis_aus(Json::object());
  EXPECT_EQ(als_json(leer).dump(), R"({"rev":0,"fp":["","",2,false],"geloescht":false})");
  const Basis b = basis_aus(Json{{"rev", 3.9}, {"geloescht", "ja"}});
  EXPECT_EQ(b.rev, 3);
  EXPECT_TRUE(b.geloescht);
  EXPECT_EQ(basis_aus(Json{{"rev", "17"}}).rev, 17);
  EXPECT_THROW(basis_aus(Json{{"rev", "x"}}), std::invalid_argument);
  EXPECT_THROW(basis_aus(Json{{"rev", Json::array({1})}}), std::invalid_argument);
}

TEST(NotizCloudAbbildung, CloudIds) {
  const std::string gut = "0f8fad5b-d9cb-469f-a165-70867728950e";
  EXPECT_TRUE(cloud_gueltig(Json{{"id", gut}}));
  for (const Json& satz : {Json{{"id", "0F8FAD5B-D9CB-469F-A165-70867728950E"}}, Json{{"id", gut + "0"}},
                           Json{{"id", gut + "\n"}}, Json{{"id", "{" + gut + "}"}}, Json::array({gut}), Json(gut),
                           Json(nullptr), Json::object(), Json{{"id", 5}}}) {
    EXPECT_FALSE(cloud_gueltig(satz)) << satz.dump();
  }
}

// The zone is set for the test and read again on both ends.
struct Zone {
  explicit Zone(const char* tz) : env(std::in_place, "TZ", std::string(tz)) { ::tzset(); }
  ~Zone() {
    env.reset();
    ::tzset();
  }
  std::optional<testing::ScopedEnv> env;
};

TEST(NotizCloudAbbildung, CreationTimes) {
  Zone zone("CET-1");
  EXPECT_EQ(iso_aus_ms(0), "1970-01-01T01:00:00+01:00");
  EXPECT_EQ(iso_aus_ms(1999), "1970-01-01T01:00:01+01:00");
  EXPECT_EQ(iso_aus_ms(86400000), "1970-01-02T01:00:00+01:00");
  EXPECT_EQ(iso_aus_ms("86400000"), "1970-01-02T01:00:00+01:00");
  EXPECT_EQ(iso_aus_ms(-1), "1970-01-01T00:59:59+01:00");
  // Unusable values give now: a time stamp of this year's form, not the epoch.
  for (const Json& w : {Json(nullptr), Json("abc"), Json(1e300), Json::array()}) {
    EXPECT_NE(iso_aus_ms(w).substr(0, 4), "1970") << w.dump();
    EXPECT_EQ(iso_aus_ms(w).size(), 25u);
  }
}

TEST(NotizCloudAbbildung, NewNotesAndUploadFields) {
  const Json satz{{"titel", "T"}, {"text", "x"}, {"prio", 1}, {"erledigt", true}, {"quelle", "handy"}, {"erstellt", 0}};
  Notiz n = notiz_aus_cloud(satz);
  EXPECT_EQ(n.id, "");
  EXPECT_EQ(n.quelle, Quelle::HANDY);
  EXPECT_EQ(n.status, Status::ERLEDIGT);
  EXPECT_TRUE(n.lesbar);
  EXPECT_EQ(notiz_aus_cloud(Json{{"quelle", "sprache"}}).quelle, Quelle::GETIPPT);
  EXPECT_EQ(felder(notiz("Grüße\nzwei", "t")).dump(), R"({"titel":"Grüße\nzwei","text":"t","prio":1,"erledigt":false})");
  EXPECT_TRUE(hochladbar(notiz("", std::string(20000, 'a'))));
  EXPECT_FALSE(hochladbar(notiz("", std::string(20001, 'a'))));
  std::string breit;
  for (int i = 0; i < 10000; ++i) breit += LACHEN;
  EXPECT_TRUE(hochladbar(notiz("", breit)));
  EXPECT_FALSE(hochladbar(notiz("", breit + "a")));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::notizen_cloud
