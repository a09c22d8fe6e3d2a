// The notes cloud's paths on each storage backend: the PC opens its relay
// box with its key, binds it to the signed-in account and shares that
// account's notes with the account's other PCs.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "dienst_je_speicher.h"
#include "konto/krypto.h"
#include "relay_formen.h"
#include "konto/speicher/speicher.h"

namespace quorvel::konto::testing {
namespace {

using nlohmann::json;
using speicher::testing::Backend;


const std::string NOTIZ = "0f8b6a52-3c1d-4e2f-9a7b-1c2d3e4f5a6b";
const std::string DIKTAT = "6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

struct Roh {
  int status = 0;
  std::string body;
  std::string typ;
  json j() const { return json::parse(body, nullptr, false); }
};

// One PC with its relay box.
struct Pc {
  std::string id;
  std::string lese;
  std::string pfad(const std::string& rest) const { return "/v1/notizen/" + id + "/" + rest; }
};

class NotizenPfade : public DienstJeSpeicher {
 protected:
  NotizenPfade() : DienstJeSpeicher("notizen@example.org") {}
  void SetUp() override {
    DienstJeSpeicher::SetUp();
    if (!IsSkipped()) annehmen(access);
  }

  Roh anfrage(const std::string& methode, const std::string& pfad, httplib::Headers h, const std::string& body = {}) {
    httplib::Result r = methode == "GET"      ? client_->Get(pfad, h)
                        : methode == "PUT"    ? client_->Put(pfad, h, body, "application/json")
                        : methode == "DELETE" ? client_->Delete(pfad, h, body, "application/json")
                                              : client_->Post(pfad, h, body, "application/json");
    if (!r) return {};
    return Roh{r->status, r->body, r->get_header_value("Content-Type")};
  }
  Roh an(const Pc& pc, const std::string& methode, const std::string& rest, const json& body = nullptr,
         httplib::Headers extra = {}) {
    extra.emplace("Authorization", "Bearer " + pc.lese);
    return anfrage(methode, pc.pfad(rest), extra, body.is_null() ? std::string() : body.dump());
  }
  // A PC with its box created on the relay and bound to the account of
  // `token`.
  Pc neuer_pc(char zeichen, const std::string& token) {
    Pc pc{b64u(std::string(16, zeichen)), b64u(std::string(32, static_cast<char>(zeichen + 1)))};
    httplib::Headers h{{"Authorization", "Bearer " + pc.lese}};
    EXPECT_EQ(anfrage("POST", "/v1/box/" + pc.id + "/anlegen", h).status, 201);
    if (!token.empty()) {
      EXPECT_EQ(an(pc, "POST", "konto", nullptr, {{"X-Quorvel-Token", token}}).status, 200);
    }
    return pc;
  }
  json felder(const std::string& titel, int prio = 2, bool erledigt = false, const std::string& text = "t") {
    return {{"titel", titel}, {"text", text}, {"prio", prio}, {"erledigt", erledigt}};
  }
  std::string konto_id() { return db()->konto_nach_email("notizen@example.org")->id; }
  std::unique_ptr<speicher::Speicher> db() { return speicher::oeffnen(ort, ordner_); }
};

TEST_P(NotizenPfade, TwoPcsOfOneAccountShareNotesAndAStaleEditGetsTheCurrentRecord) {
  const Pc a = neuer_pc('\x11', access);
  const Pc b = neuer_pc('\x21', access);
  EXPECT_EQ(an(a, "GET", "stand").j(),
            json({{"konto_pflicht", true}, {"konto", true}, {"einwilligung", true}, {"wartet", 0}}));

  auto neu = an(a, "PUT", "notiz/" + NOTIZ, felder("Einkauf für Jörg"));
  ASSERT_EQ(neu.status, 201) << neu.body;
  const json satz = neu.j()["notiz"];
  EXPECT_EQ(satz["titel"], "Einkauf für Jörg");
  EXPECT_EQ(satz["geloescht"], false);
  const int64_t rev = satz["rev"];

  // B sees it in the list from 0, and nothing after the counter it got.
  const json liste = an(b, "GET", "liste?seit=0").j();
  ASSERT_EQ(liste["notizen"].size(), 1u);
  EXPECT_EQ(liste["notizen"][0], satz);
  EXPECT_EQ(liste["rev"], rev);
  EXPECT_EQ(an(b, "GET", "liste?seit=" + std::to_string(rev)).j()["notizen"], json::array());

  // B edits on that rev; A, still on the old one, is told of B's edit.
  json b_felder = felder("Einkauf", 1, true);
  b_felder["basis_rev"] = rev;
  const auto b_edit = an(b, "PUT", "notiz/" + NOTIZ, b_felder);
  ASSERT_EQ(b_edit.status, 200);
  json a_felder = felder("Einkauf morgen");
  a_felder["basis_rev"] = rev;
  const auto a_edit = an(a, "PUT", "notiz/" + NOTIZ, a_felder);
  EXPECT_EQ(a_edit.status, 409);
  EXPECT_EQ(a_edit.j()["fehler"], "konflikt");
  EXPECT_EQ(a_edit.j()["aktuell"], b_edit.j()["notiz"]);
  // A merged and sends on B's rev.
  a_felder["basis_rev"] = b_edit.j()["notiz"]["rev"];
  ASSERT_EQ(an(a, "PUT", "notiz/" + NOTIZ, a_felder).status, 200);
  const json zuletzt = an(b, "GET", "liste?seit=" + std::to_string(rev)).j();
  ASSERT_EQ(zuletzt["notizen"].size(), 1u);
  EXPECT_EQ(zuletzt["notizen"][0]["titel"], "Einkauf morgen");
  EXPECT_EQ(zuletzt["notizen"][0]["erstellt"], satz["erstellt"]);
}

// PCs editing one note at once on the same rev: one edit lands, every other
// one is told of it, and no edit is stored over another unseen.
TEST_P(NotizenPfade, EditsRacingOnOneRevLetOneLandAndTellTheOthers) {
  const Pc pc = neuer_pc('\x11', access);
  const auto neu = an(pc, "PUT", "notiz/" + NOTIZ, felder("Start"));
  ASSERT_EQ(neu.status, 201);
  const int64_t rev = neu.j()["notiz"]["rev"];
  constexpr int FAEDEN = 6;
  std::vector<Roh> antworten(FAEDEN);
  {
    std::vector<std::jthread> faeden;
    for (int i = 0; i < FAEDEN; ++i) {
      faeden.emplace_back([&, i] {
        httplib::Client eigener(dienst_->basis());
        json f = felder("von " + std::to_string(i));
        f["basis_rev"] = rev;
        auto r = eigener.Put(pc.pfad("notiz/" + NOTIZ), {{"Authorization", "Bearer " + pc.lese}}, f.dump(),
                             "application/json");
        if (r) antworten[i] = Roh{r->status, r->body, ""};
      });
    }
  }
  int gelandet = -1;
  for (int i = 0; i < FAEDEN; ++i) {
    if (antworten[i].status == 200) {
      EXPECT_EQ(gelandet, -1) << "two edits on one rev landed";
      gelandet = i;
    } else {
      EXPECT_EQ(antworten[i].status, 409) << antworten[i].body;
    }
  }
  ASSERT_NE(gelandet, -1);
  const json liste = an(pc, "GET", "liste?seit=0").j();
  ASSERT_EQ(liste["notizen"].size(), 1u);
  EXPECT_EQ(liste["notizen"][0]["titel"], "von " + std::to_string(gelandet));
  EXPECT_EQ(liste["rev"], rev + 1);
  for (const auto& a : antworten) {
    if (a.status == 409) {
      EXPECT_EQ(a.j()["aktuell"]["titel"], "von " + std::to_string(gelandet));
    }
  }
}

TEST_P(NotizenPfade, ADeletedNoteLiesInTheBinUntilRestored) {
  const Pc pc = neuer_pc('\x11', access);
  ASSERT_EQ(an(pc, "PUT", "notiz/" + NOTIZ, felder("Weg")).status, 201);
  const auto weg = an(pc, "DELETE", "notiz/" + NOTIZ);
  ASSERT_EQ(weg.status, 200);
  EXPECT_EQ(weg.j()["notiz"]["geloescht"], true);
  // Twice is harmless and moves nothing.
  EXPECT_EQ(an(pc, "DELETE", "notiz/" + NOTIZ).j(), weg.j());
  const int64_t rev = weg.j()["notiz"]["rev"];
  json f = felder("Wieder");
  f["basis_rev"] = rev;
  const auto abgelehnt = an(pc, "PUT", "notiz/" + NOTIZ, f);
  EXPECT_EQ(abgelehnt.status, 409);
  EXPECT_EQ(abgelehnt.j()["fehler"], "geloescht");
  EXPECT_EQ(abgelehnt.j()["aktuell"], weg.j()["notiz"]);
  f["wiederherstellen"] = true;
  const auto zurueck = an(pc, "PUT", "notiz/" + NOTIZ, f);
  ASSERT_EQ(zurueck.status, 200);
  EXPECT_EQ(zurueck.j()["notiz"]["geloescht"], false);
  EXPECT_EQ(zurueck.j()["notiz"]["titel"], "Wieder");
  EXPECT_EQ(an(pc, "DELETE", "notiz/1f8b6a52-3c1d-4e2f-9a7b-1c2d3e4f5a6b").status, 404);
}

TEST_P(NotizenPfade, ACreateRepeatedAfterALostAnswerChangesNothing) {
  const Pc pc = neuer_pc('\x11', access);
  const auto erst = an(pc, "PUT", "notiz/" + NOTIZ, felder("Einmal"));
  ASSERT_EQ(erst.status, 201);
  const auto wieder = an(pc, "PUT", "notiz/" + NOTIZ, felder("Einmal"));
  EXPECT_EQ(wieder.status, 200);
  EXPECT_EQ(wieder.j()["notiz"], erst.j()["notiz"]);
  // Other fields without a base are a conflict, not an overwrite.
  EXPECT_EQ(an(pc, "PUT", "notiz/" + NOTIZ, felder("Anders")).status, 409);
}

TEST_P(NotizenPfade, BadInputIsRefusedWithItsWordAndStoresNothing) {
  const Pc pc = neuer_pc('\x11', access);
  struct Fall {
    const char* methode;
    std::string rest;
    json body;
    int status;
    const char* fehler;
  };
  json basis_text = felder("x");
  basis_text["basis_rev"] = "3";
  json wieder_zahl = felder("x");
  wieder_zahl["wiederherstellen"] = 1;
  const std::vector<Fall> faelle = {
      {"PUT", "notiz/0F8B6A52-3C1D-4E2F-9A7B-1C2D3E4F5A6B", felder("x"), 400, "notiz_id_ungueltig"},
      {"PUT", "notiz/..", felder("x"), 400, "notiz_id_ungueltig"},
      {"PUT", "notiz/" + NOTIZ, felder("x", 4), 400, "notiz_ungueltig"},
      {"PUT", "notiz/" + NOTIZ, felder("x", 0), 400, "notiz_ungueltig"},
      {"PUT", "notiz/" + NOTIZ, {{"titel", "x"}, {"text", "t"}, {"prio", 2}, {"erledigt", 1}}, 400, "notiz_ungueltig"},
      {"PUT", "notiz/" + NOTIZ, {{"titel", 5}, {"text", "t"}, {"prio", 2}, {"erledigt", false}}, 400, "notiz_ungueltig"},
      {"PUT", "notiz/" + NOTIZ, {{"text", "t"}, {"prio", 2}, {"erledigt", false}}, 400, "notiz_ungueltig"},
      {"PUT", "notiz/" + NOTIZ, basis_text, 400, "notiz_ungueltig"},
      {"PUT", "notiz/" + NOTIZ, wieder_zahl, 400, "notiz_ungueltig"},
      {"PUT", "notiz/" + NOTIZ, json::array(), 400, "bad_data"},
      {"GET", "liste?seit=-1", nullptr, 400, "seit_ungueltig"},
      {"GET", "liste?seit=1x", nullptr, 400, "seit_ungueltig"},
      {"GET", "liste", nullptr, 400, "seit_ungueltig"},
      {"GET", "liste?seit=99999999999999999999", nullptr, 400, "seit_ungueltig"},
      {"POST", "text", {{"text", 3}, {"drei_hoechste", true}}, 400, "text_ungueltig"},
  };
  for (const auto& f : faelle) {
    const auto r = an(pc, f.methode, f.rest, f.body, {{"X-Diktat-Id", DIKTAT}});
    EXPECT_EQ(r.status, f.status) << f.methode << " " << f.rest << " " << f.body.dump();
    EXPECT_EQ(r.j()["fehler"], f.fehler) << f.rest << " " << r.body;
  }
  EXPECT_EQ(an(pc, "POST", "text", {{"text", "a"}, {"drei_hoechste", true}}, {{"X-Diktat-Id", "../x"}}).j()["fehler"],
            "diktat_id_ungueltig");
  EXPECT_EQ(an(pc, "GET", "liste?seit=0").j(), json({{"notizen", json::array()}, {"rev", 0}}));
}

TEST_P(NotizenPfade, OnlyTheBoxKeyOpensThePathsAndAnUnboundPcIsAskedForAnAccount) {
  const Pc pc = neuer_pc('\x11', "");
  const Pc falsch{pc.id, b64u(std::string(32, '\x55'))};
  const Pc ohne_box{b64u(std::string(16, '\x31')), b64u(std::string(32, '\x32'))};
  for (const auto& [methode, rest] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "stand"}, {"POST", "konto"}, {"GET", "liste?seit=0"}, {"PUT", "notiz/" + NOTIZ},
           {"DELETE", "notiz/" + NOTIZ}, {"POST", "text"}, {"GET", "wartet"}, {"GET", "wartet/" + DIKTAT},
           {"DELETE", "wartet/" + DIKTAT}}) {
    EXPECT_EQ(an(falsch, methode, rest, nullptr, {{"X-Quorvel-Token", access}}).status, 401) << methode << rest;
    EXPECT_EQ(an(ohne_box, methode, rest, nullptr, {{"X-Quorvel-Token", access}}).status, 401) << methode << rest;
    EXPECT_EQ(anfrage(methode, pc.pfad(rest), {{"X-Quorvel-Token", access}}).status, 401) << methode << rest;
    if (rest == "stand" || rest == "konto") continue;
    const auto r = an(pc, methode, rest, felder("x"), {{"X-Diktat-Id", DIKTAT}});
    EXPECT_EQ(r.status, 403) << methode << rest;
    EXPECT_EQ(r.j()["fehler"], "konto") << methode << rest;
  }
  EXPECT_EQ(an(pc, "GET", "stand").j()["konto"], false);
  // The access token decides, never the box key alone.
  EXPECT_EQ(an(pc, "POST", "konto").status, 401);
  EXPECT_EQ(an(pc, "POST", "konto", nullptr, {{"X-Quorvel-Token", "kein.token.hier"}}).status, 401);
  EXPECT_EQ(an(pc, "POST", "konto", nullptr, {{"X-Quorvel-Token", access}}).status, 200);
  EXPECT_EQ(an(pc, "GET", "stand").j()["konto"], true);
}

TEST_P(NotizenPfade, AnAccountWithoutTheTermsInForceIsNotBound) {
  const std::string ohne = anmelden("ohne@example.org")["access"];
  const Pc pc = neuer_pc('\x11', "");
  const auto r = an(pc, "POST", "konto", nullptr, {{"X-Quorvel-Token", ohne}});
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.j()["fehler"], "legal_acceptance_required");
  EXPECT_EQ(an(pc, "GET", "stand").j()["konto"], false);
  annehmen(ohne);
  EXPECT_EQ(an(pc, "POST", "konto", nullptr, {{"X-Quorvel-Token", ohne}}).status, 200);
}

TEST_P(NotizenPfade, AGuestAndOneTooManyPcsAreNotBound) {
  const auto gast = post("/gast/start", {{"geraet", std::string(64, 'a')}, {"fingerprint", "fp-g"}});
  ASSERT_EQ(gast.status, 200) << gast.body.dump();
  const Pc pc = neuer_pc('\x11', "");
  const auto g = an(pc, "POST", "konto", nullptr, {{"X-Quorvel-Token", gast.body["access"]}});
  EXPECT_EQ(g.status, 403);
  EXPECT_EQ(g.j()["fehler"], "gast");

  for (char c = 'A'; c < 'A' + 10; ++c) neuer_pc(c, access);
  const Pc elfter = neuer_pc('\x61', "");
  const auto zu_viele = an(elfter, "POST", "konto", nullptr, {{"X-Quorvel-Token", access}});
  EXPECT_EQ(zu_viele.status, 429);
  EXPECT_EQ(zu_viele.j()["fehler"], "zu_viele_pcs");
  // A bound PC binding again is no new PC.
  const Pc erster{b64u(std::string(16, 'A')), b64u(std::string(32, 'B'))};
  EXPECT_EQ(an(erster, "POST", "konto", nullptr, {{"X-Quorvel-Token", access}}).status, 200);
}

TEST_P(NotizenPfade, AWaitingRecordingIsFetchedFiledOnceAndDeleted) {
  const Pc pc = neuer_pc('\x11', access);
  std::string ton = "RIFF";
  for (int i = 0; i < 300; ++i) ton += static_cast<char>(i % 256);
  ASSERT_TRUE(db()->wartend_ablegen(konto_id(), speicher::Wartend{DIKTAT, "audio/wav", 7, krypto::base64(ton)}));
  EXPECT_EQ(an(pc, "GET", "stand").j()["wartet"], 1);
  EXPECT_EQ(an(pc, "GET", "wartet").j(),
            json({{"wartet", {{{"id", DIKTAT}, {"typ", "audio/wav"}, {"seit", 7}}}}}));
  const auto geholt = an(pc, "GET", "wartet/" + DIKTAT);
  EXPECT_EQ(geholt.status, 200);
  EXPECT_EQ(geholt.body, ton);
  EXPECT_EQ(geholt.typ, "audio/wav");

  const std::string text = "Zahnarzt anrufen 😀\nwegen Termin";
  const auto abgelegt = an(pc, "POST", "text", {{"text", text}, {"drei_hoechste", false}}, {{"X-Diktat-Id", DIKTAT}});
  ASSERT_EQ(abgelegt.status, 200) << abgelegt.body;
  const json notiz = abgelegt.j()["notiz"];
  EXPECT_EQ(notiz["titel"], "Zahnarzt anrufen 😀");
  EXPECT_EQ(notiz["text"], text);
  EXPECT_EQ(notiz["quelle"], "handy");
  // The same recording filed again makes no second note.
  EXPECT_EQ(an(pc, "POST", "text", {{"text", text}, {"drei_hoechste", false}}, {{"X-Diktat-Id", DIKTAT}}).j(),
            abgelegt.j());
  EXPECT_EQ(an(pc, "GET", "liste?seit=0").j()["notizen"], json::array({notiz}));
  // Nor does a second PC filing it while the first one does.
  const Pc zweiter = neuer_pc('\x21', access);
  EXPECT_EQ(an(zweiter, "POST", "text", {{"text", "anders gehört"}, {"drei_hoechste", true}}, {{"X-Diktat-Id", DIKTAT}}).j(),
            abgelegt.j());

  // A long first line is cut as the PCs cut titles: 80 UTF-16 units, an
  // emoji counting two and never split.
  const std::string lang = std::string(79, 'a') + "😀b";
  const auto gekuerzt = an(pc, "POST", "text", {{"text", lang}, {"drei_hoechste", false}},
                           {{"X-Diktat-Id", "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"}});
  EXPECT_EQ(gekuerzt.j()["notiz"]["titel"], std::string(79, 'a'));
  EXPECT_EQ(gekuerzt.j()["notiz"]["text"], lang);

  EXPECT_EQ(an(pc, "DELETE", "wartet/" + DIKTAT).status, 200);
  EXPECT_EQ(an(pc, "DELETE", "wartet/" + DIKTAT).status, 404);
  EXPECT_EQ(an(pc, "GET", "wartet/" + DIKTAT).status, 404);
  EXPECT_EQ(an(pc, "GET", "wartet").j()["wartet"], json::array());
}

INSTANTIATE_TEST_SUITE_P(Backends, NotizenPfade, ::testing::Values(Backend{"Sqlite"}, Backend{"Postgres", true}),
                         speicher::testing::backend_name);

// The service run with the notes cloud switched off: every path, the
// binding included, answers 403 "aus" to a PC that opened its box; a wrong
// key still gets 401 and nothing more, and nothing is bound or stored.
class NotizenAus : public NotizenPfade {
 protected:
  void einstellen(Einstellungen& e) override {
    NotizenPfade::einstellen(e);
    e.notizen_aus = true;
  }
};

TEST_P(NotizenAus, EveryPathAnswersAusToAPcThatOpenedItsBox) {
  const Pc pc = neuer_pc('\x11', "");
  const Pc falsch{pc.id, b64u(std::string(32, '\x55'))};
  for (const auto& [methode, rest] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "stand"}, {"POST", "konto"}, {"GET", "liste?seit=0"}, {"PUT", "notiz/" + NOTIZ},
           {"DELETE", "notiz/" + NOTIZ}, {"POST", "text"}, {"GET", "wartet"}, {"GET", "wartet/" + DIKTAT},
           {"DELETE", "wartet/" + DIKTAT}}) {
    const httplib::Headers kopf{{"X-Quorvel-Token", access}, {"X-Diktat-Id", DIKTAT}};
    EXPECT_EQ(an(falsch, methode, rest, felder("x"), kopf).status, 401) << methode << rest;
    const auto r = an(pc, methode, rest, felder("x"), kopf);
    EXPECT_EQ(r.status, 403) << methode << rest;
    EXPECT_EQ(r.j()["fehler"], "aus") << methode << rest;
  }
  EXPECT_EQ(db()->notiz_pc_konto(pc.id), std::nullopt);
  EXPECT_EQ(db()->notizen_anzahl(konto_id()), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, NotizenAus, ::testing::Values(Backend{"Sqlite"}, Backend{"Postgres", true}),
                         speicher::testing::backend_name);

}  // namespace
}  // namespace quorvel::konto::testing
