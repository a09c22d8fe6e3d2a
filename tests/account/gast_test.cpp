#include "account/gast.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "account/fassung.h"
#include "account/gast_schluessel.h"
#include "account/geraete_fingerabdruck.h"
#include "account/geraete_name.h"
#include "account/konto_stand.h"
#include "konto_ops_fixture.h"

namespace quorvel::testing {
namespace {

using account::Json;

class GastStart : public KontoOpsTest {
 protected:
  double mono_s() { return mono->seconds(); }
  // A guest's token answer: the flag in the signed payload, the synthetic address.
  Json gast_antwort(const std::string& refresh) const {
    return {{"access", server.token({{"sub", "g-1"}, {"sid", "gs-1"}, {"gast", true}, {"exp", wand.load() + 3600}})},
            {"refresh", refresh},
            {"email", std::string("g1") + account::GAST_MAIL_ENDUNG}};
  }
};

TEST_F(GastStart, TheBodyNamesThisDeviceAndASessionToReplaceOnlyWhenGiven) {
  skript("/gast/start", {{404}, {404}});
  account::gast_start();
  account::gast_start("sess-3");
  const auto gesendet = bodies("/gast/start");
  ASSERT_EQ(gesendet.size(), 2U);
  const Json erwartet{{"geraet", account::geraete_schluessel()},
                      {"fingerprint", account::geraete_schutz::machine_fingerprint()},
                      {"device_name", account::geraete_schutz::geraete_anzeigename()},
                      {"app_version", account::_app_version()}};
  EXPECT_EQ(gesendet[0].dump(), erwartet.dump());
  Json mit = erwartet;
  mit["replace"] = "sess-3";
  EXPECT_EQ(gesendet[1].dump(), mit.dump());
}

TEST_F(GastStart, WithoutAnyNetworkTwoAttemptsTwoSecondsApartEndInTheOfflineSentence) {
  account::setze_basis(ohne_server());
  const double vorher = mono_s();
  const account::AccountState st = account::gast_start();
  EXPECT_EQ(st.status, "error");
  EXPECT_EQ(st.message, "Für den ersten Start ohne Konto braucht Quorvel einmal Internet.");
  EXPECT_DOUBLE_EQ(mono_s() - vorher, 2.0);
  EXPECT_EQ(datei_bytes(), "<fehlt>");
}

TEST_F(GastStart, AServerErrorIsTriedOnceMoreAfterThePauseAndATokenAnswerIsStoredAsAGuest) {
  const double vorher = mono_s();
  skript("/gast/start", {{503}, {200, gast_antwort("r-gast")}});
  const account::AccountState st = account::gast_start();
  EXPECT_TRUE(st.is_logged_in());
  EXPECT_TRUE(st.ist_gast());
  EXPECT_EQ(account::load_state(), st);
  EXPECT_EQ(bodies("/gast/start").size(), 2U);
  EXPECT_DOUBLE_EQ(mono_s() - vorher, 2.0);
}

struct GastAusgang {
  const char* name;
  std::vector<std::pair<int, const char*>> antworten;
  std::size_t versuche;
  const char* status;
  const char* message;
  const char* devices;
};

class GastAusgaenge : public GastStart, public ::testing::WithParamInterface<GastAusgang> {};

TEST_P(GastAusgaenge, NameTheOutcomeAndStoreNothing) {
  const GastAusgang& g = GetParam();
  std::vector<Antwort> folge;
  for (const auto& [status, body] : g.antworten) folge.push_back({status, Json::parse(body)});
  skript("/gast/start", folge);
  const account::AccountState st = account::gast_start();
  EXPECT_EQ(st.status, g.status);
  EXPECT_EQ(st.message, g.message);
  EXPECT_EQ(st.devices, Json::parse(g.devices));
  EXPECT_EQ(bodies("/gast/start").size(), g.versuche);
  EXPECT_EQ(datei_bytes(), "<fehlt>");
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, GastAusgaenge,
    ::testing::Values(
        GastAusgang{"ZweimalServerfehler",
                    {{500, "{}"}, {500, R"({"code":"gast_nicht_bereit"})"}},
                    2,
                    "error",
                    "Ohne Konto geht es gerade nicht. Erstelle kostenlos ein Konto oder versuch es später.",
                    "[]"},
        GastAusgang{"Nicht401Wiederholt", {{401, "{}"}}, 1, "error", "Anmeldung fehlgeschlagen.", "[]"},
        GastAusgang{"Nicht403Wiederholt",
                    {{403, R"({"code":"geraet_ungueltig"})"}},
                    1,
                    "error",
                    "Dieses Gerät konnte nicht erkannt werden.",
                    "[]"},
        GastAusgang{"Nicht404Wiederholt", {{404, "{}"}}, 1, "error", "Anmeldung fehlgeschlagen.", "[]"},
        GastAusgang{"NetzVoll",
                    {{429, "{}"}},
                    1,
                    "error",
                    "Ohne Konto geht es von diesem Netz gerade nicht. Erstelle kostenlos ein Konto.",
                    "[]"},
        GastAusgang{"OhneToken", {{200, R"({"ok":true})"}}, 1, "error", "Anmeldung fehlgeschlagen.", "[]"},
        GastAusgang{"Anderer409",
                    {{409, R"({"code":"konto_vorhanden"})"}},
                    1,
                    "error",
                    "Auf diesem Gerät gibt es schon ein Konto. Bitte melde dich an.",
                    "[]"},
        GastAusgang{"GrenzeOhneListe",
                    {{409, R"({"error":"device_limit"})"}},
                    1,
                    "device_limit",
                    "Zu viele Geräte angemeldet. Bitte eines abmelden.",
                    "[]"},
        GastAusgang{"GrenzeMitListe",
                    {{409, R"({"error":"device_limit","devices":[{"id":7}]})"}},
                    1,
                    "device_limit",
                    "Zu viele Geräte angemeldet. Bitte eines abmelden.",
                    R"([{"id":7}])"}),
    NachName());

class GastUebernahme : public GastStart {
 protected:
  // The guest session as the caller kept it, and the account signed in since.
  account::AccountState gast_dann_konto() {
    skript("/gast/start", {{200, gast_antwort("r-gast")}});
    const account::AccountState gast = account::gast_start();
    anmelden("anna");
    return gast;
  }
};

TEST_F(GastUebernahme, WithoutGuestTokenOrWithoutARealAccountNothingIsSent) {
  account::AccountState ohne_token;
  ohne_token.email = std::string("g1") + account::GAST_MAIL_ENDUNG;
  const Json a = account::gast_uebernehmen(ohne_token);
  EXPECT_EQ(a["fehler"], "gast_ungueltig");
  EXPECT_EQ(a["meldung"], "Anfrage fehlgeschlagen.");
  skript("/gast/start", {{200, gast_antwort("r-gast")}});
  const account::AccountState gast = account::gast_start();
  const Json b = account::gast_uebernehmen(gast);  // still the guest signed in
  EXPECT_EQ(b["fehler"], "konto_noetig");
  EXPECT_EQ(b["meldung"], "Dafür brauchst du ein Konto.");
  EXPECT_EQ(b["ok"], false);
  EXPECT_TRUE(bodies("/gast/uebernehmen").empty());
}

TEST_F(GastUebernahme, TheServerMovesTheWordsWithTheGuestsRefreshTokenUnderTheAccountsSession) {
  const account::AccountState gast = gast_dann_konto();
  skript("/gast/uebernehmen", {{200, {{"ok", true}, {"woerter", "12"}}}});
  const Json r = account::gast_uebernehmen(gast);
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["woerter"], 12);
  EXPECT_EQ(bodies("/gast/uebernehmen"), (std::vector<Json>{Json{{"gast_refresh", "r-gast"}}}));
  EXPECT_EQ(fake.anfragen().back().authorization, "Bearer " + account::load_state().access_token);
  skript("/gast/uebernehmen", {{200, {{"ok", true}, {"woerter", -5}}}});
  EXPECT_EQ(account::gast_uebernehmen(gast)["woerter"], 0);
}

TEST_F(GastUebernahme, ARefusalNamesASlugCodeOnlyAndShowsItsSentence) {
  const account::AccountState gast = gast_dann_konto();
  struct Fall {
    int status;
    Json antwort;
    const char* fehler;
    const char* meldung;
  };
  const std::vector<Fall> faelle{
      {429, {{"code", "rate_limited"}}, "rate_limited", "Zu viele Versuche. Bitte später erneut."},
      {400, {{"code", "Bad Code"}}, "fehler", "Anfrage fehlgeschlagen."},
      {400, {{"error", "gast_ungueltig_x"}}, "gast_ungueltig_x", "Anfrage fehlgeschlagen."},
      {200, {{"ok", false}}, "fehler", "Anfrage fehlgeschlagen."},
  };
  for (const Fall& f : faelle) {
    skript("/gast/uebernehmen", {{f.status, f.antwort}});
    const Json r = account::gast_uebernehmen(gast);
    EXPECT_EQ(r["ok"], false) << f.fehler;
    EXPECT_EQ(r["fehler"], f.fehler);
    EXPECT_EQ(r["meldung"], f.meldung);
    EXPECT_EQ(r["umgeschrieben"], 0);
  }
}

TEST_F(GastUebernahme, TheSameKeyOnBothSidesLeavesTheLedgerAndATransportFailureIsLoggedOnly) {
  const account::AccountState gast = gast_dann_konto();
  account::AccountState gleich = gast;
  gleich.email = "anna@example.org";
  skript("/gast/uebernehmen", {{200, {{"ok", true}, {"woerter", 3}}}});
  EXPECT_EQ(account::gast_uebernehmen(gleich)["umgeschrieben"], 0);
  account::setze_basis(ohne_server());
  EXPECT_EQ(account::gast_uebernehmen(gast), (Json{{"ok", false}, {"woerter", 0}, {"umgeschrieben", 0}}));
  EXPECT_EQ(zeilen_mit("Gast uebernehmen: unerwarteter Fehler"), 1);
}

}  // namespace
}  // namespace quorvel::testing
