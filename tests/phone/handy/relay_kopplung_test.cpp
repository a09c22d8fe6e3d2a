#include "phone/handy/relay_kopplung.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/logging.h"
#include "data_folders.h"
#include "log_fang.h"
#include "phone/handy/schluessel.h"

namespace quorvel::handy::relay {
namespace {

using briefkasten::AnmeldungAbgelaufen;
using briefkasten::BriefkastenFehler;
using briefkasten::NetzFehler;
using briefkasten::netz::Antwort;
using briefkasten::netz::Optionen;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Plays the relay for one box, from any thread: answers each path from a
// script (200 with an empty body when none is left) and keeps every request.
class FakeRelay {
 public:
  struct Anfrage {
    std::string methode, pfad;
    Json body;
  };
  using Antworter = std::function<Antwort(const Optionen&)>;

  AnfrageFn fn() {
    return [this](std::string_view m, std::string_view u, const Optionen& o) {
      const std::string url(u);
      const std::string pfad = url.substr(url.find("/PC/") + 4);
      Antworter antworter;
      {
        std::lock_guard l(m_);
        anfragen_.push_back({std::string(m), pfad, o.daten ? Json::parse(*o.daten, nullptr, false) : Json()});
        auto& liste = skript_[std::string(m) + " " + pfad.substr(0, pfad.find('/'))];
        if (!liste.empty()) {
          antworter = std::move(liste.front());
          liste.pop_front();
        }
        neu_.notify_all();
      }
      return antworter ? antworter(o) : Antwort{200, {}, ""};
    };
  }
  // `was` is the method and the first part of the path: "POST antwort".
  void dann(const std::string& was, Antworter a) {
    std::lock_guard l(m_);
    skript_[was].push_back(std::move(a));
  }
  void dann(const std::string& was, int status, std::string body = {}) {
    dann(was, [status, body](const Optionen&) { return Antwort{status, {}, body}; });
  }
  std::vector<Anfrage> anfragen() {
    std::lock_guard l(m_);
    return anfragen_;
  }
  std::vector<std::string> wege() {
    std::vector<std::string> aus;
    for (const auto& a : anfragen()) aus.push_back(a.methode + " " + a.pfad);
    return aus;
  }
  // Waits (bounded, so a fault fails instead of hanging) until `n` requests
  // for `was` came.
  bool warte_auf(const std::string& was, size_t n) {
    std::unique_lock l(m_);
    return neu_.wait_for(l, 20s, [&] {
      size_t k = 0;
      for (const auto& a : anfragen_) k += (a.methode + " " + a.pfad).rfind(was, 0) == 0;
      return k >= n;
    });
  }

 private:
  std::mutex m_;
  std::condition_variable neu_;
  std::vector<Anfrage> anfragen_;
  std::map<std::string, std::deque<Antworter>> skript_;
};

// A request that hangs until the caller's stop cuts it off.
Antwort haengt(const Optionen& o) {
  while (!(o.abbrechen && o.abbrechen())) std::this_thread::sleep_for(1ms);
  throw NetzFehler("Netz: abgebrochen");
}

struct Telefon {
  schluessel::Paar paar = schluessel::neues_paar();
  Json anfrage(const std::string& token, Json mehr = Json::object()) const {
    Json a{{"token_hash", token_hash(token)}, {"geraet_pub", schluessel::b64u(paar.pub)}};
    for (auto& [k, v] : mehr.items()) a[k] = v;
    return a;
  }
};

class Kopplung : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    geraete = std::make_unique<geraete::Geraeteliste>(work());
    logging::get("quorvel.handy").add_handler(fang_);
  }
  void TearDown() override {
    logging::get("quorvel.handy").remove_handler(fang_);
    DataFolderTest::TearDown();
  }

  std::unique_ptr<RelayKopplung> neu(KopplungOptionen o = {}) {
    o.anfrage = relay.fn();
    if (!o.uhr) o.uhr = [this] { return uhr.load(); };
    return std::make_unique<RelayKopplung>("https://relay.example/", pc, "Büro-PC", tokens, *geraete, geheim, o);
  }
  // Registers the token with a relay that never answers the thread's poll,
  // and waits until the thread is inside it: the passes after that are the
  // test's own.
  void anmelden_haengend(RelayKopplung& k, const std::string& token) {
    const auto w = relay.wege();
    const size_t vorher = std::count(w.begin(), w.end(), "GET koppelanfragen");
    relay.dann("GET koppelanfragen", haengt);
    k.token_anmelden(token, 5000);
    ASSERT_TRUE(relay.warte_auf("GET koppelanfragen", vorher + 1));
  }
  std::string anfragen(const std::vector<Json>& liste) { return Json{{"anfragen", liste}}.dump(); }
  std::vector<std::string> zeilen() { return fang_->zeilen(); }

  schluessel::PcSchluessel pc = [] {
    const auto p = schluessel::neues_paar();
    return schluessel::PcSchluessel{p.priv, p.pub, "PC"};
  }();
  std::atomic<double> uhr{1000.0};
  token::TokenVerwaltung tokens{600, [this] { return uhr.load(); }};
  std::unique_ptr<geraete::Geraeteliste> geraete;
  Json geheim{{"lese", "LESE"}};
  FakeRelay relay;
  std::shared_ptr<testing::LogFang> fang_ = std::make_shared<testing::LogFang>();
};

TEST_F(Kopplung, APhoneWithAnOpenTokenIsPairedReleasedAndAnsweredOnce) {
  const auto [token, bis] = tokens.neu();
  const Telefon telefon;
  std::vector<std::string> gemeldet;
  auto k2 = neu({.bei_gekoppelt = [&](const geraete::Geraet& g) { gemeldet.push_back(g.name); }, .intervall = 3600});
  anmelden_haengend(*k2, token);
  const auto anfrage = telefon.anfrage(token, {{"name", "\t  Tablet  \n"}, {"system", " iOS 17 "}});
  relay.dann("GET koppelanfragen", 200, anfragen({anfrage}));
  relay.dann("GET koppelanfragen", 200, anfragen({anfrage}));
  EXPECT_EQ(k2->einmal(), 1);
  EXPECT_EQ(k2->einmal(), 0);

  ASSERT_EQ(geraete->groesse(), 1u);
  const auto g = geraete->liste()[0];
  EXPECT_EQ(g->name, "Tablet");
  EXPECT_EQ(g->system, "ios 17");
  EXPECT_EQ(gemeldet, std::vector<std::string>{"Tablet"});
  // The phone derives the same K and checks the proof and its drop key.
  const auto k_telefon = schluessel::leite_k(telefon.paar.priv, pc.pub, token);
  EXPECT_EQ(g->k, k_telefon);
  const auto a = relay.anfragen();
  std::vector<std::string> wege;
  for (const auto& x : a) wege.push_back(x.methode + " " + x.pfad);
  EXPECT_EQ(wege, (std::vector<std::string>{"POST anlegen", "POST token", "GET koppelanfragen", "GET koppelanfragen",
                                            "POST geraet", "POST antwort/" + token_hash(token), "GET koppelanfragen"}));
  EXPECT_EQ(a[1].body, (Json{{"token_hash", token_hash(token)}}));
  EXPECT_EQ(a[4].body, (Json{{"einwurf_hash", einwurf_hash(schluessel::leite_einwurf(k_telefon))}}));
  EXPECT_EQ(a[5].body, (Json{{"geraet_id", g->geraet_id},
                             {"pc_name", "Büro-PC"},
                             {"beweis", schluessel::b64u(schluessel::beweis(k_telefon, g->geraet_id))}}));
  // Spent on this path, so no other path can use it.
  EXPECT_FALSE(tokens.verbrauche(token));
  EXPECT_EQ(k2->offene_tokens(), 0u);
}

TEST_F(Kopplung, RequestsThatCannotBeHandledSpendTheirTokenAndThePassGoesOn) {
  auto k = neu({.intervall = 3600});
  const auto [kaputt, bis1] = tokens.neu();
  const auto [gut, bis2] = tokens.neu();
  const auto [widerrufen, bis3] = tokens.neu();
  anmelden_haengend(*k, kaputt);
  k->token_anmelden(gut, 5000);
  k->token_anmelden(widerrufen, 5000);
  ASSERT_TRUE(tokens.verbrauche(widerrufen));
  const Telefon telefon;
  Json kurz = telefon.anfrage(kaputt);
  kurz["geraet_pub"] = schluessel::b64u(std::string(31, 'x'));
  relay.dann("GET koppelanfragen", 200,
             anfragen({Json("kein Objekt"), kurz, telefon.anfrage(widerrufen), telefon.anfrage(token::TokenVerwaltung().neu().first),
                       telefon.anfrage(gut)}));
  EXPECT_EQ(k->einmal(), 1);
  EXPECT_EQ(geraete->groesse(), 1u);
  EXPECT_FALSE(tokens.verbrauche(kaputt));
  const auto z = zeilen();
  EXPECT_EQ(std::count(z.begin(), z.end(), "Relay koppeln: Anfrage abgelehnt"), 2);
  EXPECT_EQ(k->offene_tokens(), 0u);
}

TEST_F(Kopplung, APhoneTheRelayDidNotReleaseIsUnpairedBeforeAnyAnswer) {
  struct Fall {
    const char* name;
    FakeRelay::Antworter freigabe;
    std::string meldung;
  };
  const std::vector<Fall> faelle = {
      {"refused", [](const Optionen&) { return Antwort{503, {}, ""}; }, "Relay: Freigabe HTTP 503"},
      {"cut off", [](const Optionen&) -> Antwort { throw NetzFehler("Netz: Verbindung"); }, "Netz: Verbindung"},
      {"box key refused", [](const Optionen&) { return Antwort{401, {}, ""}; }, "Relay kennt diesen PC nicht mehr"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    auto k = neu({.intervall = 3600});
    const auto [token, bis] = tokens.neu();
    anmelden_haengend(*k, token);
    relay.dann("GET koppelanfragen", 200, anfragen({Telefon().anfrage(token)}));
    relay.dann("POST geraet", fall.freigabe);
    try {
      k->einmal();
      ADD_FAILURE() << "no error";
    } catch (const BriefkastenFehler& e) {
      EXPECT_EQ(std::string(e.what()), fall.meldung);
    }
    EXPECT_EQ(geraete->groesse(), 0u);
    const auto w = relay.wege();
    EXPECT_EQ(std::count_if(w.begin(), w.end(), [](const std::string& x) { return x.rfind("POST antwort", 0) == 0; }), 0);
  }
}

TEST_F(Kopplung, AnAnswerRefusedLeavesThePhonePairedAndTellsNoOne) {
  bool gemeldet = false;
  auto k = neu({.bei_gekoppelt = [&](const geraete::Geraet&) { gemeldet = true; }, .intervall = 3600});
  const auto [token, bis] = tokens.neu();
  anmelden_haengend(*k, token);
  relay.dann("GET koppelanfragen", 200, anfragen({Telefon().anfrage(token)}));
  relay.dann("POST antwort", 500);
  EXPECT_THROW(
      {
        try {
          k->einmal();
        } catch (const BriefkastenFehler& e) {
          EXPECT_STREQ(e.what(), "Relay: Antwort HTTP 500");
          throw;
        }
      },
      BriefkastenFehler);
  EXPECT_EQ(geraete->groesse(), 1u);
  EXPECT_FALSE(gemeldet);
}

TEST_F(Kopplung, ACallbackThatRaisesStillCountsThePhone) {
  auto k = neu({.bei_gekoppelt = [](const geraete::Geraet&) { throw std::runtime_error("kaputt"); }, .intervall = 3600});
  const auto [token, bis] = tokens.neu();
  anmelden_haengend(*k, token);
  relay.dann("GET koppelanfragen", 200, anfragen({Telefon().anfrage(token)}));
  EXPECT_EQ(k->einmal(), 1);
  const auto z = zeilen();
  EXPECT_NE(std::find(z.begin(), z.end(), "Relay koppeln: bei_gekoppelt"), z.end());
}

TEST_F(Kopplung, PollAnswersThatAreNoRequestListAreRefusedOrEmpty) {
  auto k = neu();
  const std::vector<std::pair<std::string, std::optional<std::string>>> faelle = {
      {"[]", "Relay: unerwartete Antwort"},
      {R"({"mehr":1})", "Relay: unerwartete Antwort"},
      {"\xff", "Relay: unerwartete Antwort"},
      {"kein json", "Relay: unerwartete Antwort"},
      {R"({"anfragen":null})", std::nullopt},
      {R"({"anfragen":{"a":1}})", std::nullopt},
  };
  for (const auto& [body, fehler] : faelle) {
    relay.dann("GET koppelanfragen", 200, body);
    if (fehler) {
      try {
        k->einmal();
        ADD_FAILURE() << body;
      } catch (const BriefkastenFehler& e) {
        EXPECT_EQ(e.what(), *fehler) << body;
      }
    } else {
      EXPECT_EQ(k->einmal(), 0) << body;
    }
  }
  relay.dann("GET koppelanfragen", 404);
  EXPECT_THROW(k->einmal(), BriefkastenFehler);
}

TEST_F(Kopplung, ARefusedTokenIsNotRegisteredAndStartsNoThread) {
  auto k = neu();
  relay.dann("POST token", 500);
  const auto [token, bis] = tokens.neu();
  try {
    k->token_anmelden(token, 5000);
    ADD_FAILURE();
  } catch (const BriefkastenFehler& e) {
    EXPECT_STREQ(e.what(), "Relay: Token HTTP 500");
  }
  EXPECT_EQ(k->offene_tokens(), 0u);
  k.reset();
  EXPECT_EQ(relay.wege(), (std::vector<std::string>{"POST anlegen", "POST token"}));
}

TEST_F(Kopplung, ATokenIsOpenWhileTheClockReadsBelowItsExpiry) {
  auto k = neu({.intervall = 3600});
  anmelden_haengend(*k, "t");
  k->token_anmelden("t", 1000.0);
  uhr = 999.99;
  k->token_anmelden("t2", 1000.0);
  EXPECT_EQ(k->offene_tokens(), 2u);
  uhr = 1000.0;
  EXPECT_EQ(k->offene_tokens(), 0u);
}

TEST_F(Kopplung, A401OnThePollEndsTheThreadAndTheNextTokenStartsANewOne) {
  auto k = neu({.intervall = 0.001});
  relay.dann("GET koppelanfragen", 401);
  k->token_anmelden("t1", 5000);
  ASSERT_TRUE(relay.warte_auf("GET koppelanfragen", 1));
  // The thread ends by itself; the entry stays.
  k->stop(20);
  EXPECT_EQ(k->offene_tokens(), 1u);
  const auto z = zeilen();
  EXPECT_NE(std::find(z.begin(), z.end(), "Relay: PC-Schluessel abgelehnt"), z.end());
  relay.dann("GET koppelanfragen", haengt);
  k->token_anmelden("t2", 5000);
  EXPECT_TRUE(relay.warte_auf("GET koppelanfragen", 2));
}

TEST_F(Kopplung, StopDuringAHungPollThenANewTokenNeverRunsTwoThreads) {
  std::atomic<int> drin{0};
  std::atomic<int> hoechstens{0};
  const FakeRelay::Antworter zaehlend = [&](const Optionen& o) {
    hoechstens = std::max(hoechstens.load(), ++drin);
    try {
      haengt(o);
    } catch (...) {
      --drin;
      throw;
    }
    return Antwort{};
  };
  auto k = neu({.intervall = 0.001});
  for (int i = 0; i < 3; ++i) relay.dann("GET koppelanfragen", zaehlend);
  k->token_anmelden("t1", 5000);
  ASSERT_TRUE(relay.warte_auf("GET koppelanfragen", 1));
  k->stop(0);
  k->token_anmelden("t2", 5000);
  ASSERT_TRUE(relay.warte_auf("GET koppelanfragen", 2));
  EXPECT_EQ(hoechstens.load(), 1);
  // Destroyed inside a hung request: the request is cut off and joined.
  k.reset();
  EXPECT_EQ(drin.load(), 0);
}

TEST_F(Kopplung, ABlockThatCannotReachTheRelayOnlyLogs) {
  auto k = neu();
  const std::string kk(32, 'k');
  relay.dann("DELETE geraet", [](const Optionen&) -> Antwort { throw NetzFehler("Netz: weg"); });
  relay.dann("DELETE geraet", 404);
  k->sperre(kk);
  k->sperre(kk);
  const auto z = zeilen();
  EXPECT_EQ(std::count(z.begin(), z.end(), "Relay: Sperre nicht erreichbar"), 1);
  EXPECT_EQ(relay.anfragen().back().body, (Json{{"einwurf_hash", einwurf_hash(schluessel::leite_einwurf(kk))}}));
}

TEST(Saeubern, NamesAndSystemLabelsKeepOnlyPrintableText) {
  const struct {
    Json wert;
    bool fehlt;
    size_t max;
    bool klein;
    const char* ersatz;
    std::string erwartet;
  } faelle[] = {
      {"\t  Tablet  \n", false, 80, false, "iPhone", "Tablet"},
      {"\x01\x02\u200b", false, 80, false, "iPhone", "iPhone"},
      {nullptr, true, 80, false, "iPhone", "iPhone"},
      {0, false, 80, false, "iPhone", "iPhone"},
      {false, false, 80, false, "iPhone", "iPhone"},
      {Json::array(), false, 80, false, "iPhone", "iPhone"},
      {std::string(100, 'a'), false, 80, false, "iPhone", std::string(80, 'a')},
      {std::string(79, 'a') + "  b", false, 80, false, "iPhone", std::string(79, 'a') + " "},
      {"Jörg\u00a0Ü", false, 80, false, "iPhone", "JörgÜ"},
      {" iOS 17 ", false, 20, true, "ios", "ios 17"},
      {"ÄNDROID", false, 20, true, "ios", "ändroid"},
      {17, false, 20, true, "ios", "17"},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(saeubern(f.fehlt ? nullptr : &f.wert, f.max, f.klein, f.ersatz), f.erwartet) << f.wert.dump();
}

}  // namespace
}  // namespace quorvel::handy::relay
