// The notes-cloud sync against the real account service: two PCs of one
// account, each with its own relay box and notes folder. A note made on one
// comes to the other, a change there comes back, and a recording waiting on
// the server is taken in once and gone from the server afterwards.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "account/account.h"
#include "account/anmeldung.h"
#include "account/token_pruefung.h"
#include "core/paths.h"
#include "data_folders.h"
#include "konto/krypto.h"
#include "konto/speicher/speicher.h"
#include "laufender_dienst.h"
#include "notes/cloud/dienst.h"
#include "notes/cloud/haken.h"
#include "notes/cloud/ordner.h"
#include "notes/sprachnotizen/ablage_format.h"
#include "notes/sprachnotizen/ablage_ordner.h"
#include "phone/handy/schluessel.h"
#include "test_files.h"

namespace quorvel::sprachnotizen::notizen_cloud {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

const std::string EMAIL = "notizen@example.org";
const std::string DIKTAT = "6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";


// One PC: its relay identity, notes folder and sync work folder.
struct Pc {
  std::pair<std::string, std::string> zugang;
  fs::path ordner;
  fs::path daten;
};

class NotizCloudKonto : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    dienst_ = std::make_unique<testing::LaufenderDienst>(testing::sofort_bestaetigend(work() / "konto"));
    client_ = std::make_unique<httplib::Client>(dienst_->basis());
    const nlohmann::json konto{{"email", EMAIL}, {"password", "richtig-geheim"}};
    ASSERT_EQ(client_->Post("/signup", konto.dump(), "application/json")->status, 200);
    auto login = konto;
    login["fingerprint"] = "fp-notizen";
    const auto r = client_->Post("/login", login.dump(), "application/json");
    ASSERT_EQ(r->status, 200) << r->body;
    token_ = nlohmann::json::parse(r->body)["access"];
    const httplib::Headers mit_token{{"Authorization", "Bearer " + token_}};
    const auto recht = nlohmann::json::parse(client_->Get("/legal/status?lang=de", mit_token)->body);
    const nlohmann::json annahme{{"terms_version", recht["terms_version"]},
                                 {"privacy_version", recht["privacy_version"]},
                                 {"language", "de"},
                                 {"accept_terms", true},
                                 {"acknowledge_privacy", true}};
    ASSERT_EQ(client_->Post("/legal/accept", mit_token, annahme.dump(), "application/json")->status, 200);
  }
  void TearDown() override {
    client_.reset();
    dienst_.reset();
    DataFolderTest::TearDown();
  }
  Pc neuer_pc(char zeichen, const std::string& name) {
    Pc pc{{handy::schluessel::b64u(std::string(16, zeichen)), handy::schluessel::b64u(std::string(32, static_cast<char>(zeichen + 1)))},
          work() / name / "Notizen", work() / name / "Sprachnotizen"};
    fs::create_directories(pc.ordner);
    const auto r = client_->Post("/v1/box/" + pc.zugang.first + "/anlegen",
                                 {{"Authorization", "Bearer " + pc.zugang.second}}, "", "application/json");
    EXPECT_EQ(r->status, 201);
    return pc;
  }
  Haken haken(const Pc& pc) {
    Haken h;
    h.zugang = [z = pc.zugang] { return std::optional(z); };
    h.ordner = [o = pc.ordner] { return o; };
    h.daten = pc.daten;
    h.token = [this] { return token_; };
    h.abschreiben = [this](const fs::path& aufnahme, std::stop_token) {
      abgeschrieben_ = read_file(aufnahme);
      return std::string("Zahnarzt anrufen");
    };
    h.drei_hoechste = [] { return false; };
    h.url = dienst_->basis();
    h.uhr = [this] { return uhr_; };
    return h;
  }
  std::unique_ptr<konto::speicher::Speicher> db() { return konto::speicher::oeffnen("", work() / "konto"); }
  // The texts of the notes in a folder that hold `teil`.
  static int mit_text(const fs::path& ordner, const std::string& teil) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(ordner))
      if (e.path().extension() == ".md" && read_file(e.path()).find(teil) != std::string::npos) ++n;
    return n;
  }

  std::unique_ptr<testing::LaufenderDienst> dienst_;
  std::unique_ptr<httplib::Client> client_;
  std::string token_;
  std::string abgeschrieben_;
  double uhr_ = 1000.0;
};

TEST_F(NotizCloudKonto, TwoPcsShareTheirNotesAndAWaitingRecordingIsFiledOnce) {
  const Pc a = neuer_pc('\x11', "a");
  const Pc b = neuer_pc('\x21', "b");
  write_file(a.ordner / "Einkauf.md",
             ablage::als_text(ablage::neu("Einkauf", typen::Prioritaet::ZWEI, typen::Quelle::GETIPPT, "Milch")));
  CloudAbgleich sync_a(haken(a));
  CloudAbgleich sync_b(haken(b));

  // A binds itself to the account and uploads its note; B takes it.
  ASSERT_EQ(sync_a.einmal(), BEREIT);
  ASSERT_EQ(sync_b.einmal(), BEREIT);
  ASSERT_TRUE(fs::exists(b.ordner / "Einkauf.md"));
  EXPECT_EQ(datei_lesen(b.ordner, "Einkauf.md").first->notiz.text, "Milch");
  EXPECT_EQ(datei_lesen(b.ordner, "Einkauf.md").first->cloud_id, datei_lesen(a.ordner, "Einkauf.md").first->cloud_id);

  // B's change reaches A's file.
  ablage::aendern(b.ordner, "Einkauf.md", [](typen::Notiz& n) { n.text = "Milch und Brot"; });
  ASSERT_EQ(sync_b.einmal(), BEREIT);
  ASSERT_EQ(sync_a.einmal(), BEREIT);
  EXPECT_EQ(datei_lesen(a.ordner, "Einkauf.md").first->notiz.text, "Milch und Brot");

  // A recording waits on the server; A's next fresh status sees it.
  const std::string ton = "RIFF-ton-bytes";
  const auto konto_id = db()->konto_nach_email(EMAIL)->id;
  ASSERT_TRUE(db()->wartend_ablegen(konto_id, konto::speicher::Wartend{DIKTAT, "audio/wav", 1, konto::krypto::base64(ton)}));
  sync_a.anstossen();
  ASSERT_EQ(sync_a.einmal(), BEREIT);
  EXPECT_EQ(abgeschrieben_, ton);
  EXPECT_TRUE(db()->wartende(konto_id).empty());
  EXPECT_EQ(mit_text(a.ordner, "Zahnarzt anrufen"), 1);
  // The note filed from it is one note on both PCs, however often they pass.
  ASSERT_EQ(sync_b.einmal(), BEREIT);
  ASSERT_EQ(sync_a.einmal(), BEREIT);
  EXPECT_EQ(mit_text(a.ordner, "Zahnarzt anrufen"), 1);
  EXPECT_EQ(mit_text(b.ordner, "Zahnarzt anrufen"), 1);
  EXPECT_EQ(db()->notizen_anzahl(konto_id), 2);
}

// The sync's own token reader with the account client signed in for real:
// the service's signed token binds the PC, and one about to run out counts
// as none.
TEST_F(NotizCloudKonto, TheSignedInClientsOwnTokenBindsThePc) {
  paths::nutzerordner_vergessen();
  const Pc a = neuer_pc('\x31', "a");
  Haken h = haken(a);
  h.token = {};
  CloudAbgleich sync(std::move(h));
  EXPECT_EQ(standard_token(), "");
  EXPECT_EQ(sync.einmal(), "nicht_angemeldet");

  ASSERT_TRUE(account::login(EMAIL, "richtig-geheim").is_logged_in());
  const std::string echt = account::load_state().access_token;
  ASSERT_FALSE(echt.empty());
  EXPECT_EQ(standard_token(), echt);
  const auto payload = account::verify_access(echt);
  ASSERT_TRUE(payload.contains("exp") && payload["exp"].is_number());
  const double ablauf = payload["exp"].get<double>();
  EXPECT_EQ(standard_token({.jetzt = [&] { return ablauf - TOKEN_VORLAUF_S - 1.0; }}), echt);
  EXPECT_EQ(standard_token({.jetzt = [&] { return ablauf - TOKEN_VORLAUF_S + 1.0; }}), "");

  EXPECT_EQ(sync.einmal(), BEREIT);
  paths::nutzerordner_vergessen();
}

}  // namespace
}  // namespace quorvel::sprachnotizen::notizen_cloud
