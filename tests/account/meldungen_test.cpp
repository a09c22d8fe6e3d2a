#include "account/meldungen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "account/haken.h"
#include "core/config_appdata.h"
#include "core/http_client.h"
#include "core/logdatei.h"
#include "data_folders.h"

namespace quorvel::testing {
namespace {

using Json = nlohmann::ordered_json;

// A catalogue of a few keys, or none.
class MeldungenTest : public DataFolderTest {
 protected:
  void TearDown() override {
    account::haken::setze_i18n({});
    logdatei::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  void katalog(std::map<std::string, std::string> saetze) {
    auto geteilt = std::make_shared<std::map<std::string, std::string>>(std::move(saetze));
    account::haken::setze_i18n({[geteilt](const std::string& k) { return geteilt->count(k) > 0; },
                                [geteilt](const std::string& k, const account::haken::Platzhalter&) {
                                  return geteilt->at(k);
                                }});
  }
  static std::string log() {
    std::ifstream f(config::appdata_dir() / "quorvel.log", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST_F(MeldungenTest, SentenceFromCatalogueElseFallbackElseKey) {
  EXPECT_EQ(account::_t("konto.err.offline"), "Keine Verbindung zum Konto-Server.");
  katalog({{"konto.err.offline", "No connection."}, {"konto.err.bad_token", ""}});
  EXPECT_EQ(account::_t("konto.err.offline"), "No connection.");
  // An empty catalogue sentence falls through to the fallback.
  EXPECT_EQ(account::_t("konto.err.bad_token"), "Ungültiges Token (Signatur).");
  EXPECT_EQ(account::_t("konto.err.gibt_es_nicht"), "konto.err.gibt_es_nicht");
  EXPECT_EQ(account::_t("konto.err.gibt_es_nicht", true), "");
  // Placeholders that do not fit leave the sentence as it is.
  EXPECT_EQ(account::_t("konto.err.login_failed", false, {{"name", "x"}}), "Anmeldung fehlgeschlagen.");
  // A failing catalogue is no catalogue.
  account::haken::setze_i18n({[](const std::string&) -> bool { throw std::runtime_error("kaputt"); },
                              [](const std::string&, const account::haken::Platzhalter&) { return std::string("x"); }});
  EXPECT_EQ(account::_t("konto.err.offline"), "Keine Verbindung zum Konto-Server.");
}

TEST_F(MeldungenTest, ErrorSentenceFromSlugTextOrFallback) {
  const struct {
    const char* fall;
    Json body;
    const char* satz;
  } faelle[] = {
      {"code", {{"code", "bad_credentials"}}, "E-Mail oder Passwort falsch."},
      {"slug in error", {{"error", " bad_credentials "}}, "E-Mail oder Passwort falsch."},
      {"plain text of an older server", {{"error", "  Wrong password, try again "}}, "Wrong password, try again"},
      {"code without a sentence beats English text", {{"code", "neu_am_server"}, {"error", "Something new"}},
       "Anfrage fehlgeschlagen."},
      {"unknown slug in error", {{"error", "neu_am_server"}}, "Anfrage fehlgeschlagen."},
      {"empty answer", Json::object(), "Anfrage fehlgeschlagen."},
      {"code false", {{"code", false}, {"error", "Text"}}, "Text"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    EXPECT_EQ(account::_err(f.body, "konto.err.request_failed"), f.satz);
  }
}

TEST_F(MeldungenTest, SuccessSentenceIgnoresTheServersText) {
  EXPECT_EQ(account::_servertext({{"message", "Account created!"}}, "konto.ok.signup"),
            "Konto erstellt. Bitte E-Mail bestätigen.");
  EXPECT_EQ(account::_servertext({{"code", "signup_no_mail"}}, "konto.ok.signup"),
            "Konto erstellt. Die Bestätigungs-Mail ging aber nicht raus - bitte melde dich beim Support.");
  EXPECT_EQ(account::_servertext({{"code", "unbekannt"}}, "konto.ok.signup"), "Konto erstellt. Bitte E-Mail bestätigen.");
}

TEST_F(MeldungenTest, LogLineIsOneWholeLineAndFailuresAreSwallowed) {
  account::_log("Zustand gelesen");
  account::_log("zweite");
  EXPECT_EQ(log(), "[----] konto: Zustand gelesen\n[----] konto: zweite\n");
  logdatei::set_fault_injector([](logdatei::Schritt, const std::filesystem::path&) {
    return std::make_error_code(std::errc::no_space_on_device);
  });
  account::_log("verloren");
  logdatei::set_fault_injector({});
  EXPECT_EQ(log(), "[----] konto: Zustand gelesen\n[----] konto: zweite\n");
}

TEST_F(MeldungenTest, ErrorKindsHaveStableNames) {
  EXPECT_EQ(account::fehlerart(http::VerbindungsZeitueberschreitung("x")), "VerbindungsZeitueberschreitung");
  EXPECT_EQ(account::fehlerart(http::Abgebrochen("x")), "Abgebrochen");
  EXPECT_EQ(account::fehlerart(http::Zeitueberschreitung("x")), "Zeitueberschreitung");
  EXPECT_EQ(account::fehlerart(std::make_exception_ptr(std::logic_error("x"))), "Fehler");
  EXPECT_EQ(account::fehlerart(std::exception_ptr()), "Fehler");
}

}  // namespace
}  // namespace quorvel::testing
