#include "phone/mailbox/onedrive.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <thread>

namespace quorvel::handy::briefkasten::onedrive {
namespace {

using Json = nlohmann::json;

// Graph on the loopback: a token endpoint and every other request answered
// by the test's function with status, body and an optional Location.
class FakeGraph {
 public:
  struct Anfrage {
    std::string methode, ziel, auth, typ, body;
  };
  struct Antwort {
    int status = 200;
    std::string body = "{}";
    std::string location = "";
  };
  std::function<Antwort(const Anfrage&)> antwort = [](const Anfrage&) { return Antwort{}; };

  FakeGraph() {
    srv_.Post("/token", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"access_token":"AT"})", "application/json");
    });
    const auto alle = [this](const httplib::Request& req, httplib::Response& res) {
      std::string ziel = req.target;
      const Anfrage a{req.method, ziel, req.get_header_value("Authorization"), req.get_header_value("Content-Type"),
                      req.body};
      Antwort r;
      {
        std::lock_guard l(m_);
        anfragen.push_back(a);
        r = antwort(a);
      }
      res.status = r.status;
      if (!r.location.empty()) res.set_header("Location", r.location);
      res.set_content(r.body, "application/json");
    };
    srv_.Get(".*", alle);
    srv_.Put(".*", alle);
    srv_.Delete(".*", alle);
    port_ = srv_.bind_to_any_port("127.0.0.1");
    faden_ = std::thread([this] { srv_.listen_after_bind(); });
  }
  ~FakeGraph() {
    srv_.stop();
    faden_.join();
  }
  std::string basis() const { return "http://127.0.0.1:" + std::to_string(port_); }
  OneDrive box() {
    auto konf = konfig("cid", {.token_url = basis() + "/token"});
    return OneDrive(std::make_shared<oauth::TokenHalter>(konf, "RT"), "PC 1", basis() + "/approot//");
  }

  std::mutex m_;
  std::vector<Anfrage> anfragen;

 private:
  httplib::Server srv_;
  int port_ = 0;
  std::thread faden_;
};

std::string fehler_von(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(OneDrive, PathsEncodeEachSegment) {
  EXPECT_EQ(pfad({"a b", "x/y"}), "a%20b/x%2Fy");
  EXPECT_EQ(pfad({"ä", "Az09-._~"}), "%C3%A4/Az09-._~");
  const auto k = konfig("cid");
  EXPECT_EQ(k.redirect_host, "localhost");
  EXPECT_EQ(k.port, 0);
  EXPECT_TRUE(k.zusatz_auth.empty());
  EXPECT_EQ(k.scope, "Files.ReadWrite.AppFolder offline_access");
}

TEST(OneDrive, TheListingFollowsNextLinksOnTheServicesOwnOriginOnly) {
  FakeGraph g;
  auto box = g.box();
  g.antwort = [&](const FakeGraph::Anfrage& a) {
    if (a.ziel.find("seite2") != std::string::npos)
      return FakeGraph::Antwort{200, Json{{"value", {{{"name", "b.qvn"}, {"file", Json::object()}}}}}.dump()};
    return FakeGraph::Antwort{200, Json{{"value",
                                         {{{"id", "F"}, {"name", "ordner"}, {"folder", Json::object()}},
                                          {{"id", "1"}, {"name", ""}, {"file", Json::object()}},
                                          {{"id", "2"}, {"name", "a.qvn"}, {"size", 9}, {"file", Json::object()}}}},
                                        {"@odata.nextLink", g.basis() + "/approot/seite2?x=1"}}
                                           .dump()};
  };
  EXPECT_EQ(box.liste_eingang(), (std::vector<Eintrag>{{"a.qvn", "2", 9}, {"b.qvn", "", std::nullopt}}));
  ASSERT_EQ(g.anfragen.size(), 2u);
  EXPECT_EQ(g.anfragen[0].ziel, "/approot:/PC%201/eingang:/children?$select=id,name,size,file");
  EXPECT_EQ(g.anfragen[0].auth, "Bearer AT");
  EXPECT_EQ(g.anfragen[1].ziel, "/approot/seite2?x=1");

  // A next link elsewhere would carry the token there.
  g.anfragen.clear();
  g.antwort = [&](const FakeGraph::Anfrage&) {
    return FakeGraph::Antwort{200, Json{{"value", Json::array()}, {"@odata.nextLink", "http://localhost:1/x"}}.dump()};
  };
  EXPECT_EQ(fehler_von([&] { box.liste_eingang(); }), "OneDrive-Liste: fremde Adresse");
  EXPECT_EQ(g.anfragen.size(), 1u);
  // A 404 on a later page empties the list; a service that always has more
  // gets a hundred requests.
  g.antwort = [&](const FakeGraph::Anfrage& a) {
    if (a.ziel.find("seite2") != std::string::npos) return FakeGraph::Antwort{404};
    return FakeGraph::Antwort{200, Json{{"value", {{{"name", "a"}, {"file", Json::object()}}}},
                                        {"@odata.nextLink", g.basis() + "/approot/seite2"}}
                                           .dump()};
  };
  EXPECT_TRUE(box.liste_eingang().empty());
  g.anfragen.clear();
  g.antwort = [&](const FakeGraph::Anfrage&) {
    return FakeGraph::Antwort{200, Json{{"value", {{{"name", "a"}, {"file", Json::object()}}}},
                                        {"@odata.nextLink", g.basis() + "/approot/weiter"}}
                                           .dump()};
  };
  EXPECT_EQ(box.liste_eingang().size(), 100u);
  EXPECT_EQ(g.anfragen.size(), 100u);
  for (int status : {409, 500}) {
    g.antwort = [&](const FakeGraph::Anfrage&) { return FakeGraph::Antwort{status}; };
    EXPECT_EQ(fehler_von([&] { box.liste_eingang(); }), "OneDrive-Liste: HTTP " + std::to_string(status));
  }
}

TEST(OneDrive, AContentRedirectIsFetchedOnceWithoutTheToken) {
  FakeGraph g;
  auto box = g.box();
  g.antwort = [&](const FakeGraph::Anfrage& a) {
    if (a.ziel.rfind("/download", 0) == 0) return FakeGraph::Antwort{200, "0123456789"};
    return FakeGraph::Antwort{302, "", g.basis() + "/download/abc"};
  };
  EXPECT_EQ(box.lade({"a.qvn", "", std::nullopt}, 10), "0123456789");
  ASSERT_EQ(g.anfragen.size(), 2u);
  EXPECT_EQ(g.anfragen[0].ziel, "/approot:/PC%201/eingang/a.qvn:/content");
  EXPECT_EQ(g.anfragen[1].auth, "");
  EXPECT_EQ(fehler_von([&] { box.lade({"a.qvn", "", std::nullopt}, 9); }), "Antwort zu gross");
  // A redirect that redirects again is not followed further.
  g.antwort = [&](const FakeGraph::Anfrage&) { return FakeGraph::Antwort{302, "", g.basis() + "/weiter"}; };
  EXPECT_EQ(fehler_von([&] { box.lade({"a.qvn", "", std::nullopt}, 10); }), "OneDrive-Laden: HTTP 302");
  g.antwort = [&](const FakeGraph::Anfrage&) { return FakeGraph::Antwort{302, "", "ftp://x/y"}; };
  EXPECT_EQ(fehler_von([&] { box.lade({"a.qvn", "", std::nullopt}, 10); }), "OneDrive-Laden: HTTP 302");
}

TEST(OneDrive, ReceiptsDeletesAndTheFolderCheckJudgeTheirStatuses) {
  FakeGraph g;
  auto box = g.box();
  box.lege_quittung("id 1");
  EXPECT_EQ(g.anfragen.back().methode, "PUT");
  EXPECT_EQ(g.anfragen.back().ziel, "/approot:/PC%201/quittung/id%201:/content");
  EXPECT_EQ(g.anfragen.back().typ, "application/octet-stream");
  EXPECT_EQ(g.anfragen.back().body, "");
  const struct {
    int status;
    std::function<void()> op;
    std::string fehler;
  } faelle[] = {
      {201, [&] { box.lege_quittung("x"); }, ""},
      {409, [&] { box.lege_quittung("x"); }, "OneDrive-Quittung: HTTP 409"},
      {404, [&] { box.loesche({"a", "", std::nullopt}); }, ""},
      {204, [&] { box.loesche({"a", "", std::nullopt}); }, ""},
      {403, [&] { box.loesche({"a", "", std::nullopt}); }, "OneDrive-Loeschen: HTTP 403"},
      {404, [&] { EXPECT_FALSE(box.pruefe_ordner()); }, ""},
      {200, [&] { EXPECT_TRUE(box.pruefe_ordner()); }, ""},
      {500, [&] { box.pruefe_ordner(); }, "OneDrive-Ordner: HTTP 500"},
      {404, [&] { box.lade({"a", "", std::nullopt}, 5); }, "OneDrive-Laden: HTTP 404"},
  };
  for (const auto& f : faelle) {
    g.antwort = [&](const FakeGraph::Anfrage&) { return FakeGraph::Antwort{f.status}; };
    EXPECT_EQ(fehler_von(f.op), f.fehler) << f.status;
  }
}

}  // namespace
}  // namespace quorvel::handy::briefkasten::onedrive
