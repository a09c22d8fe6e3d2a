#include "phone/mailbox/anbieter.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <thread>

#include "phone/mailbox/cloud_ids.h"
#include "phone/mailbox/dropbox.h"
#include "phone/mailbox/nextcloud.h"

namespace quorvel::handy::briefkasten::anbieter {
namespace {

using Json = nlohmann::ordered_json;

class Registry : public ::testing::Test {
 protected:
  void TearDown() override {
    cloud_ids::setze_fuer_test(std::nullopt);
    oauth::alle_schliessen();
  }
  static void ids(std::map<std::string, std::string> ids) { cloud_ids::setze_fuer_test(cloud_ids::Identitaeten{ids, {}}); }
};

TEST_F(Registry, ProvidersWithoutAClientIdAreNotOffered) {
  const struct {
    std::map<std::string, std::string> ids;
    std::vector<std::string> erwartet;
  } faelle[] = {
      {{}, {"nextcloud"}},
      {{{"gdrive", "g"}}, {"gdrive", "nextcloud"}},
      {{{"gdrive", "g"}, {"onedrive", "o"}, {"dropbox", "d"}}, {"gdrive", "onedrive", "dropbox", "nextcloud"}},
      {{{"dropbox", ""}, {"fremd", "x"}}, {"nextcloud"}},
  };
  for (const auto& f : faelle) {
    ids(f.ids);
    EXPECT_EQ(verfuegbare(), f.erwartet);
  }
  EXPECT_FALSE(cloud_ids::verfuegbar("fremd"));
  EXPECT_EQ(namen().at("gdrive"), "Google Drive");
  bool geoeffnet = false;
  AnmeldeOptionen o;
  o.open_browser = [&](const std::string&) { geoeffnet = true; };
  for (const char* k : {"onedrive", "fremd"}) {
    try {
      anmelden(k, o);
      ADD_FAILURE() << k;
    } catch (const BriefkastenFehler& e) {
      EXPECT_STREQ(e.what(), "Anbieter nicht eingerichtet");
    }
  }
  EXPECT_FALSE(geoeffnet);
}

TEST_F(Registry, TestAddressesReachTheSignInAndTheMailbox) {
  ids({{"dropbox", "d"}});
  EXPECT_EQ(oauth_konfig("dropbox").port, 53682);
  EXPECT_EQ(oauth_konfig("dropbox", {{"port", "0"}}).port, 0);
  const Endpunkte nur_box = {{"api", "http://127.0.0.1:1/2"}, {"content", "http://127.0.0.1:1/c"}};
  EXPECT_EQ(oauth_konfig("dropbox", nur_box).token_url, dropbox::TOKEN_URL);
  EXPECT_EQ(nur_box.size(), 2u);
  EXPECT_EQ(oauth_konfig("onedrive", {{"redirect_host", "127.0.0.1"}}).redirect_host, "127.0.0.1");
  EXPECT_THROW(oauth_konfig("nextcloud"), std::invalid_argument);
  EXPECT_THROW(oauth_konfig("dropbox", {{"redirect_host", "x"}}), std::invalid_argument);

  Endpunkte e = nur_box;
  e["token_url"] = "http://127.0.0.1:1/token";
  const auto box = baue("dropbox", Json{{"refresh_token", "RT"}}, "PC", {}, e);
  const auto* d = dynamic_cast<const dropbox::Dropbox*>(box.get());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->api, "http://127.0.0.1:1/2");
  EXPECT_EQ(d->content, "http://127.0.0.1:1/c");
  EXPECT_EQ(d->halter->konf.token_url, "http://127.0.0.1:1/token");
  EXPECT_EQ(d->halter->refresh_token(), "RT");

  const auto nc = baue("nextcloud", Json{{"server", "cloud.example.org"}, {"nutzer", "a"}, {"app_passwort", "p"}}, "PC",
                       {}, {{"unbekannt", "x"}});
  EXPECT_EQ(dynamic_cast<const nextcloud::Nextcloud&>(*nc).server, "https://cloud.example.org");
  try {
    baue("nextcloud", Json{{"server", "s"}, {"nutzer", "a"}}, "PC");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("app_passwort"), std::string::npos);
  }
  EXPECT_THROW(baue("fremd", Json{{"refresh_token", "RT"}}, "PC"), std::invalid_argument);
}

TEST_F(Registry, AnOAuthSignInKeepsOnlyTheRefreshToken) {
  httplib::Server token;
  token.Post("/token", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"access_token":"AT","refresh_token":"RT","expires_in":3600})", "application/json");
  });
  const int port = token.bind_to_any_port("127.0.0.1");
  std::thread faden([&] { token.listen_after_bind(); });
  ids({{"gdrive", "g"}});
  AnmeldeOptionen o;
  o.endpunkte = {{"token_url", "http://127.0.0.1:" + std::to_string(port) + "/token"}};
  o.open_browser = [](const std::string& url) {
    httplib::Params p;
    httplib::detail::parse_query_text(url.substr(url.find('?') + 1), p);
    const std::string umleitung = p.find("redirect_uri")->second;
    httplib::Client c(umleitung.substr(0, umleitung.find('/', 7)));
    c.Get("/callback?code=C&state=" + p.find("state")->second);
  };
  EXPECT_EQ(anmelden("gdrive", o), (Json{{"refresh_token", "RT"}}));
  token.stop();
  faden.join();
}

}  // namespace
}  // namespace quorvel::handy::briefkasten::anbieter
