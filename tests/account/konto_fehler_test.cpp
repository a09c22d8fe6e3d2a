#include "account/konto_fehler.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quorvel::account::konto_fehler
