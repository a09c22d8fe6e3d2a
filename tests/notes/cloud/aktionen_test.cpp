#include "notes/cloud/aktionen.h"

#include "data_folders.h"
#include "notes/sprachnotizen/ablage_format.h"
#include "notes/sprachnotizen/ablage_ordner.h"
#include "phone/mailbox/base.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>

namespace quorvel::sprachnotizen::notizen_cloud {
namespace {

namespace fs = std::filesystem;
namespace netz = handy::briefkasten::netz;
using testing::read_file;
using testing::write_file;

const std::string U = "0f8fad5b-d9cb-469f-a165-70867728950e";

struct Gesendet {
  std::string methode;
  std::string url;
  Json koerper;
};

// The relay as a script: answers in turn, the last one repeated; each
// request kept with its decoded body.
struct Skript {
  std::deque<std::pair<int, Json>> antworten;
  std::vector<Gesendet> gesendet;
  bool offline = false;
  handy::relay::AnfrageFn fn() {
    return [this](std::string_view m, std::string_view url, const netz::Optionen& o) {
      if (offline) throw handy::briefkasten::NetzFehler("Netz: weg");
      gesendet.push_back({std::string(m), std::string(url), o.daten ? Json::parse(*o.daten) : Json()});
      auto [status, body] = antworten.front();
      if (antworten.size() > 1) antworten.pop_front();
      return netz::Antwort{status, {}, body.dump()};
    };
  }
};

Json satz(const std::string& id, long long rev, const std::string& text, bool weg = false) {
  return Json{{"id", id}, {"titel", "T"}, {"text", text}, {"prio", 2}, {"erledigt", false}, {"rev", rev},
              {"geloescht", weg}};
}

class NotizCloudAktionen : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ordner_ = work() / "Notizen";
    fs::create_directories(ordner_);
  }
  Lokal lokal(const std::string& name, const std::string& text) {
    typen::Notiz n = ablage::neu("T", typen::Prioritaet::ZWEI, typen::Quelle::GETIPPT, text);
    write_file(ordner_ / name, ablage::inhalt_bauen(n, {"cloud_id: " + U}));
    return *datei_lesen(ordner_, name).first;
  }
  std::size_t dateien() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(ordner_)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  Aktionen aktionen(CloudApi& api) {
    return Aktionen{api, ordner_, basis_, [this](int s, const Json&) { geprueft_.push_back(s); },
                    [this] { ++gemeldet_; }};
  }
  fs::path ordner_;
  std::map<std::string, Basis> basis_;
  std::vector<int> geprueft_;
  int gemeldet_ = 0;
};

TEST_F(NotizCloudAktionen, UploadAnswers) {
  Skript s;
  CloudApi api("http://relay", "pc", "k", s.fn());
  const Lokal L = lokal("T.md", "x");
  auto a = aktionen(api);

  s.antworten = {{201, {{"notiz", satz(U, 3, "x")}}}};
  a.hoch(U, L, std::nullopt, false);
  EXPECT_EQ(basis_.at(U).rev, 3);
  EXPECT_FALSE(s.gesendet.back().koerper.contains("basis_rev"));

  // Deleted in the cloud: one more try on its version, asking it back.
  s.gesendet.clear();
  s.antworten = {{409, {{"fehler", "geloescht"}, {"aktuell", satz(U, 7, "y", true)}}}, {200, {{"notiz", satz(U, 8, "x")}}}};
  a.hoch(U, L, 3, false);
  ASSERT_EQ(s.gesendet.size(), 2u);
  EXPECT_EQ(s.gesendet[1].koerper["basis_rev"], 7);
  EXPECT_EQ(s.gesendet[1].koerper["wiederherstellen"], true);
  EXPECT_EQ(basis_.at(U).rev, 8);

  // Without the current record: no second request.
  s.gesendet.clear();
  s.antworten = {{409, {{"fehler", "geloescht"}}}};
  EXPECT_THROW(a.hoch(U, L, 3, false), Einzel);
  EXPECT_EQ(s.gesendet.size(), 1u);
  EXPECT_EQ(geprueft_.back(), 409);

  // A conflict whose current record holds the same content: adopted.
  s.gesendet.clear();
  s.antworten = {{409, {{"fehler", "konflikt"}, {"aktuell", satz(U, 9, "x")}}}};
  a.hoch(U, L, 3, false);
  EXPECT_EQ(s.gesendet.size(), 1u);
  EXPECT_EQ(basis_.at(U).rev, 9);
  EXPECT_EQ(dateien(), 1u);

  // A conflict with a deleted current record: brought back.
  s.gesendet.clear();
  s.antworten = {{409, {{"fehler", "konflikt"}, {"aktuell", satz(U, 10, "z", true)}}}, {200, {{"notiz", satz(U, 11, "x")}}}};
  a.hoch(U, L, 3, false);
  ASSERT_EQ(s.gesendet.size(), 2u);
  EXPECT_EQ(s.gesendet[1].koerper["basis_rev"], 10);
  EXPECT_EQ(basis_.at(U).rev, 11);

  // Full cloud.
  s.antworten = {{429, {{"fehler", "zu_viele"}}}};
  EXPECT_THROW(a.hoch(U, L, 3, false), Einzel);
  EXPECT_TRUE(a.voll);
  s.antworten = {{200, Json::object()}};
  EXPECT_THROW(a.hoch(U, L, 3, false), Einzel);
  EXPECT_EQ(geprueft_.back(), 200);
}

TEST_F(NotizCloudAktionen, TooLongIsNeverSent) {
  Skript s;
  s.antworten = {{200, {{"notiz", satz(U, 1, "")}}}};
  CloudApi api("http://relay", "pc", "k", s.fn());
  auto a = aktionen(api);
  EXPECT_THROW(a.hoch(U, lokal("L.md", std::string(20001, 'a')), std::nullopt, false), Einzel);
  EXPECT_TRUE(s.gesendet.empty());
  a.hoch(U, lokal("L.md", std::string(20000, 'a')), std::nullopt, false);
  EXPECT_EQ(s.gesendet.size(), 1u);
}

TEST_F(NotizCloudAktionen, AConflictKeepsBothVersions) {
  Skript s;
  CloudApi api("http://relay", "pc", "k", s.fn());
  const Lokal L = lokal("T.md", "PC");
  auto a = aktionen(api);
  s.antworten = {{409, {{"fehler", "konflikt"}, {"aktuell", satz(U, 5, "Cloud")}}}, {201, {{"notiz", satz("x", 1, "PC")}}}};
  a.hoch(U, L, 4, false);
  EXPECT_EQ(dateien(), 2u);
  ASSERT_EQ(s.gesendet.size(), 2u);
  const std::string neu = s.gesendet[1].url.substr(s.gesendet[1].url.rfind('/') + 1);
  EXPECT_NE(neu, U);
  EXPECT_TRUE(uuid_gueltig(neu));
  EXPECT_FALSE(s.gesendet[1].koerper.contains("basis_rev"));
  EXPECT_EQ(basis_.at(U).rev, 5);
  EXPECT_EQ(gemeldet_, 1);
  const Scan scan = lokal_scannen(ordner_);
  EXPECT_EQ(scan.mit_id.at(U).notiz.text, "Cloud");
  EXPECT_EQ(scan.mit_id.at(neu).notiz.text, "PC");
}

// The PC version's upload is a new record: a server that answers it with
// yet another conflict must not make the sync write a new file each time.
TEST_F(NotizCloudAktionen, AConflictAnswerToTheInnerUploadEndsIt) {
  Skript s;
  CloudApi api("http://relay", "pc", "k", s.fn());
  const Lokal L = lokal("T.md", "PC");
  auto a = aktionen(api);
  s.antworten = {{409, {{"fehler", "konflikt"}, {"aktuell", satz(U, 5, "Cloud")}}},
                 {409, {{"fehler", "konflikt"}, {"aktuell", satz(U, 6, "Noch anders")}}},
                 {409, {{"fehler", "konflikt"}, {"aktuell", satz(U, 7, "Und wieder")}}},
                 {500, Json::object()}};
  EXPECT_NO_THROW(a.hoch(U, L, 4, false));
  EXPECT_EQ(dateien(), 2u);
  EXPECT_EQ(s.gesendet.size(), 2u);
  EXPECT_EQ(basis_.at(U).rev, 5);
}

TEST_F(NotizCloudAktionen, AConflictOnAnEditedFileChangesNothing) {
  Skript s;
  CloudApi api("http://relay", "pc", "k", s.fn());
  const Lokal L = lokal("T.md", "PC");
  write_file(ordner_ / "T.md", read_file(ordner_ / "T.md") + " bearbeitet");
  auto a = aktionen(api);
  EXPECT_THROW(a.konflikt(U, L, satz(U, 5, "Cloud")), Einzel);
  EXPECT_EQ(dateien(), 1u);
  EXPECT_TRUE(basis_.empty());
  EXPECT_EQ(gemeldet_, 0);
}

TEST_F(NotizCloudAktionen, LocalSide) {
  Skript s;
  CloudApi api("http://relay", "pc", "k", s.fn());
  auto a = aktionen(api);
  const Lokal L = lokal("T.md", "alt");
  a.lokal_setzen(U, L, satz(U, 2, "aus der Cloud"));
  EXPECT_EQ(datei_lesen(ordner_, "T.md").first->notiz.text, "aus der Cloud");
  Json anders = satz("1f8fad5b-d9cb-469f-a165-70867728950e", 1, "neu");
  anders["titel"] = "Anders";
  a.lokal_neu("1f8fad5b-d9cb-469f-a165-70867728950e", anders);
  EXPECT_TRUE(fs::exists(ordner_ / "Anders.md"));
  EXPECT_EQ(dateien(), 2u);

  // Into the trash only when untouched since the scan.
  const Lokal jetzt = *datei_lesen(ordner_, "T.md").first;
  write_file(ordner_ / "T.md", jetzt.roh + "!");
  EXPECT_THROW(a.lokal_in_korb(jetzt), Einzel);
  EXPECT_TRUE(fs::exists(ordner_ / "T.md"));
  const Lokal wieder = *datei_lesen(ordner_, "T.md").first;
  a.lokal_in_korb(wieder);
  EXPECT_FALSE(fs::exists(ordner_ / "T.md"));
  EXPECT_TRUE(fs::exists(ordner_ / ".papierkorb" / "T.md"));

  // Back from the trash under a new name when the old one is taken.
  write_file(ordner_ / "T.md", "belegt");
  a.aus_korb(U, "T.md", satz(U, 9, "zurück"));
  EXPECT_EQ(read_file(ordner_ / "T.md"), "belegt");
  const auto [zurueck, _] = datei_lesen(ordner_, "T (2).md");
  ASSERT_TRUE(zurueck);
  EXPECT_EQ(zurueck->notiz.text, "zurück");
  EXPECT_EQ(zurueck->cloud_id, U);
  EXPECT_EQ(gemeldet_, 4);
}

TEST_F(NotizCloudAktionen, CloudDeletion) {
  Skript s;
  CloudApi api("http://relay", "pc", "k", s.fn());
  auto a = aktionen(api);
  s.antworten = {{404, Json::object()}};
  a.cloud_loeschen(U);
  EXPECT_EQ(als_json(basis_.at(U)).dump(), R"({"rev":0,"fp":null,"geloescht":true})");
  const std::string V = "1f8fad5b-d9cb-469f-a165-70867728950e";
  basis_[V] = Basis{4, Fingerabdruck{"T", "x", 2, false}, false};
  a.cloud_loeschen(V);
  EXPECT_EQ(als_json(basis_.at(V)).dump(), R"({"rev":4,"fp":["T","x",2,false],"geloescht":true})");
  s.antworten = {{200, {{"notiz", satz(V, 5, "x", true)}}}};
  a.cloud_loeschen(V);
  EXPECT_EQ(basis_.at(V).rev, 5);
  s.antworten = {{400, Json::object()}};
  EXPECT_THROW(a.cloud_loeschen(V), Einzel);
  EXPECT_EQ(geprueft_.back(), 400);
  // No network: the base entry stays.
  s.offline = true;
  EXPECT_THROW(a.cloud_loeschen(V), Offline);
  EXPECT_EQ(basis_.at(V).rev, 5);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::notizen_cloud
