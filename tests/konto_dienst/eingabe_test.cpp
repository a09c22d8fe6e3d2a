#include "dienst_fixture.h"
#include "konto/eingabe.h"

namespace quorvel::konto::testing {
namespace {

using Eingabe = DienstTest;

TEST_F(Eingabe, BadBodiesAreRefusedWithACodeAndStoreNothing) {
  const std::string tief = std::string(40, '[') + std::string(40, ']');
  const std::string tief_objekt = "{\"email\":" + std::string(33, '[') + std::string(33, ']') + "}";
  struct Fall {
    std::string name;
    std::string body;
    int status;
    std::string code;
  };
  const std::vector<Fall> faelle = {
      {"malformed", R"({"email": "x@y.z", "password": )", 400, "bad_data"},
      {"array", R"(["x@y.z", "passwort1"])", 400, "bad_data"},
      {"text", R"("x@y.z")", 400, "bad_data"},
      {"deep array", tief, 400, "bad_data"},
      {"deep member", tief_objekt, 400, "bad_data"},
      {"invalid utf-8", "{\"email\": \"x\xff@y.z\", \"password\": \"passwort1\"}", 400, "bad_data"},
      {"control character", R"({"email": "x\u0007@y.z", "password": "passwort1"})", 400, "signup_bad_input"},
      {"line break", R"({"email": "x@y.z\r\nBcc: a@b.c", "password": "passwort1"})", 400, "signup_bad_input"},
      {"overlong password", R"({"email": "x@y.z", "password": ")" + std::string(1025, 'p') + "\"}", 400,
       "signup_bad_input"},
      {"password not text", R"({"email": "x@y.z", "password": 12345678})", 400, "signup_bad_input"},
  };
  for (const auto& f : faelle) {
    auto r = roh("POST", "/signup", f.body);
    EXPECT_EQ(r.status, f.status) << f.name;
    EXPECT_EQ(r.body.value("code", ""), f.code) << f.name;
  }
  auto gross = roh("POST", "/signup", R"({"email": "x@y.z", "pad": ")" + std::string(1024 * 1024, 'a') + "\"}");
  EXPECT_EQ(gross.status, 413);
  EXPECT_EQ(gross.body.value("code", ""), "too_much_data");
  EXPECT_EQ(post("/login", {{"email", "x@y.z"}, {"password", "passwort1"}}).body["code"], "bad_credentials");
  EXPECT_EQ(post("/login", {{"email", "x@y.z"}, {"password", std::string(1025, 'p')}}).body["code"],
            "login_bad_input");
}

TEST_F(Eingabe, SqlLookingTextIsOnlyText) {
  EXPECT_EQ(post("/signup", {{"email", "robert');DROP TABLE konten;--@example.org"}, {"password", "passwort1"}}).status,
            400);
  auto t = anmelden("x'OR'1'='1@example.org");
  ASSERT_TRUE(t.contains("access"));
  EXPECT_EQ(post("/login", {{"email", "y'OR'1'='1@example.org"}, {"password", "richtig-geheim"}}).body["code"],
            "bad_credentials");
  auto name = post("/login", {{"email", "x'OR'1'='1@example.org"}, {"password", "richtig-geheim"},
                              {"fingerprint", "fp-2"}, {"device_name", "PC'); DELETE FROM sitzungen; --"}});
  ASSERT_EQ(name.status, 200);
  auto liste = get("/devices", name.body["access"]);
  EXPECT_EQ(liste.body["devices"].size(), 2u);
  EXPECT_EQ(post("/login", {{"email", "x'OR'1'='1@example.org"}, {"password", "richtig-geheim"},
                            {"device_name", "PC\u0001"}})
                .body["code"],
            "bad_data");
}

TEST_F(Eingabe, AnUnknownPathAnswersWithACode) {
  auto r = post("/gibt/es/nicht", nlohmann::json::object());
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body.value("code", ""), "unknown_endpoint");
}

TEST_F(Eingabe, NoLogLineCarriesASecretOrAnAddress) {
  ::testing::internal::CaptureStderr();
  auto t = anmelden("geheim.adresse@example.org", "sehr-geheimes-passwort");
  post("/refresh", {{"refresh", t["refresh"]}, {"next_refresh", std::string(43, 'A')}, {"app_version", "1"}});
  post("/refresh", {{"refresh", t["refresh"]}, {"next_refresh", std::string(43, 'B')}, {"app_version", "1"}});
  uhr_ += 100;
  post("/refresh", {{"refresh", t["refresh"]}, {"next_refresh", std::string(43, 'C')}, {"app_version", "1"}});
  post("/reset/start", {{"email", "geheim.adresse@example.org"}});
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[konto]"), std::string::npos);
  for (const std::string& geheim : {std::string("geheim.adresse"), std::string("sehr-geheimes-passwort"),
                                    t["refresh"].get<std::string>(), t["access"].get<std::string>().substr(0, 20),
                                    std::string(43, 'A')})
    EXPECT_EQ(log.find(geheim), std::string::npos) << geheim;
}

TEST(EingabeTeile, AddressesAndTruth) {
  EXPECT_TRUE(eingabe::ist_adresse("a@b"));
  EXPECT_FALSE(eingabe::ist_adresse("@b"));
  EXPECT_FALSE(eingabe::ist_adresse("a@"));
  EXPECT_FALSE(eingabe::ist_adresse("a@b@c"));
  EXPECT_FALSE(eingabe::ist_adresse("a b@c"));
  EXPECT_FALSE(eingabe::ist_adresse(std::string(250, 'a') + "@b.cd"));
  EXPECT_EQ(eingabe::normiert("AbC@ExAmple.ORG"), "abc@example.org");
  EXPECT_EQ(eingabe::getrimmt("  x y \t"), "x y");
}

}  // namespace
}  // namespace quorvel::konto::testing
