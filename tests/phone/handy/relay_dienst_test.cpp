// The PC's relay side against the real account service: the box created, a
// phone paired through it, its envelope listed, loaded, receipted and
// deleted, and the phone blocked again.

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "data_folders.h"
#include "laufender_dienst.h"
#include "phone/handy/relay.h"
#include "phone/handy/relay_kopplung.h"
#include "phone/handy/schluessel.h"
#include "phone/handy/umschlag.h"

namespace quorvel::handy::relay {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const std::string NOTIZ = "7d444840-9dc0-41e2-8b6d-6b5d1f6e2a0c";

class RelayDienst : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    dienst = std::make_unique<testing::LaufenderDienst>(testing::sofort_bestaetigend(work() / "konto"));
    telefon = std::make_unique<httplib::Client>(dienst->basis());
  }
  void TearDown() override {
    telefon.reset();
    dienst.reset();
    DataFolderTest::TearDown();
  }
  httplib::Result einwerfen(const std::string& schluessel, const std::string& umschlag) {
    return telefon->Post(box + "einwurf/" + NOTIZ, {{"Authorization", "Bearer " + schluessel}}, umschlag,
                         "application/octet-stream");
  }

  std::unique_ptr<testing::LaufenderDienst> dienst;
  std::unique_ptr<httplib::Client> telefon;
  std::string box;
};

TEST_F(RelayDienst, APhonePairsThroughTheServiceAndThePcEmptiesItsBox) {
  const auto paar = schluessel::neues_paar();
  const schluessel::PcSchluessel pc{paar.priv, paar.pub, schluessel::b64u(std::string(16, '\x42'))};
  box = "/v1/box/" + pc.pc_id + "/";
  const Json geheim = neues_geheimnis();
  token::TokenVerwaltung tokens;
  geraete::Geraeteliste liste(work());

  std::mutex m;
  std::condition_variable cv;
  bool gekoppelt = false;
  RelayKopplung kopplung(dienst->basis(), pc, "Büro", tokens, liste, geheim,
                         {.bei_gekoppelt =
                              [&](const geraete::Geraet&) {
                                std::lock_guard l(m);
                                gekoppelt = true;
                                cv.notify_all();
                              },
                          .intervall = 0.05});
  const auto [token, bis] = tokens.neu();
  kopplung.token_anmelden(token, static_cast<double>(bis));

  // The phone: its request under the token's hash, then the answer.
  const auto telefon_paar = schluessel::neues_paar();
  const Json anfrage{{"token_hash", token_hash(token)},
                     {"geraet_pub", schluessel::b64u(telefon_paar.pub)},
                     {"name", "Jörgs iPhone"}};
  auto r = telefon->Post(box + "koppeln", anfrage.dump(), "application/json");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, 30s, [&] { return gekoppelt; }));
  }
  r = telefon->Get(box + "antwort/" + token_hash(token));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const Json antwort = Json::parse(r->body);
  const auto k = schluessel::leite_k(telefon_paar.priv, pc.pub, token);
  const std::string geraet_id = antwort["geraet_id"];
  EXPECT_EQ(antwort["pc_name"], "Büro");
  EXPECT_EQ(antwort["beweis"], schluessel::b64u(schluessel::beweis(k, geraet_id)));
  ASSERT_TRUE(liste.hole(geraet_id));
  EXPECT_EQ(liste.hole(geraet_id)->name, "Jörgs iPhone");

  // The phone drops an envelope with its drop key.
  const std::string einwurf = schluessel::b64u(schluessel::leite_einwurf(k));
  const auto umschlag = umschlag::baue(k, geraet_id, NOTIZ, 1'800'000'000, 1500, "audio/ogg", "OPUS-DATEN");
  r = einwerfen(einwurf, umschlag);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 201) << r->body;

  // The PC empties its box as the fetcher does.
  RelayBriefkasten briefkasten(dienst->basis(), pc.pc_id, geheim);
  EXPECT_TRUE(briefkasten.pruefe_ordner());
  const auto eingang = briefkasten.liste_eingang();
  ASSERT_EQ(eingang.size(), 1u);
  EXPECT_EQ(eingang[0].name, NOTIZ + ".qvn");
  const auto geladen = briefkasten.lade(eingang[0], 33'554'432);
  const auto kopf = umschlag::lies_kopf(geladen);
  EXPECT_EQ(kopf.geraet_id, geraet_id);
  EXPECT_EQ(umschlag::oeffne(geladen, liste.hole(geraet_id)->k).second, "OPUS-DATEN");
  briefkasten.lege_quittung(NOTIZ);
  briefkasten.loesche(eingang[0]);
  briefkasten.loesche(eingang[0]);
  EXPECT_TRUE(briefkasten.liste_eingang().empty());
  r = telefon->Get(box + "quittung/" + NOTIZ, {{"Authorization", "Bearer " + einwurf}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);

  // Unpaired and blocked: the phone's drops are refused.
  kopplung.sperre(liste.hole(geraet_id)->k);
  r = telefon->Post(box + "einwurf/" + std::string("8d444840-9dc0-41e2-8b6d-6b5d1f6e2a0c"),
                    {{"Authorization", "Bearer " + einwurf}}, umschlag, "application/octet-stream");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  kopplung.stop();

  // Another key for the same PC id finds the box taken.
  RelayBriefkasten fremd(dienst->basis(), pc.pc_id, neues_geheimnis());
  try {
    fremd.pruefe_ordner();
    ADD_FAILURE() << "a foreign key opened the box";
  } catch (const briefkasten::BriefkastenFehler& e) {
    EXPECT_STREQ(e.what(), "Relay: anlegen HTTP 403");
  }
}

}  // namespace
}  // namespace quorvel::handy::relay
