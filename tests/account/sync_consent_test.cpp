#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <thread>

#include "account/anfragen.h"
#include "account/erneuerung.h"
#include "account/haken.h"
#include "account/konstanten.h"
#include "account/konto_stand.h"
#include "account/legal_acceptance.h"
#include "account/sync_consent.h"
#include "account/sync_consent_intern.h"
#include "account/zustand_intern.h"
#include "core/atomic_file.h"
#include "sync_fixture.h"
#include "test_files.h"

namespace quorvel::account::sync_consent {
namespace {

using nlohmann::json;
using Server = quorvel::testing::FakeKontoServer;

const std::string M1 = "Der Server antwortet gerade nicht richtig. Bitte gleich noch einmal speichern.";
const std::string M2 = "Keine Verbindung zum Server. Bitte gleich noch einmal speichern.";
const std::string M3 = "Cloud-Sync ist noch nicht verfügbar. Alles andere ist gespeichert.";
const std::string M4 =
    "Sync ist auf diesem Gerät aus. Die kontoweite Abschaltung ist noch nicht bestätigt. Bitte erneut verbinden.";
const std::string M5 = "Cloud-Freigabe wurde nicht bestätigt. Sync bleibt aus.";
const std::string M6 =
    "Sync ist aus. Noch offene Cloud-Vorgänge werden geprüft. Bereits bestätigte Cloud-Daten bleiben gespeichert.";
const std::string M7 = "Cloud-Status wurde erneuert. Bitte die Cloud-Auswahl erneut bestätigen.";

class ConsentTest : public quorvel::testing::ConsentFixture {};

// What each reader makes of a stored proof.
TEST_F(ConsentTest, ReadersOfTheStoredProof) {
  struct Fall {
    const char* was;
    json aenderung;
    bool allowed;
    bool authority;
    std::optional<long long> snapshot_generation;
    bool legacy = false;
  };
  const std::vector<Fall> faelle = {
      {"granted at generation 1", json::object(), true, true, 1},
      {"recorded_at 0", {{"recorded_at", 0}}, false, false, 1},
      {"recorded_at negative", {{"recorded_at", -5}}, false, false, 1},
      {"recorded_at missing", {{"recorded_at", nullptr}}, false, false, 1},
      {"recorded_at a text", {{"recorded_at", "1766000000"}}, false, false, 1},
      {"recorded_at true", {{"recorded_at", true}}, false, false, 1},
      {"recorded_at a fraction", {{"recorded_at", 0.5}}, true, true, 1},
      {"granted 1", {{"granted", 1}}, false, false, 1},
      {"another account", {{"sub", "u-fremd"}}, false, false, std::nullopt},
      {"another version", {{"version", "2025-01-01-v1"}}, false, false, std::nullopt},
      {"another purpose", {{"purpose", "legal-proof"}}, false, false, std::nullopt},
      {"generation 0", {{"generation", 0}, {"choice_generation", 0}}, true, false, 0},
      {"generation 3.0", {{"generation", 3.0}, {"choice_generation", 3}}, true, false, std::nullopt},
      {"generation true", {{"generation", true}}, true, false, std::nullopt},
      {"no explicit choice at this generation", {{"generation", 2}}, true, false, 2},
      {"choice_revision missing", {{"choice_revision", nullptr}, {"legacy_archive_available", true}}, true, true,
       std::nullopt},
      {"legacy offered", {{"legacy_archive_available", true}}, true, true, 1, true},
      {"legacy 1 is no offer", {{"legacy_archive_available", 1}}, true, true, 1, false},
  };
  for (const Fall& f : faelle) {
    speichern(proof(f.aenderung));
    EXPECT_EQ(allowed(), f.allowed) << f.was;
    EXPECT_EQ(capture_authority().has_value(), f.authority) << f.was;
    const auto snap = choice_snapshot();
    EXPECT_EQ(snap ? std::optional(snap->generation) : std::nullopt, f.snapshot_generation) << f.was;
    EXPECT_EQ(legacy_archive_available(), f.legacy) << f.was;
    EXPECT_TRUE(available()) << f.was;
  }

  // A proof signed by a key outside the ring, a local off, a lapsed
  // acceptance.
  quorvel::testing::TestRing fremd;
  speichern(fremd.token(claims()));
  EXPECT_FALSE(allowed());
  speichern(proof(), true);
  EXPECT_FALSE(allowed());
  EXPECT_FALSE(capture_authority());
  speichern(proof());
  AccountState ohne = zustand();
  ohne.legal_proof.clear();
  EXPECT_FALSE(allowed(&ohne));
  const AccountState gespeichert = zustand();
  EXPECT_TRUE(allowed(&gespeichert));

  // An unreadable account file.
  quorvel::testing::write_file(datei(), "kein Zustand");
  EXPECT_FALSE(allowed());
  EXPECT_TRUE(available());
  EXPECT_FALSE(abschaltbar());
  EXPECT_FALSE(capture_authority());
  EXPECT_FALSE(choice_snapshot());
  EXPECT_EQ(snapshot_subject(), "");
  EXPECT_FALSE(_save(subject, true));
}

TEST_F(ConsentTest, AnAuthorityLastsAsLongAsItsGenerationAndAccount) {
  speichern(proof());
  const auto a = capture_authority();
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (SyncAuthority{subject, proof(), 1}));
  EXPECT_TRUE(authority_current(a));
  EXPECT_FALSE(authority_current(std::nullopt));

  // A newer proof of the same generation keeps it.
  speichern(proof({{"recorded_at", 1767000000}, {"choice_revision", 2}}));
  EXPECT_TRUE(authority_current(a));
  // Its own proof must hold as well.
  EXPECT_FALSE(authority_current(SyncAuthority{subject, proof({{"granted", false}}), 1}));
  EXPECT_FALSE(authority_current(SyncAuthority{subject, "kein.beweis", 1}));

  // A switch-off on this device, a new generation, another account.
  ASSERT_TRUE(_save(subject, true, true));
  EXPECT_FALSE(authority_current(a));
  speichern(proof({{"generation", 2}, {"choice_generation", 2}}));
  EXPECT_FALSE(authority_current(a));
  speichern(proof());
  EXPECT_TRUE(authority_current(a));
  save_state(angemeldet(name + "-b"));
  EXPECT_FALSE(authority_current(a));
}

TEST_F(ConsentTest, SnapshotSubjectBindsEveryNamedStoreToTheAccount) {
  speichern(proof());
  const std::string key = account_key(name + "@example.org");
  struct Fall {
    const char* was;
    Bindung stores;
    std::string erwartet;
  };
  for (const Fall& f : std::vector<Fall>{
           {"no store named", {}, subject},
           {"all bound", {key, key, key}, subject},
           {"history of another account", {"0123456789abcdef", key, std::nullopt}, ""},
           {"statistics without key", {key, "", std::nullopt}, ""},
           {"dictionary bound to no account", {std::nullopt, std::nullopt, ""}, ""},
       }) {
    EXPECT_EQ(snapshot_subject(f.stores), f.erwartet) << f.was;
  }
  AccountState ohne_mail = zustand();
  ohne_mail.email.clear();
  EXPECT_EQ(snapshot_subject({}, &ohne_mail), "");
  speichern(proof(), true);
  EXPECT_EQ(snapshot_subject(), "");
}

TEST_F(ConsentTest, SaveWritesOnlyForTheAccountAndItsCurrentRevision) {
  speichern(proof());
  const std::string vorher = zustand().sync_proof;
  // Without a proof both flags change and the proof stays.
  ASSERT_TRUE(_save(subject, true, true));
  EXPECT_TRUE(zustand().sync_disabled_locally);
  EXPECT_TRUE(zustand().sync_revocation_pending);
  EXPECT_EQ(zustand().sync_proof, vorher);

  // An older revision, another account: nothing written.
  intern::naechste_revision(subject);
  intern::naechste_revision(subject);
  EXPECT_FALSE(_save(subject, false, false, proof({{"choice_revision", 9}}), 1));
  EXPECT_FALSE(_save("u-fremd", false));
  EXPECT_TRUE(zustand().sync_disabled_locally);
  EXPECT_EQ(zustand().sync_proof, vorher);
  EXPECT_TRUE(_save(subject, false, false, proof({{"choice_revision", 9}}), 2));
  EXPECT_EQ(zustand().sync_proof, proof({{"choice_revision", 9}}));

  // A write that does not take effect reports false.
  atomic_file::set_fault_injector([](atomic_file::Step, const std::filesystem::path&) {
    return std::make_error_code(std::errc::io_error);
  });
  EXPECT_FALSE(_save(subject, true, true));
  atomic_file::set_fault_injector({});
  EXPECT_FALSE(zustand().sync_disabled_locally);
}

TEST_F(ConsentTest, OldServerProofMustSignExactlyTheChoice) {
  const json aus = claims({{"granted", false}, {"generation", nullptr}, {"choice_generation", nullptr}});
  const std::string p = server.token(aus);
  EXPECT_EQ(_alter_beweis({{"granted", false}, {"proof", p}}, subject, false), p);
  EXPECT_EQ(_alter_beweis({{"granted", true}, {"proof", p}}, subject, true), "");
  EXPECT_EQ(_alter_beweis({{"granted", true}, {"proof", proof({{"granted", false}})}}, subject, true), "");
  EXPECT_EQ(_alter_beweis({{"granted", false}, {"proof", p}}, "u-fremd", false), "");
  EXPECT_EQ(_alter_beweis({{"granted", false}}, subject, false), "");
}

TEST_F(ConsentTest, UpdateRefusesBeforeSendingAnything) {
  speichern(proof());
  const auto snap = choice_snapshot();
  EXPECT_EQ(update(true, "fr", subject, snap).error, "Ungültige Auswahl.");
  EXPECT_EQ(update(false, "de", subject, snap, true).error, "Ungültige Auswahl.");
  EXPECT_EQ(update(true, "de", std::string("u-fremd"), snap).error, "Keine aktive Anmeldung.");
  EXPECT_EQ(update(true, "de", subject, snap, true).error, "Keine bestätigten Cloud-Bestandsdaten verfügbar.");
  // A grant while the terms are not accepted.
  AccountState st = zustand();
  st.legal_proof.clear();
  save_state(st);
  EXPECT_EQ(update(true, "de", subject, snap).error, M5);
  EXPECT_TRUE(consent().empty());
}

TEST_F(ConsentTest, AGrantSendsTheSnapshotAndStoresTheConfirmedProof) {
  speichern(proof({{"granted", false}, {"generation", 4}, {"choice_generation", 4}, {"choice_revision", 7}}), true);
  const auto snap = choice_snapshot();
  ASSERT_TRUE(snap);
  const json neu = claims({{"generation", 5}, {"choice_generation", 5}, {"choice_revision", 8}});
  server_.skript("/sync/consent", {Server::json(200, antwort(neu))});
  const Ergebnis e = update(true, "en", subject, snap);
  EXPECT_TRUE(e.ok) << e.error;
  EXPECT_FALSE(e.pending);
  ASSERT_EQ(consent().size(), 1u);
  EXPECT_EQ(consent()[0].roh,
            R"({"granted": true, "version": "2026-09-30-v1", "language": "en", "expected_generation": 4, )"
            R"("expected_choice_revision": 7})");
  EXPECT_EQ(zustand().sync_proof, server.token(neu));
  EXPECT_FALSE(zustand().sync_disabled_locally);
  EXPECT_TRUE(allowed());
  EXPECT_EQ(capture_authority()->generation, 5);
  EXPECT_EQ(_revision(subject), 1);
}

// Answers to a POST, for a grant and a revocation; nothing unverified is
// stored, and a revocation stays in force on this device whatever comes.
TEST_F(ConsentTest, PostAnswerTable) {
  struct Fall {
    const char* was;
    bool choice;
    int code;
    json claims;  // of the answer's proof, the answer repeating them
    json aenderung_antwort = json::object();
    bool ok;
    bool pending = false;
  };
  const json an = claims({{"generation", 2}, {"choice_generation", 2}, {"choice_revision", 2}});
  const json aus = claims({{"granted", false}, {"generation", 2}, {"choice_generation", 2}, {"choice_revision", 2}});
  const json aus_offen = [&] {
    json c = aus;
    c["cleanup_pending"] = true;
    return c;
  }();
  const std::vector<Fall> faelle = {
      {"grant confirmed", true, 200, an, json::object(), true},
      {"grant without generation or clean-up", true, 200, claims({{"generation", nullptr}, {"choice_generation", nullptr},
                                                                  {"choice_revision", 2}}),
       json::object(), true},
      {"grant answered 202", true, 202, an, json::object(), false},
      {"grant with recorded_at 0", true, 200, claims({{"recorded_at", 0}, {"choice_revision", 2}}), json::object(),
       false},
      {"grant with recorded_at a text", true, 200, claims({{"recorded_at", "1"}, {"choice_revision", 2}}),
       json::object(), false},
      {"grant with choice_generation off its generation", true, 200, an, {{"choice_generation", 1}}, false},
      {"choice_revision differs from the proof", true, 200, an, {{"choice_revision", 3}}, false},
      {"choice_revision a fraction", true, 200, an, {{"choice_revision", 2.0}}, false},
      {"granted opposite of the choice", true, 200, aus, json::object(), false},
      {"conflict", true, 409, an, json::object(), false},
      {"server error", true, 500, an, json::object(), false},
      {"revocation confirmed", false, 200, aus, json::object(), true},
      {"revocation 202 with clean-up", false, 202, aus_offen, json::object(), true, true},
      {"revocation 200 with clean-up", false, 200, aus_offen, json::object(), false},
      {"revocation 202 without clean-up", false, 202, aus, json::object(), false},
      {"clean-up differs from the proof", false, 202, aus_offen, {{"cleanup_pending", false}}, false},
      {"clean-up true, proof without the claim", false, 202, aus, {{"cleanup_pending", true}}, false},
      {"revocation answered without generation", false, 200, aus, {{"generation", nullptr}}, false},
      {"revocation answered with another generation", false, 200,
       claims({{"granted", false}, {"generation", 3}, {"choice_generation", 3}, {"choice_revision", 2}}),
       json::object(), false},
      {"revocation ignores recorded_at", false, 200,
       [&] {
         json c = aus;
         c["recorded_at"] = 0;
         return c;
       }(),
       json::object(), true},
      {"revocation 500", false, 500, aus, json::object(), false},
  };
  const std::string gespeichert = proof({{"generation", 2}, {"choice_generation", 2}, {"choice_revision", 1}});
  for (const Fall& f : faelle) {
    _vergessen();
    speichern(f.choice ? proof({{"granted", false}, {"generation", 2}, {"choice_generation", 2}, {"choice_revision", 1}})
                       : gespeichert,
              f.choice);
    json a = antwort(f.claims);
    for (const auto& [k, v] : f.aenderung_antwort.items()) {
      if (v.is_null()) {
        a.erase(k);
      } else {
        a[k] = v;
      }
    }
    const std::string vorher = zustand().sync_proof;
    server_.skript("/sync/consent", {Server::json(f.code, a)});
    const Ergebnis e = update(f.choice, "de", subject, choice_snapshot());
    EXPECT_EQ(e.ok, f.ok) << f.was << ": " << e.error;
    EXPECT_EQ(e.pending, f.pending) << f.was;
    EXPECT_EQ(zustand().sync_proof, f.ok ? a["proof"].get<std::string>() : vorher) << f.was;
    if (!f.ok) {
      EXPECT_EQ(e.error, f.choice ? M5 : M4) << f.was;
    }
    if (f.pending) {
      EXPECT_EQ(e.message, M6) << f.was;
    }
    if (!f.choice) {
      EXPECT_TRUE(zustand().sync_disabled_locally) << f.was;
      EXPECT_EQ(zustand().sync_revocation_pending, !f.ok || f.pending) << f.was;
      EXPECT_FALSE(allowed()) << f.was;
      const auto gesendet = consent().back().body;
      EXPECT_EQ(gesendet["expected_generation"], 2) << f.was;
      EXPECT_FALSE(gesendet.contains("expected_choice_revision")) << f.was;
    } else {
      EXPECT_EQ(allowed(), f.ok) << f.was;
    }
  }
}

TEST_F(ConsentTest, AnOldServerCanOnlyConfirmAnOff) {
  speichern(proof({{"granted", false}, {"choice_revision", 1}}), true);
  const json alt_an = {{"granted", true},
                       {"version", VERSION},
                       {"proof", proof({{"generation", nullptr}, {"choice_generation", nullptr},
                                        {"choice_revision", nullptr}})}};
  server_.skript("/sync/consent", {Server::json(200, alt_an)});
  Ergebnis e = update(true, "de", subject, choice_snapshot());
  EXPECT_TRUE(e.unavailable);
  EXPECT_EQ(e.error, M3);
  EXPECT_FALSE(available());
  EXPECT_TRUE(abschaltbar());
  EXPECT_FALSE(allowed());
  // A grant now goes nowhere; a revocation is still sent, and stored with
  // an old server's signed off.
  EXPECT_EQ(update(true, "de", subject, choice_snapshot()).error, M3);
  EXPECT_EQ(consent().size(), 1u);
  const std::string aus =
      proof({{"granted", false}, {"generation", nullptr}, {"choice_generation", nullptr}, {"choice_revision", nullptr}});
  server_.skript("/sync/consent", {Server::json(200, {{"granted", false}, {"version", VERSION}, {"proof", aus}})});
  e = update(false, "de", subject);
  EXPECT_TRUE(e.ok) << e.error;
  EXPECT_EQ(consent().size(), 2u);
  EXPECT_EQ(zustand().sync_proof, aus);
  EXPECT_FALSE(zustand().sync_revocation_pending);
  EXPECT_FALSE(abschaltbar());
}

TEST_F(ConsentTest, AGrantWithoutAValidSnapshotRenewsTheStateAndAsksAgain) {
  speichern(proof({{"granted", false}}), true);
  const json stand = claims({{"granted", false}, {"choice_revision", 3}});
  server_.skript("/sync/consent", {Server::json(200, antwort(stand))});
  EXPECT_EQ(update(true, "de", subject, std::nullopt).error, M7);
  ASSERT_EQ(consent().size(), 1u);
  EXPECT_EQ(consent()[0].methode, "GET");
  EXPECT_EQ(zustand().sync_proof, server.token(stand));
  for (const Auswahl& falsch : {Auswahl{"u-fremd", 1, 3}, Auswahl{subject, -1, 3}}) {
    server_.skript("/sync/consent", {Server::json(200, antwort(stand))});
    EXPECT_EQ(update(true, "de", subject, falsch).error, M7);
  }
  setze_basis("http://127.0.0.1:1");
  EXPECT_EQ(update(true, "de", subject, std::nullopt).error, M2);
}

TEST_F(ConsentTest, RefreshTable) {
  // A guest asks nothing.
  AccountState gast = zustand();
  gast.email = "x" + std::string(GAST_MAIL_ENDUNG);
  save_state(gast);
  EXPECT_TRUE(refresh().gast);
  EXPECT_TRUE(consent().empty());
  AccountState st = angemeldet(name);
  st.legal_proof = legal_proof();
  save_state(st);

  // No answer, an answer without a boolean choice.
  speichern(proof());
  server_.skript("/sync/consent", std::vector<Server::Skript>(3, Server::abbruch()));
  EXPECT_EQ(refresh().error, M2);
  server_.skript("/sync/consent", {Server::json(200, {{"granted", "ja"}})});
  EXPECT_EQ(refresh().error, M1);
  EXPECT_EQ(zustand().sync_proof, proof());

  // An older choice revision never replaces the newer one.
  server_.skript("/sync/consent", {Server::json(200, antwort(claims({{"choice_revision", 0}})))});
  EXPECT_EQ(refresh().error, M4);
  EXPECT_EQ(zustand().sync_proof, proof());

  // A state read may report a clean-up with 200.
  const json offen = claims({{"granted", false}, {"generation", 2}, {"choice_generation", 2}, {"choice_revision", 2},
                             {"cleanup_pending", true}});
  server_.skript("/sync/consent", {Server::json(200, antwort(offen))});
  Ergebnis e = refresh();
  EXPECT_TRUE(e.ok && e.pending) << e.error;
  EXPECT_TRUE(zustand().sync_revocation_pending);
  EXPECT_TRUE(zustand().sync_disabled_locally);

  // An open revocation with a generation is sent again with resume.
  const json zu = claims({{"granted", false}, {"generation", 2}, {"choice_generation", 2}, {"choice_revision", 2}});
  server_.skript("/sync/consent", {Server::json(200, antwort(zu))});
  e = refresh();
  EXPECT_TRUE(e.ok) << e.error;
  EXPECT_EQ(consent().back().methode, "POST");
  EXPECT_EQ(consent().back().body["resume"], true);
  EXPECT_EQ(consent().back().body["expected_generation"], 2);
  EXPECT_FALSE(zustand().sync_revocation_pending);

  // Another device switched on: this one stays off.
  const json wieder = claims({{"generation", 3}, {"choice_generation", 3}, {"choice_revision", 3}});
  server_.skript("/sync/consent", {Server::json(200, antwort(wieder))});
  EXPECT_TRUE(refresh().ok);
  EXPECT_EQ(zustand().sync_proof, server.token(wieder));
  EXPECT_TRUE(zustand().sync_disabled_locally);
  EXPECT_FALSE(allowed());
}

TEST_F(ConsentTest, AnOpenRevocationWithoutGenerationWaitsForASignedOff) {
  speichern("", true, true);
  // The server still says on: nothing is sent back, the revocation stays.
  server_.skript("/sync/consent", {Server::json(200, antwort(claims()))});
  EXPECT_EQ(refresh().error, M4);
  EXPECT_EQ(consent().size(), 1u);
  EXPECT_TRUE(zustand().sync_revocation_pending);
  const json aus = claims({{"granted", false}, {"generation", 2}, {"choice_generation", 2}, {"choice_revision", 2}});
  server_.skript("/sync/consent", {Server::json(200, antwort(aus))});
  EXPECT_TRUE(refresh().ok);
  EXPECT_FALSE(zustand().sync_revocation_pending);
  EXPECT_EQ(zustand().sync_proof, server.token(aus));
}

TEST_F(ConsentTest, ARevocationOfflineTakesEffectAtOnceAndIsResumedLater) {
  speichern(proof());
  ASSERT_TRUE(allowed());
  setze_basis("http://127.0.0.1:1");
  EXPECT_EQ(update(false, "de", subject).error, M4);
  EXPECT_FALSE(allowed());
  EXPECT_TRUE(zustand().sync_disabled_locally);
  EXPECT_TRUE(zustand().sync_revocation_pending);

  setze_basis(server_.basis());
  const json aus = claims({{"granted", false}, {"generation", 1}, {"choice_generation", 1}, {"choice_revision", 2}});
  server_.skript("/sync/consent", {Server::json(200, antwort(aus))});
  EXPECT_TRUE(refresh().ok);
  EXPECT_EQ(consent().back().body,
            (json{{"granted", false}, {"version", VERSION}, {"language", "de"}, {"expected_generation", 1},
                  {"resume", true}}));
  EXPECT_FALSE(zustand().sync_revocation_pending);
}

TEST_F(ConsentTest, ALocalRevocationThatCannotBeStoredKeepsSyncRefusedInThisProcess) {
  speichern(proof());
  atomic_file::set_fault_injector([](atomic_file::Step, const std::filesystem::path&) {
    return std::make_error_code(std::errc::no_space_on_device);
  });
  EXPECT_EQ(update(false, "de", subject).error, M4);
  atomic_file::set_fault_injector({});
  EXPECT_FALSE(zustand().sync_disabled_locally);
  EXPECT_FALSE(allowed());
  EXPECT_TRUE(consent().empty());
}

// A choice overtaken by a newer one while its POST was under way: its
// answer is not stored, and the newer choice goes out after it.
TEST_F(ConsentTest, ANewerChoiceWinsOverAnAnswerForAnOlderOne) {
  speichern(proof({{"granted", false}}), true);
  const auto snap = choice_snapshot();
  server_.skript("/sync/consent",
                 {Server::json(200, antwort(claims({{"generation", 2}, {"choice_generation", 2}, {"choice_revision", 2}}))),
                  Server::json(200, antwort(claims({{"granted", false}, {"generation", 1}, {"choice_generation", 1},
                                                    {"choice_revision", 3}})))});
  server_.anhalten("/sync/consent");
  auto an = std::async(std::launch::async, [&] { return update(true, "de", subject, snap); });
  ASSERT_TRUE(server_.warte_auf(1));
  auto aus = std::async(std::launch::async, [&] { return update(false, "de", subject); });
  // The later choice has taken its revision once its local off is stored.
  const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!zustand().sync_revocation_pending && std::chrono::steady_clock::now() < bis) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  server_.loslassen();
  const Ergebnis e_an = an.get();
  const Ergebnis e_aus = aus.get();
  EXPECT_EQ(e_an.error, M5);
  EXPECT_TRUE(e_aus.ok) << e_aus.error;
  EXPECT_EQ(consent().size(), 2u);
  EXPECT_FALSE(allowed());
  EXPECT_EQ(choice_snapshot()->choice_revision, 3);
}

// The consent exchange is taken before the refresh and the state lock: a
// call made while either is held is refused before anything is stored or
// sent, and the same call afterwards goes through.
TEST_F(ConsentTest, ACallUnderTheRefreshOrStateLockBreaksTheLockOrder) {
  speichern(proof());
  const auto snap = choice_snapshot();
  const std::vector<std::pair<const char*, std::function<void()>>> aufrufe = {
      {"refresh", [] { refresh(); }},
      {"a switch-on", [&] { update(true, "de", subject, snap); }},
      {"a switch-off", [&] { update(false, "de", subject); }},
  };
  for (const auto& [was, aufruf] : aufrufe) {
    {
      const std::lock_guard lock(account::intern::state_lock());
      EXPECT_THROW(aufruf(), LockReihenfolge) << was;
    }
    {
      const std::lock_guard lock(_refresh_lock());
      const std::lock_guard nochmal(_refresh_lock());
      EXPECT_THROW(aufruf(), LockReihenfolge) << was;
    }
  }
  EXPECT_TRUE(consent().empty());
  EXPECT_TRUE(allowed()) << "nothing was stored";
  EXPECT_EQ(RefreshLock::tiefe(), 0);
  server_.skript("/sync/consent", {Server::json(200, antwort(claims()))});
  EXPECT_NO_THROW(refresh());
}

}  // namespace
}  // namespace quorvel::account::sync_consent
