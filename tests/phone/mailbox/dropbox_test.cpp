#include "phone/mailbox/dropbox.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <thread>

namespace quorvel::handy::briefkasten::dropbox {
namespace {

using Json = nlohmann::ordered_json;

// Dropbox on the loopback: a token endpoint and every API path answered by
// the test's function; each request is kept.
class FakeDropbox {
 public:
  struct Anfrage {
    std::string pfad, arg, typ, body;
  };
  std::function<std::pair<int, std::string>(const Anfrage&)> antwort = [](const Anfrage&) {
    return std::pair{200, std::string("{}")};
  };

  FakeDropbox() {
    srv_.Post("/oauth2/token", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"access_token":"AT"})", "application/json");
    });
    srv_.Post("/2/.*", [this](const httplib::Request& req, httplib::Response& res) {
      const Anfrage a{req.path, req.get_header_value("Dropbox-API-Arg"), req.get_header_value("Content-Type"), req.body};
      std::pair<int, std::string> r;
      {
        std::lock_guard l(m_);
        anfragen.push_back(a);
        r = antwort(a);
      }
      res.status = r.first;
      res.set_content(r.second, "application/json");
    });
    port_ = srv_.bind_to_any_port("127.0.0.1");
    faden_ = std::thread([this] { srv_.listen_after_bind(); });
  }
  ~FakeDropbox() {
    srv_.stop();
    faden_.join();
  }
  std::string url(const std::string& pfad) const { return "http://127.0.0.1:" + std::to_string(port_) + pfad; }
  Dropbox box(const std::string& pc_id = "PC") {
    auto konf = konfig("cid", {.token_url = url("/oauth2/token")});
    return Dropbox(std::make_shared<oauth::TokenHalter>(konf, "RT"), pc_id, url("/2//"), url("/2/"));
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

TEST(Dropbox, TheListingWalksItsPagesAndTakesOnlyNamedFiles) {
  FakeDropbox fake;
  fake.antwort = [](const FakeDropbox::Anfrage& a) {
    const Json b = Json::parse(a.body);
    if (a.pfad == "/2/files/list_folder")
      return std::pair{200, Json{{"entries",
                                  {{{".tag", "folder"}, {"name", "unter"}},
                                   {{".tag", "deleted"}, {"name", "weg"}},
                                   {{".tag", "file"}, {"name", ""}},
                                   {{".tag", "file"}, {"name", "a.qvn"}, {"path_display", "/PC/eingang/a.qvn"}, {"size", 7}}}},
                                 {"has_more", true},
                                 {"cursor", "c1"}}
                                .dump()};
    if (b["cursor"] == "c1")
      return std::pair{200, Json{{"entries", nullptr}, {"has_more", true}, {"cursor", "c2"}}.dump()};
    return std::pair{200, Json{{"entries", {{{".tag", "file"}, {"name", "b.qvn"}}}}}.dump()};
  };
  auto box = fake.box();
  EXPECT_EQ(box.liste_eingang(), (std::vector<Eintrag>{{"a.qvn", "/PC/eingang/a.qvn", 7}, {"b.qvn", "", std::nullopt}}));
  ASSERT_EQ(fake.anfragen.size(), 3u);
  EXPECT_EQ(fake.anfragen[0].body, R"({"path": "/PC/eingang"})");
  EXPECT_EQ(fake.anfragen[0].typ, "application/json");
  EXPECT_EQ(fake.anfragen[1].pfad, "/2/files/list_folder/continue");
  EXPECT_EQ(fake.anfragen[2].body, R"({"cursor": "c2"})");

  // A missing inbox lists empty; a continuation's 409 fails the listing.
  fake.antwort = [](const FakeDropbox::Anfrage& a) {
    if (a.pfad == "/2/files/list_folder") return std::pair{409, std::string("{}")};
    return std::pair{500, std::string()};
  };
  EXPECT_TRUE(box.liste_eingang().empty());
  fake.antwort = [](const FakeDropbox::Anfrage& a) {
    if (a.pfad == "/2/files/list_folder")
      return std::pair{200, Json{{"entries", {{{".tag", "file"}, {"name", "x"}}}}, {"has_more", true}, {"cursor", "c"}}.dump()};
    return std::pair{409, std::string("{}")};
  };
  EXPECT_EQ(fehler_von([&] { box.liste_eingang(); }), "Dropbox-Liste: HTTP 409");
  // A Dropbox that always has more ends after a hundred pages.
  std::size_t seiten = 0;
  fake.antwort = [&](const FakeDropbox::Anfrage&) {
    ++seiten;
    return std::pair{200, Json{{"entries", {{{".tag", "file"}, {"name", "x"}}}}, {"has_more", true}, {"cursor", "c"}}.dump()};
  };
  EXPECT_EQ(box.liste_eingang().size(), 100u);
  EXPECT_EQ(seiten, 100u);
  for (const std::string& kaputt : {std::string("[]"), std::string(R"({"entries":[1]})"), std::string(R"({"has_more":true})"),
                                    std::string("\xff")}) {
    fake.antwort = [&](const FakeDropbox::Anfrage&) { return std::pair{200, kaputt}; };
    EXPECT_THROW(box.liste_eingang(), BriefkastenFehler) << kaputt;
  }
}

TEST(Dropbox, FilesAndReceiptsGoByPathWithTheArgumentInItsHeader) {
  FakeDropbox fake;
  auto box = fake.box("PCä😀");
  fake.antwort = [](const FakeDropbox::Anfrage& a) {
    if (a.pfad == "/2/files/download") return std::pair{200, std::string("QVN1-bytes")};
    return std::pair{200, std::string("{}")};
  };
  EXPECT_EQ(box.lade({"n \"x\".qvn", "ignoriert", std::nullopt}, 10), "QVN1-bytes");
  EXPECT_EQ(fehler_von([&] { box.lade({"n.qvn", "", std::nullopt}, 9); }), "Antwort zu gross");
  box.lege_quittung("id-1");
  box.loesche({"n.qvn", "", std::nullopt});
  EXPECT_TRUE(box.pruefe_ordner());
  ASSERT_EQ(fake.anfragen.size(), 5u);
  EXPECT_EQ(fake.anfragen[0].arg, R"({"path":"/PC\u00e4\ud83d\ude00/eingang/n \"x\".qvn"})");
  EXPECT_EQ(fake.anfragen[0].body, "");
  EXPECT_EQ(fake.anfragen[2].pfad, "/2/files/upload");
  EXPECT_EQ(fake.anfragen[2].arg, R"({"path":"/PC\u00e4\ud83d\ude00/quittung/id-1","mode":"overwrite","mute":true})");
  EXPECT_EQ(fake.anfragen[2].typ, "application/octet-stream");
  EXPECT_EQ(fake.anfragen[3].body, R"({"path": "/PC\u00e4\ud83d\ude00/eingang/n.qvn"})");
  EXPECT_EQ(fake.anfragen[4].pfad, "/2/files/get_metadata");

  const struct {
    int status;
    std::function<void()> op;
    std::string fehler;
  } faelle[] = {
      {409, [&] { box.loesche({"n", "", std::nullopt}); }, ""},
      {403, [&] { box.loesche({"n", "", std::nullopt}); }, "Dropbox-Loeschen: HTTP 403"},
      {409, [&] { EXPECT_FALSE(box.pruefe_ordner()); }, ""},
      {500, [&] { box.pruefe_ordner(); }, "Dropbox-Ordner: HTTP 500"},
      {409, [&] { box.lege_quittung("x"); }, "Dropbox-Quittung: HTTP 409"},
      {404, [&] { box.lade({"n", "", std::nullopt}, 10); }, "Dropbox-Laden: HTTP 404"},
      {429, [&] { box.liste_eingang(); }, "Dropbox-Liste: HTTP 429"},
  };
  for (const auto& f : faelle) {
    fake.antwort = [&](const FakeDropbox::Anfrage&) { return std::pair{f.status, std::string("{}")}; };
    EXPECT_EQ(fehler_von(f.op), f.fehler) << f.status;
  }
}

TEST(Dropbox, TheSignInUsesTheRegisteredPortAndAsksForOfflineAccess) {
  const auto a = konfig("cid");
  const auto b = konfig("cid", {.port = 0});
  EXPECT_EQ(a.port, 53682);
  EXPECT_EQ(b.port, 0);
  EXPECT_EQ(a.scope, "files.content.read files.content.write");
  EXPECT_EQ(a.zusatz_auth, (std::vector<std::pair<std::string, std::string>>{{"token_access_type", "offline"}}));
  EXPECT_TRUE(a.client_secret.empty());
  EXPECT_EQ(a.token_url, TOKEN_URL);
}

}  // namespace
}  // namespace quorvel::handy::briefkasten::dropbox
