#include <gtest/gtest.h>

#include <sodium.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "dienst_je_speicher.h"
#include "konto/krypto.h"
#include "konto/postfach.h"
#include "konto/speicher/speicher.h"
#include "speicher_postgres.h"
#include "watch/umschlag.h"

namespace quorvel::konto::testing {
namespace {

using nlohmann::json;
using speicher::testing::Backend;

// The mailbox on each storage backend; parts sealed as the program seals.
class FeedbackPfade : public DienstJeSpeicher {
 protected:
  FeedbackPfade() : DienstJeSpeicher("post@example.org") {}
  void SetUp() override {
    DienstJeSpeicher::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sub = payload_von(access)["sub"];
  }
  std::string schluessel() {
    auto r = get("/feedback/key");
    EXPECT_EQ(r.status, 200);
    const json p = payload_von(r.body["notice"]);
    EXPECT_EQ(p["purpose"], "feedback-key");
    return *krypto::base64_aus(p["key"].get<std::string>());
  }
  json body(const std::vector<std::string>& teile, const std::string& m = "m1", std::string u = {}) {
    json liste = json::array();
    for (const auto& t : teile) liste.push_back(krypto::base64(t));
    return {{"u", u.empty() ? sub : u}, {"m", m}, {"teile", liste}};
  }
  std::size_t gespeichert() {
    auto db = speicher::oeffnen(ort, ordner_);
    return db->berichte(payload_von(access)["sid"].get<std::string>(), "feedback").size();
  }

  std::string sub;
};

TEST_P(FeedbackPfade, ASealedPartOfThisAccountIsKeptAndEverythingElseRefused) {
  const std::string pk = schluessel();
  const umschlag::Json inhalt{{"text", "Gut so"}, {"email", ""}};
  const auto zu = umschlag::versiegle(inhalt, pk, sub, "m1");
  auto r = post("/feedback", body({zu}), access);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(gespeichert(), 1u);

  std::string kaputt = zu;
  kaputt[kaputt.size() - 3] ^= 1;
  const auto fremder_schluessel = umschlag::erzeuge_schluesselpaar().oeffentlich;
  struct Fall {
    const char* was;
    json body;
    std::string token;
    int status;
  };
  const std::string anderer = anmelden("anders@example.org", "richtig-geheim", "fp-2")["access"];
  const Fall faelle[] = {
      {"no token", body({zu}), "", 401},
      {"a tampered tag", body({kaputt}), access, 400},
      {"an unknown key", body({umschlag::versiegle(inhalt, fremder_schluessel, sub, "m1")}), access, 400},
      {"another message's binding", body({zu}, "m2"), access, 400},
      {"another account's token", body({zu}), anderer, 403},
      {"no parts", body({}), access, 400},
      {"nine parts", body(std::vector<std::string>(9, zu)), access, 413},
      {"a broken identifier", body({zu}, "m.1"), access, 400},
  };
  for (const auto& f : faelle) EXPECT_EQ(post("/feedback", f.body, f.token).status, f.status) << f.was;
  EXPECT_EQ(gespeichert(), 1u) << "nothing of the refused is kept";
}

TEST_P(FeedbackPfade, AMessageAsLargeAsTheEnvelopesAllowIsTakenAndOnlyThisPathTakesIt) {
  const std::string pk = schluessel();
  // A diagnostic package as the program attaches it: its bytes as Base64
  // text in the sealed content, the largest envelope there is.
  umschlag::Json inhalt{{"datei", "diagnose.zip"}, {"zip", ""}};
  inhalt["zip"] = std::string(umschlag::MAX_KLARTEXT - inhalt.dump().size(), 'Q');
  const auto gross = umschlag::versiegle(inhalt, pk, sub, "paket");
  ASSERT_EQ(gross.size(), UMSCHLAG_MAX);
  const auto klein = umschlag::versiegle(umschlag::Json{{"text", "Bild dabei"}}, pk, sub, "paket");
  const std::string text = body({gross, gross, klein}, "paket").dump();
  ASSERT_GT(text.size(), 3u * 1024 * 1024);
  auto r = roh("POST", "/feedback", text, access);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(gespeichert(), 1u);

  // Beyond eight largest parts, and on any other path beyond 1 MiB: refused,
  // and the connection serves on.
  r = roh("POST", "/feedback", std::string(8 * ((UMSCHLAG_MAX + 2) / 3 * 4) + 70000, ' '), access);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body["code"], "too_much_data");
  for (const char* pfad : {"/telemetrie", "/login", "/refresh"}) {
    for (const std::size_t n : {text.size(), std::size_t{1024 * 1024 + 1}}) {
      r = roh("POST", pfad, std::string(n, ' '), access);
      EXPECT_EQ(r.status, 413) << pfad << " " << n;
      EXPECT_EQ(r.body["code"], "too_much_data") << pfad << " " << n;
    }
  }
  EXPECT_EQ(get("/feedback/key").status, 200);
  EXPECT_EQ(gespeichert(), 1u);
}

// The desktop program's form of the notice beside the token: the payload's
// bytes and their signature apart, for the same key, epoch and expiry.
TEST_P(FeedbackPfade, TheNoticeAlsoCarriesItsPayloadAndSignatureApart) {
  const std::string pk = schluessel();
  auto r = get("/feedback/key");
  ASSERT_EQ(r.status, 200);
  const auto daten = krypto::base64_aus(r.body.value("payload", ""));
  const auto sig = krypto::base64_aus(r.body.value("sig", ""));
  const auto ring = krypto::base64_aus(dienst_->oeffentliche_schluessel()[0]);
  ASSERT_TRUE(daten && sig && ring);
  ASSERT_EQ(sig->size(), crypto_sign_BYTES);
  EXPECT_EQ(crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data()),
                                        reinterpret_cast<const unsigned char*>(daten->data()), daten->size(),
                                        reinterpret_cast<const unsigned char*>(ring->data())),
            0);
  const json p = json::parse(*daten);
  const json token = payload_von(r.body["notice"]);
  EXPECT_EQ(p["purpose"], "fbkey");
  EXPECT_EQ(p["pubkey"], krypto::base64(pk));
  EXPECT_EQ(p["epoch"], token["epoch"]);
  EXPECT_EQ(p["exp"], token["exp"]);
}

// A body sent in chunks carries no length to refuse it by: the path
// measures what arrived.
TEST_P(FeedbackPfade, AChunkedBodyOverItsPathsCapIsRefusedByThePath) {
  const std::string text(2 * 1024 * 1024, ' ');
  httplib::Headers h{{"Authorization", "Bearer " + access}};
  auto res = client_->Post(
      "/telemetrie", h,
      [&](size_t offset, httplib::DataSink& sink) {
        sink.write(text.data() + offset, std::min<size_t>(65536, text.size() - offset));
        if (offset + 65536 >= text.size()) sink.done();
        return true;
      },
      "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(json::parse(res->body, nullptr, false)["code"], "too_much_data");
}

TEST(Postfach, TheKeyIsPrivateToTheServiceAndARotationStillOpensTheLastOnes) {
  const auto ordner = quorvel::testing::fresh_directory("postfach");
  const auto datei = ordner / "postfach.key";
  auto p = Postfach::laden(datei);
  struct stat st {};
  ASSERT_EQ(::stat(datei.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto alt = umschlag::versiegle(umschlag::Json{{"a", 1}}, p.oeffentlich(), "u1", "m1");
  EXPECT_EQ(p.oeffnen(alt, "u1", "m1"), "{\"a\":1}");
  const auto epoch = p.epoch();
  p.rotieren();
  auto wieder = Postfach::laden(datei);
  EXPECT_EQ(wieder.epoch(), epoch + 1);
  EXPECT_EQ(wieder.oeffentlich(), p.oeffentlich());
  EXPECT_EQ(wieder.oeffnen(alt, "u1", "m1"), "{\"a\":1}") << "an envelope in flight";
  wieder.rotieren();
  EXPECT_FALSE(wieder.oeffnen(alt, "u1", "m1")) << "two keys back";
}

INSTANTIATE_TEST_SUITE_P(Backends, FeedbackPfade, ::testing::Values(Backend{"Sqlite"}, Backend{"Postgres", true}),
                         speicher::testing::backend_name);

}  // namespace
}  // namespace quorvel::konto::testing
