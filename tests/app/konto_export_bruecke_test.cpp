// The account data export through the main bridge against a fake account
// server: the page's state map from start to file, the refusals that never
// reach the server, and one export at a time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>

#include <filesystem>

#include "../account/sync_fixture.h"
#include "account/konto_export.h"
#include "app/fenster/hauptbruecke.h"
#include "platform/shell_open.h"
#include "qt_app.h"
#include "test_files.h"
#include "tor.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::json;
using Server = testing::FakeKontoServer;
namespace fs = std::filesystem;

class KontoExportBruecke : public testing::ConsentFixture {
 protected:
  void SetUp() override {
    ConsentFixture::SetUp();
    testing::qt_app<QCoreApplication>();
    fs::create_directories(work());
    // The simulated shell keeps what every test of the process opened.
    platform::sim_shell_leeren();
  }
  void TearDown() override {
    tor.oeffnen();
    b.arbeit_beenden(std::chrono::seconds(10));
    platform::sim_shell_leeren();
    ConsentFixture::TearDown();
  }
  Json zustand() {
    return Json::parse(QJsonDocument::fromVariant(b._get_account_export_state()).toJson().toStdString());
  }
  Json fertig() {
    while (b.arbeit_laufend() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return zustand();
  }
  std::size_t exporte() const {
    std::size_t n = 0;
    for (const auto& a : server_.anfragen()) n += a.pfad == "/konto/export";
    return n;
  }
  Json mit_ordner(Json z) const {
    z["downloads"] = account::konto_export::downloads_ordner().string();
    return z;
  }

  testing::Tor tor{true};
  fenster::Hauptbruecke b;
};

TEST_F(KontoExportBruecke, AnExportGoesFromBusyToTheWrittenFileShownInTheFileManager) {
  EXPECT_EQ(zustand(), mit_ordner({{"phase", ""}}));
  server_.skript("/konto/export", {Server::json(200, {{"daten", {{"a", 1}}}})});
  b.exportAccountData("Passphrase-9", QString::fromStdString(work().string()));
  EXPECT_EQ(zustand(), mit_ordner({{"phase", "busy"}, {"ordner", work().string()}}));
  const Json ende = fertig();
  ASSERT_EQ(ende.value("phase", ""), "ok") << ende.dump();
  const std::string pfad = ende.value("pfad", "");
  EXPECT_EQ(fs::path(pfad).parent_path(), work());
  EXPECT_EQ(testing::read_file(pfad), "{\r\n  \"a\": 1\r\n}");
  EXPECT_EQ(platform::sim_shell_geoeffnet(), std::vector<std::string>{"select:" + pfad});
  EXPECT_EQ(zustand().dump().find("Passphrase-9"), std::string::npos) << "the password is never kept";
  b.resetAccountExport();
  EXPECT_EQ(zustand(), mit_ordner({{"phase", ""}}));
}

TEST_F(KontoExportBruecke, EachFailureEndsInItsCode) {
  struct Fall {
    const char* name;
    std::function<void()> vorher;
    QString passwort, ordner;
    const char* code;
    std::size_t anfragen;
  };
  const Fall faelle[] = {
      {"empty password", [] {}, "", {}, "reauth_failed", 0},
      {"throttled", [&] { server_.skript("/konto/export", {Server::json(429, {{"code", "x"}})}); }, "pw", {},
       "rate_limited", 1},
      {"missing folder", [] {}, "pw", QString::fromStdString((work() / "fehlt").string()), "ordner", 0},
      {"the request fails",
       [&] { b.set_export_dienst([](const auto&, const auto&, const auto&) -> Json { throw std::runtime_error("weg"); }); },
       "pw", {}, "keine_verbindung", 0},
      {"not signed in", [] { account::save_state(account::AccountState{}); }, "pw", {}, "nicht_angemeldet", 0},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const std::size_t vorher = exporte();
    f.vorher();
    b.exportAccountData(f.passwort, f.ordner);
    EXPECT_EQ(fertig(), mit_ordner({{"phase", "fehler"}, {"code", f.code}}));
    EXPECT_EQ(exporte() - vorher, f.anfragen);
  }
  EXPECT_TRUE(platform::sim_shell_geoeffnet().empty());
}

TEST_F(KontoExportBruecke, WhileOneRunsASecondStartAndAResetChangeNothing) {
  int aufrufe = 0;
  tor.schliessen();
  b.set_export_dienst([&](const auto&, const auto&, const auto&) -> Json {
    ++aufrufe;
    tor.warten();
    return Json{{"ok", false}, {"code", "reauth_failed"}, {"pfad", ""}};
  });
  b.exportAccountData("pw", "");
  b.exportAccountData("anders", "/anderswo");
  b.resetAccountExport();
  EXPECT_EQ(zustand(), mit_ordner({{"phase", "busy"}, {"ordner", ""}}));
  tor.oeffnen();
  EXPECT_EQ(fertig(), mit_ordner({{"phase", "fehler"}, {"code", "reauth_failed"}}));
  EXPECT_EQ(aufrufe, 1);
}

}  // namespace
}  // namespace quorvel::start
