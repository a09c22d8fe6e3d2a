#include "phone/mailbox/gdrive.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <thread>

namespace quorvel::handy::briefkasten::gdrive {
namespace {

using Json = nlohmann::json;

// Drive on the loopback: items in memory, the two query forms the mailbox
// sends, folder and receipt creation, download and delete.
class FakeDrive {
 public:
  struct Datei {
    std::string id, name, eltern;
    bool ordner = false;
    bool papierkorb = false;
    Json size = nullptr;
    std::string inhalt = "";
  };
  std::vector<Datei> dateien;
  std::vector<std::string> wege;  // method and target of each API request
  std::vector<Json> angelegt;
  std::optional<int> seiten_ohne_ende;
  int status_loeschen = 204;

  FakeDrive() {
    srv_.Post("/token", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"access_token":"AT"})", "application/json");
    });
    srv_.Get("/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m_);
      wege.push_back("GET " + req.get_param_value("q"));
      res.set_content(liste(req).dump(), "application/json");
    });
    srv_.Get(R"(/drive/v3/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m_);
      wege.push_back("LADEN " + req.target);
      for (const auto& d : dateien)
        if (d.id == req.matches[1].str()) return res.set_content(d.inhalt, "application/octet-stream");
      res.status = 404;
    });
    srv_.Delete(R"(/drive/v3/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m_);
      wege.push_back("DELETE " + req.path);
      res.status = status_loeschen;
    });
    srv_.Post("/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m_);
      const Json b = Json::parse(req.body);
      angelegt.push_back(b);
      wege.push_back("POST " + b["name"].get<std::string>());
      const std::string id = "neu" + std::to_string(angelegt.size());
      dateien.push_back({id, b["name"], b["parents"][0], b.value("mimeType", "") == "application/vnd.google-apps.folder"});
      res.set_content(Json{{"id", id}}.dump(), "application/json");
    });
    port_ = srv_.bind_to_any_port("127.0.0.1");
    faden_ = std::thread([this] { srv_.listen_after_bind(); });
  }
  ~FakeDrive() {
    srv_.stop();
    faden_.join();
  }
  std::string basis() const { return "http://127.0.0.1:" + std::to_string(port_); }
  GDrive box(const std::string& pc_id = "PC") {
    auto konf = konfig("cid", "sec", {.token_url = basis() + "/token"});
    return GDrive(std::make_shared<oauth::TokenHalter>(konf, "RT"), pc_id, basis() + "/drive/v3//");
  }
  void baum(const std::string& pc_id = "PC") {
    dateien.push_back({"W", "Quorvel Notizen", "", true});
    dateien.push_back({"P", pc_id, "W", true});
    dateien.push_back({"E", "eingang", "P", true});
  }

 private:
  Json liste(const httplib::Request& req) {
    const std::string q = req.get_param_value("q");
    std::smatch m;
    Json files = Json::array();
    static const std::regex nach_name(
        R"(name = '((?:[^'\\]|\\.)*)' and mimeType = 'application/vnd.google-apps.folder' and trashed = false(?: and '([^']*)' in parents)?)");
    static const std::regex in_ordner(R"('([^']*)' in parents and trashed = false)");
    if (std::regex_match(q, m, nach_name)) {
      const std::string name = std::regex_replace(m[1].str(), std::regex(R"(\\(.))"), "$1");
      for (const auto& d : dateien)
        if (d.ordner && !d.papierkorb && d.name == name && (!m[2].matched || d.eltern == m[2].str()))
          files.push_back({{"id", d.id}, {"name", d.name}});
    } else if (std::regex_match(q, m, in_ordner)) {
      for (const auto& d : dateien) {
        if (d.papierkorb || d.eltern != m[1].str()) continue;
        Json f{{"id", d.id}};
        if (!d.name.empty()) f["name"] = d.name;
        if (!d.size.is_null()) f["size"] = d.size;
        files.push_back(f);
      }
    }
    Json antwort{{"files", files}};
    if (seiten_ohne_ende) antwort["nextPageToken"] = "weiter";
    return antwort;
  }

  std::mutex m_;
  httplib::Server srv_;
  int port_ = 0;
  std::thread faden_;
};

TEST(GDrive, FoldersAreFoundOnceAndARoutinePassIsOneRequest) {
  FakeDrive d;
  d.baum();
  d.dateien.push_back({"U", "unter", "E", true});
  d.dateien.push_back({"a/1", "a.qvn", "E", false, false, "12", "INHALT"});
  d.dateien.push_back({"b", "b.qvn", "E", false, false, "0"});
  d.dateien.push_back({"c", "c.qvn", "E", false, false, 0});
  d.dateien.push_back({"x", "", "E"});
  d.dateien.push_back({"t", "weg.qvn", "E", false, true});
  auto box = d.box();
  const auto liste = box.liste_eingang();
  EXPECT_EQ(liste, (std::vector<Eintrag>{{"unter", "U", std::nullopt},
                                         {"a.qvn", "a/1", 12},
                                         {"b.qvn", "b", 0},
                                         {"c.qvn", "c", std::nullopt}}));
  ASSERT_EQ(d.wege.size(), 4u);
  EXPECT_EQ(d.wege[1], "GET name = 'PC' and mimeType = 'application/vnd.google-apps.folder' and trashed = false and 'W' in parents");
  d.wege.clear();
  box.liste_eingang();
  EXPECT_EQ(d.wege.size(), 1u);
  EXPECT_TRUE(box.pruefe_ordner());
  EXPECT_EQ(d.wege.size(), 1u);
  EXPECT_EQ(box.lade(liste[1], 6), "INHALT");
  EXPECT_EQ(d.wege.back(), "LADEN /drive/v3/files/a%2F1?alt=media");
  box.loesche(liste[1]);
  d.status_loeschen = 404;
  box.loesche(liste[1]);
  d.status_loeschen = 403;
  try {
    box.loesche(liste[1]);
    ADD_FAILURE();
  } catch (const BriefkastenFehler& e) {
    EXPECT_STREQ(e.what(), "Drive-Loeschen: HTTP 403");
  }
  try {
    box.lade({"n", "fehlt", std::nullopt}, 10);
    ADD_FAILURE();
  } catch (const BriefkastenFehler& e) {
    EXPECT_STREQ(e.what(), "Drive-Laden: HTTP 404");
  }
}

TEST(GDrive, AReceiptMakesTheMissingFoldersBelowTheRootButNeverTheRoot) {
  {
    FakeDrive d;
    auto box = d.box();
    EXPECT_TRUE(box.liste_eingang().empty());
    EXPECT_EQ(d.wege.size(), 1u);
    EXPECT_FALSE(box.pruefe_ordner());
    try {
      box.lege_quittung("n1");
      ADD_FAILURE();
    } catch (const BriefkastenFehler& e) {
      EXPECT_STREQ(e.what(), "Drive: Ordner der Kopplung fehlt");
    }
    EXPECT_TRUE(d.angelegt.empty());
  }
  FakeDrive d;
  d.dateien.push_back({"W", "Quorvel Notizen", "", true});
  d.dateien.push_back({"W2", "Quorvel Notizen", "", true});
  d.dateien.push_back({"Q", "quittung", "neu1", true, true});
  auto box = d.box("PC'\\x");
  box.lege_quittung("n1");
  ASSERT_EQ(d.angelegt.size(), 3u);
  EXPECT_EQ(d.angelegt[0], (Json{{"name", "PC'\\x"}, {"mimeType", "application/vnd.google-apps.folder"}, {"parents", {"W"}}}));
  EXPECT_EQ(d.angelegt[1]["name"], "quittung");
  EXPECT_EQ(d.angelegt[1]["parents"], Json::array({"neu1"}));
  EXPECT_EQ(d.angelegt[2], (Json{{"name", "n1"}, {"parents", {"neu2"}}}));
  EXPECT_NE(std::find(d.wege.begin(), d.wege.end(),
                      "GET name = 'PC\\'\\\\x' and mimeType = 'application/vnd.google-apps.folder' and trashed = false "
                      "and 'W' in parents"),
            d.wege.end());
  d.wege.clear();
  box.lege_quittung("n2");
  EXPECT_EQ(d.wege, std::vector<std::string>{"POST n2"});
}

TEST(GDrive, AListingStopsAfterAHundredPages) {
  FakeDrive d;
  d.baum();
  d.dateien.push_back({"a", "a.qvn", "E"});
  auto box = d.box();
  box.pruefe_ordner();
  box.liste_eingang();
  d.seiten_ohne_ende = 1;
  d.wege.clear();
  EXPECT_EQ(box.liste_eingang().size(), 100u);
  EXPECT_EQ(d.wege.size(), 100u);
  EXPECT_EQ(q("a'b\\c"), "a\\'b\\\\c");
  const auto k = konfig("cid", "sec");
  EXPECT_EQ(k.zusatz_auth, (std::vector<std::pair<std::string, std::string>>{{"access_type", "offline"},
                                                                              {"prompt", "consent select_account"}}));
  EXPECT_EQ(k.client_secret, "sec");
}

}  // namespace
}  // namespace quorvel::handy::briefkasten::gdrive
