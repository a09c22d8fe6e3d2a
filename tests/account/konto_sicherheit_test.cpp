#include "account/konto_sicherheit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "account/anfragen.h"
#include "core/atomic_file.h"
#include "konto_ops_fixture.h"
#include "test_files.h"

namespace quorvel::testing {
namespace {

using account::Json;
namespace ks = account::konto_sicherheit;
namespace fs = std::filesystem;

using KontoSicherheit = AngemeldetOpsTest;

TEST_F(KontoSicherheit, ErrorAnswersBecomeStableCodesWithOnlyTheNumbersTheyCarry) {
  const struct {
    int status;
    std::string body;
    std::string code;
    Json daten;
  } faelle[] = {
      {429, R"({"code": "reauth_failed", "retry_after": 30})", "rate_limited", {{"retry_after", 30.0}}},
      {409, R"({"error": "deletion_pending", "faellig_at": 1700000000.9, "mail": "x"})", "deletion_pending",
       {{"faellig_at", 1700000000}}},
      {401, R"({"code": "session_invalid"})", "nicht_angemeldet", Json::object()},
      {403, R"({"code": "rate_limited_short", "retry_after": "30"})", "rate_limited", Json::object()},
      {410, R"({"code": "loeschung_nicht_widerrufbar"})", "nicht_widerrufbar", Json::object()},
      {400, R"({"code": "neu_am_server"})", "neu_am_server", Json::object()},
      {404, "", "http_404", Json::object()},
      {500, "[1, 2]", "http_500", Json::object()},
      {302, "{}", "http_302", Json::object()},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.body);
    fake.skript("/konto/abmelden", {FakeKontoServer::text(f.status, f.body, "application/json")});
    const ks::Ergebnis e = ks::ueberall_abmelden(anna);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.code, f.code);
    EXPECT_EQ(e.status, f.status);
    EXPECT_EQ(e.daten, f.daten);
  }
}

TEST_F(KontoSicherheit, AnySuccessStatusCountsAndAnAnswerThatIsNoObjectIsEmpty) {
  skript("/konto/abmelden", {{202, {{"abgemeldet", 3}}}, {200, Json::array({1})}});
  const ks::Ergebnis drei = ks::ueberall_abmelden(anna, false);
  EXPECT_TRUE(drei.ok);
  EXPECT_EQ(drei.status, 202);
  EXPECT_EQ(drei.daten, (Json{{"abgemeldet", 3}}));
  EXPECT_EQ(ks::ueberall_abmelden(anna).daten, (Json{{"abgemeldet", 0}}));
  EXPECT_EQ(bodies("/konto/abmelden"), (std::vector<Json>{{{"ausser_hier", false}}, {{"ausser_hier", true}}}));
  EXPECT_EQ(anfragen_an("/konto/abmelden")[0].authorization, "Bearer " + anna.access_token);
}

TEST_F(KontoSicherheit, NothingIsSentForLocalGapsAndNoConnectionIsItsOwnCode) {
  account::AccountState leer;
  account::save_state(leer);
  const struct {
    const char* name;
    ks::Ergebnis e;
    std::string code;
    int status;
  } faelle[] = {
      {"signed out", ks::konto_loeschen(leer, "pw"), "nicht_angemeldet", 401},
      {"export without password", ks::daten_exportieren(anna, ""), "reauth_failed", 0},
      {"take-back without password", ks::loeschung_widerrufen({.email = "a@b.de", .passwort = "", .code = "", .token = ""}),
       "eingabe_unvollstaendig", 0},
      {"take-back without anything", ks::loeschung_widerrufen({}), "eingabe_unvollstaendig", 0},
      {"link without @", ks::widerruf_link_neu(" anna.example.org "), "eingabe_unvollstaendig", 0},
      {"link blank", ks::widerruf_link_neu("   "), "eingabe_unvollstaendig", 0},
  };
  for (const auto& f : faelle) {
    EXPECT_FALSE(f.e.ok) << f.name;
    EXPECT_EQ(f.e.code, f.code) << f.name;
    EXPECT_EQ(f.e.status, f.status) << f.name;
  }
  EXPECT_TRUE(fake.anfragen().empty());
  anna = anmelden("anna");
  account::setze_basis(ohne_server());
  const ks::Ergebnis weg = ks::ueberall_abmelden(anna);
  EXPECT_EQ(weg.code, "keine_verbindung");
  EXPECT_EQ(weg.status, 0);
  EXPECT_TRUE(ks::sitzungen(anna).empty());
}

TEST_F(KontoSicherheit, TheProofBodiesCarryTheCodeTrimmedThePasswordAsTypedAndLeaveEmptiesOut) {
  skript("/account/delete", {{200, {{"loeschung", {{"faellig_at", 1700000000.7}}}, {"mail_sent", 1}}},
                             {200, {{"loeschung", {{"faellig_at", 17}, {"widerrufbar_bis", 16}}}}},
                             {200, {{"geloescht", true}}}});
  EXPECT_EQ(ks::konto_loeschen(anna, " pw ", "  123456 ").daten,
            (Json{{"vorgemerkt", true}, {"faellig_at", 1700000000}, {"widerrufbar_bis", 1700000000},
                  {"mail_gesendet", true}}));
  EXPECT_EQ(ks::konto_loeschen(anna, "", "   ").daten,
            (Json{{"vorgemerkt", true}, {"faellig_at", 17}, {"widerrufbar_bis", 16}, {"mail_gesendet", false}}));
  EXPECT_EQ(ks::konto_loeschen(anna).daten, (Json{{"vorgemerkt", false}}));
  EXPECT_EQ(bodies("/account/delete"),
            (std::vector<Json>{{{"passwort", " pw "}, {"code", "123456"}}, Json::object(), Json::object()}));

  skript("/konto/loeschen/widerrufen", {{200, {{"ok", true}}}, {200}, {200}});
  EXPECT_EQ(ks::loeschung_widerrufen({.email = "a@b.de", .passwort = "pw", .code = "1", .token = "tok"}).daten,
            (Json{{"ok", true}}));
  (void)ks::loeschung_widerrufen({.email = "a@b.de", .passwort = " pw", .code = " 42 ", .token = ""});
  (void)ks::widerruf_link_neu("  a@b.de ");
  EXPECT_EQ(bodies("/konto/loeschen/widerrufen"),
            (std::vector<Json>{{{"token", "tok"}},
                               {{"email", "a@b.de"}, {"passwort", " pw"}, {"code", "42"}},
                               {{"email", "a@b.de"}, {"mail_erneut", true}}}));
  for (const auto& a : anfragen_an("/konto/loeschen/widerrufen")) EXPECT_EQ(a.authorization, "");
}

TEST_F(KontoSicherheit, TheExportCarriesTheServersDataObjectOrAnEmptyOne) {
  skript("/konto/export", {{200, {{"daten", {{"email", "anna@example.org"}}}}}, {200, {{"anders", 1}}}});
  EXPECT_EQ(ks::daten_exportieren(anna, "pw").daten, (Json{{"export", {{"email", "anna@example.org"}}}}));
  EXPECT_EQ(ks::daten_exportieren(anna, "pw").daten, (Json{{"export", Json::object()}}));
}

TEST_F(KontoSicherheit, TheExportFileIsIndentedWithCrLfKeepsOrderAndNeverReplaces) {
  const fs::path ziel = work() / "neu" / "k.json";
  const Json daten = {{"zeta", "Grüße"}, {"alpha", {1, 2}}};
  EXPECT_EQ(ks::export_speichern(daten, ziel), ziel);
  EXPECT_EQ(read_file(ziel), "{\r\n  \"zeta\": \"Grüße\",\r\n  \"alpha\": [\r\n    1,\r\n    2\r\n  ]\r\n}");
  EXPECT_EQ(fs::status(ziel).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  try {
    ks::export_speichern(Json::object(), ziel);
    ADD_FAILURE() << "an existing file was replaced";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::file_exists);
  }
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  EXPECT_THROW(ks::export_speichern(daten, ziel.parent_path() / "voll.json"), std::system_error);
  std::vector<std::string> namen;
  for (const auto& e : fs::directory_iterator(ziel.parent_path())) namen.push_back(e.path().filename().string());
  EXPECT_EQ(namen, std::vector<std::string>{"k.json"});
  EXPECT_EQ(read_file(ziel).substr(0, 3), "{\r\n");
}

}  // namespace
}  // namespace quorvel::testing
