#include "account/konto_fehler.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "account/haken.h"
#include "log_fang.h"

namespace quorvel::account::konto_fehler {
namespace {

using Json = nlohmann::ordered_json;

TEST(KontoFehler, AKnownCodeNamesItsKeyEveryOtherTheFallbackOrTheGenericOne) {
  const std::set<std::string> katalog = {"konto.err.bad_credentials", "konto.err.request_failed", KEY_UNBEKANNT};
  haken::setze_i18n({.hat = [&](const std::string& k) { return katalog.contains(k); }, .t = {}});
  const struct {
    Json code;
    std::string rueckfall, erwartet;
  } faelle[] = {
      {" bad_credentials ", KEY_UNBEKANNT, "konto.err.bad_credentials"},
      {"Bad_Credentials", KEY_UNBEKANNT, KEY_UNBEKANNT},
      {"ab", KEY_UNBEKANNT, KEY_UNBEKANNT},
      {std::string(65, 'a'), KEY_UNBEKANNT, KEY_UNBEKANNT},
      {nullptr, "konto.err.request_failed", "konto.err.request_failed"},
      {"neu_am_server", "konto.err.request_failed", "konto.err.request_failed"},
      {"neu_am_server", "konto.err.fehlt_auch", KEY_UNBEKANNT},
      {false, KEY_UNBEKANNT, KEY_UNBEKANNT},
      {Json::array({"bad_credentials"}), KEY_UNBEKANNT, KEY_UNBEKANNT},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.code.dump());
    EXPECT_EQ(schluessel_fuer(f.code, f.rueckfall), f.erwartet);
  }
  haken::setze_i18n({.hat = [](const std::string&) -> bool { throw 1; }, .t = {}});
  EXPECT_EQ(schluessel_fuer("bad_credentials"), KEY_UNBEKANNT);
  haken::setze_i18n({});
  EXPECT_EQ(schluessel_fuer("bad_credentials"), KEY_UNBEKANNT) << "no catalogue: the generic key";
}

TEST(KontoFehler, AnUnknownCodeIsReportedOncePerRunAndFreeTextNever) {
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("konto_fehler").add_handler(fang);
  (void)schluessel_fuer("einmal_melden");
  (void)schluessel_fuer("einmal_melden");
  (void)schluessel_fuer("Passwort von anna@example.org falsch");
  logging::get("konto_fehler").remove_handler(fang);
  EXPECT_EQ(fang->zeilen(), std::vector<std::string>{"Konto-Antwort ohne Satz im Katalog: einmal_melden (K-900)"});
}

TEST(KontoFehler, TheSentenceIsTheCodesOwnOrTheCalmOneWithItsIdentifier) {
  std::map<std::string, std::string> katalog = {
      {"konto.err.legal_acceptance_required", "Bitte stimme den neuen Bedingungen zu."},
      {"konto.err.leer_am_server", ""},
      {"konto.err.request_failed", "Anfrage fehlgeschlagen."},
      {KEY_UNBEKANNT, "Etwas ging schief."},
  };
  haken::setze_i18n({.hat = [&](const std::string& k) { return katalog.contains(k); },
                     .t = [&](const std::string& k, const haken::Platzhalter&) { return katalog.at(k); }});
  const struct {
    Json code;
    TextOptionen optionen;
    std::string erwartet;
  } faelle[] = {
      {"legal_acceptance_required", {}, "Bitte stimme den neuen Bedingungen zu."},
      {"\n legal_acceptance_required \t", {}, "Bitte stimme den neuen Bedingungen zu."},
      {nullptr, {}, "Etwas ging schief. [K-900]"},
      {"", {}, "Etwas ging schief. [K-900]"},
      {"ab", {}, "Etwas ging schief. [K-900]"},
      {std::string(65, 'a'), {}, "Etwas ging schief. [K-900]"},
      {"Legal_acceptance_required", {}, "Etwas ging schief. [K-900]"},
      {"leer_am_server", {}, "Etwas ging schief. [K-900]"},
      {"nie_gehoert", {.mit_kennung = false}, "Etwas ging schief."},
      {"nie_gehoert", {.rueckfall = "konto.err.request_failed"}, "Anfrage fehlgeschlagen. [K-900]"},
      {"nie_gehoert", {.rueckfall = "konto.err.fehlt"}, "Etwas ging schief. [K-900]"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.code.dump());
    EXPECT_EQ(text_fuer(f.code, f.optionen), f.erwartet);
  }
  katalog.erase(KEY_UNBEKANNT);
  EXPECT_EQ(text_fuer("nie_gehoert"),
            "Das hat gerade nicht geklappt. Bitte versuche es später noch einmal. [K-900]");
  haken::setze_i18n({});
  EXPECT_EQ(text_fuer("legal_acceptance_required", {.mit_kennung = false}),
            "Das hat gerade nicht geklappt. Bitte versuche es später noch einmal.");
}

TEST(KontoFehler, OnlyTheLegalCodeAsksForAnAction) {
  EXPECT_EQ(handlung_fuer(" legal_acceptance_required "), "rechtsstand");
  for (const Json& code : {Json("Legal_acceptance_required"), Json("bad_credentials"), Json(nullptr), Json(42)})
    EXPECT_EQ(handlung_fuer(code), "") << code.dump();
}

TEST(KontoFehler, MalformedCodesAreNeverLogged) {
  haken::setze_i18n({});
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("konto_fehler").add_handler(fang);
  for (const Json& code : {Json(nullptr), Json(""), Json("ab"), Json(std::string(65, 'a')), Json("Gross_klein")})
    (void)text_fuer(code);
  (void)text_fuer("zweimal_gefragt");
  (void)text_fuer("zweimal_gefragt");
  logging::get("konto_fehler").remove_handler(fang);
  EXPECT_EQ(fang->zeilen(), std::vector<std::string>{"Konto-Antwort ohne Satz im Katalog: zweimal_gefragt (K-900)"});
}

}  // namespace
}  // namespace quorvel::account::konto_fehler
