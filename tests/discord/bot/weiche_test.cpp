#include "discord/bot/weiche.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "discord/bot_kern/fehler.h"
#include "discord/bot_kern/kind.h"
#include "platform/net/http_server.h"
#include "roh_klient.h"
#include "port_vorrat.h"

namespace quorvel::discord_bot::weiche {
namespace {

using Json = nlohmann::json;
using platform::net::Anfrage;
using platform::net::Verbindung;
const std::string TOKEN = "abcdefabcdefabcdefabcdefabcdefabcdefabcdefabcdef";

// The language-model server's stand-in: answers through `antwort`, which
// sees the request with its body.
struct Oben {
  std::function<void(const Anfrage&, const std::string&, Verbindung&)> antwort = [](const Anfrage&, const std::string&,
                                                                                      Verbindung& v) {
    v.schreiben("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"ok\":true}");
  };
  std::mutex m;
  std::vector<Anfrage> anfragen;
  std::unique_ptr<platform::net::HttpServer> server;
  Oben() {
    server = std::make_unique<platform::net::HttpServer>(platform::net::ServerOptionen{}, [this](const Anfrage& a,
                                                                                                   Verbindung& v) {
      auto body = v.lesen_genau(std::stoul(a.feld("Content-Length").value_or("0")));
      {
        std::lock_guard lock(m);
        anfragen.push_back(a);
      }
      v.schliessen_danach();
      antwort(a, body, v);
    });
    server->starten();
  }
};

class WeicheTest : public ::testing::Test {
 protected:
  // The client holds the whole answer a moment before the switch's handler
  // counts its question as ended.
  bool frage_zu_ende() {
    return kind::warten_bis([&] { return weiche_->aktiv() == 0; }, 60, 0.01);
  }
  void baue(bool spiel = false) {
    Optionen o;
    o.spiel = spiel;
    o.uhr = [this] { return uhr_.load(); };
    o.protokoll = [this](const std::string& z) {
      std::lock_guard lock(m_);
      log_.push_back(z);
    };
    weiche_ = std::make_unique<KiWeiche>(
        TOKEN,
        [this] {
          ++hoch_;
          if (hoch_fehler_) throw fehler::DiscordBotFehler("start", "Die KI wurde nicht rechtzeitig bereit.");
          std::unique_lock lock(m_);
          cv_.wait(lock, [this] { return !hoch_halten_; });
          laeuft_ = true;
          return Ziel{oben_.server->port(), "llmkey"};
        },
        [this] {
          ++runter_;
          laeuft_ = false;
        },
        [this] { return laeuft_.load(); }, o);
    weiche_->starten();
  }
  void TearDown() override {
    if (weiche_) weiche_->stoppen();
  }
  std::string frage(const std::string& koerper = R"({"messages": []})", const std::string& extra = "") const {
    return "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(weiche_->port()) +
           "\r\nAuthorization: Bearer " + TOKEN + "\r\n" + extra + "Content-Length: " + std::to_string(koerper.size()) +
           "\r\n\r\n" + koerper;
  }
  testing::RohAntwort eine(const std::string& bytes) {
    testing::RohKlient k(weiche_->port());
    k.senden(bytes);
    auto a = k.antwort();
    EXPECT_TRUE(a);
    return a.value_or(testing::RohAntwort{});
  }
  std::vector<std::string> log() {
    std::lock_guard lock(m_);
    return log_;
  }
  void freigeben() {
    std::lock_guard lock(m_);
    hoch_halten_ = false;
    cv_.notify_all();
  }
  static std::string fehler_von(const testing::RohAntwort& a) { return Json::parse(a.koerper).value("error", ""); }

  Oben oben_;
  std::unique_ptr<KiWeiche> weiche_;
  std::atomic<double> uhr_{1000.0};
  std::atomic<int> hoch_{0}, runter_{0};
  std::atomic<bool> laeuft_{false}, hoch_fehler_{false};
  bool hoch_halten_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> log_;
};

TEST(KiWeiche, TokenUnter16ZeichenWirdAbgelehnt) {
  auto nichts = [] { return Ziel{}; };
  EXPECT_THROW(KiWeiche(std::string(15, 'x'), nichts, [] {}, [] { return false; }, {}), std::invalid_argument);
  KiWeiche w(std::string(16, 'x'), nichts, [] {}, [] { return false; }, {});
  w.stoppen();
  w.stoppen();
}

struct WeichenFall {
  const char* name;
  std::string kopf;  // "$P": own port, "$T": token
  int status;
  const char* text;
};

class WeichenWache : public WeicheTest, public ::testing::WithParamInterface<WeichenFall> {};

TEST_P(WeichenWache, WeistAbOhneZuWeckenOderZuZaehlen) {
  baue(true);
  std::string kopf = GetParam().kopf;
  for (auto [was, durch] : {std::pair<std::string, std::string>{"$P", std::to_string(weiche_->port())},
                            std::pair<std::string, std::string>{"$T", TOKEN}}) {
    for (auto pos = kopf.find(was); pos != std::string::npos; pos = kopf.find(was)) kopf.replace(pos, 2, durch);
  }
  uhr_ = 5000.0;
  auto a = eine("POST /v1/chat/completions HTTP/1.1\r\n" + kopf + "Content-Length: 2\r\n\r\n{}");
  EXPECT_EQ(a.status, GetParam().status);
  EXPECT_EQ(fehler_von(a), GetParam().text);
  EXPECT_EQ(hoch_, 0);
  // The idle time still counts from the start.
  weiche_->ziel_setzen({1, ""});
  EXPECT_TRUE(weiche_->schlafen_pruefen());
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, WeichenWache,
    ::testing::Values(
        WeichenFall{"ohne_port", "Host: 127.0.0.1\r\nAuthorization: Bearer $T\r\n", 403, "Host nicht erlaubt"},
        WeichenFall{"anderer_port", "Host: localhost:1\r\nAuthorization: Bearer $T\r\n", 403, "Host nicht erlaubt"},
        WeichenFall{"leerer_origin", "Host: LOCALHOST:$P\r\nOrigin:\r\nAuthorization: Bearer $T\r\n", 403,
                  "Anfragen mit Origin sind nicht erlaubt"},
        WeichenFall{"nur_bearer", "Host: localhost:$P\r\nAuthorization: Bearer \r\n", 401, "Nicht autorisiert"},
        WeichenFall{"basic", "Host: localhost:$P\r\nAuthorization: Basic $T\r\n", 401, "Nicht autorisiert"},
        WeichenFall{"falsch", "Host: localhost:$P\r\nAuthorization: Bearer x$T\r\n", 401, "Nicht autorisiert"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeicheTest, GesundheitWecktNicht) {
  baue(true);
  const std::string kopf = "Host: 127.0.0.1:" + std::to_string(weiche_->port()) + "\r\nAuthorization: Bearer " + TOKEN;
  auto a = eine("GET /health?x=1 HTTP/1.1\r\n" + kopf + "\r\n\r\n");
  EXPECT_EQ(a.koerper, R"({"status": "ok", "geladen": false})");
  std::vector<std::string> namen;
  for (const auto& [k, _] : a.kopf) namen.push_back(k);
  EXPECT_EQ(namen, (std::vector<std::string>{"Server", "Date", "Content-Type", "Content-Length", "Cache-Control"}));
  EXPECT_EQ(eine("GET /v1/models HTTP/1.1\r\n" + kopf + "\r\n\r\n").status, 404);
  // The scheme word in capitals, blanks after it and after the token.
  EXPECT_EQ(eine("GET /health HTTP/1.1\r\nHost: LOCALHOST:" + std::to_string(weiche_->port()) +
                 "\r\nAuthorization: BEARER   " + TOKEN + "  \r\n\r\n")
                .status,
            200);
  EXPECT_EQ(eine("PUT /health HTTP/1.1\r\n" + kopf + "\r\n\r\n").status, 501);
  EXPECT_EQ(hoch_, 0);
}

TEST_F(WeicheTest, LaengeUndGroesse) {
  baue();
  weiche_->ziel_setzen({oben_.server->port(), ""});
  laeuft_ = true;
  const std::string kopf = "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(weiche_->port()) +
                           "\r\nAuthorization: Bearer " + TOKEN + "\r\n";
  EXPECT_EQ(eine(kopf + "\r\n").status, 411);
  for (const char* falsch : {"12a", "-1", "+12", ""}) {
    EXPECT_EQ(eine(kopf + "Content-Length: " + falsch + "\r\n\r\n").status, 411) << falsch;
  }
  EXPECT_EQ(eine(kopf + "Content-Length: 9000000\r\n\r\n").status, 413);
  auto gross = eine(kopf + "Content-Length: 524289\r\n\r\n" + std::string(524289, 'x'));
  EXPECT_EQ(fehler_von(gross), "Körper zu groß");
  EXPECT_EQ(oben_.anfragen.size(), 0u);
  EXPECT_EQ(eine(frage(std::string(524288, ' '))).status, 200);
  ASSERT_EQ(oben_.anfragen.size(), 1u);
}

TEST_F(WeicheTest, ReichtNurDieEigenenKopfzeilenWeiter) {
  baue();
  auto a = eine(frage(R"({"stream": false})", "Accept: text/event-stream\r\nOrigin-X: y\r\n"));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.koerper, "{\"ok\":true}");
  EXPECT_EQ(a.feld("Content-Length"), std::nullopt);
  EXPECT_EQ(a.feld("Server"), "QuorvelKI");
  ASSERT_EQ(oben_.anfragen.size(), 1u);
  const auto& hin = oben_.anfragen[0];
  EXPECT_EQ(hin.feld("Authorization"), "Bearer llmkey");
  EXPECT_EQ(hin.feld("Accept"), "text/event-stream");
  EXPECT_EQ(hin.feld("Accept-Encoding"), "identity");
  EXPECT_EQ(hin.feld("Origin-X"), std::nullopt);
  EXPECT_EQ(log(), std::vector<std::string>{"KI wird geweckt"});
  EXPECT_TRUE(frage_zu_ende());
}

TEST_F(WeicheTest, ZweiFragenImSchlafEinWecken) {
  baue(true);
  hoch_halten_ = true;
  std::vector<std::thread> fragen;
  std::vector<int> status(2);
  for (int i = 0; i < 2; ++i) fragen.emplace_back([&, i] { status[i] = eine(frage()).status; });
  ASSERT_TRUE(kind::warten_bis([&] { return weiche_->aktiv() == 2; }, 60, 0.01));
  freigeben();
  for (auto& f : fragen) f.join();
  EXPECT_EQ(status, (std::vector<int>{200, 200}));
  EXPECT_EQ(hoch_, 1);
  EXPECT_EQ(log(), std::vector<std::string>{"KI wird geweckt"});
  EXPECT_EQ(oben_.anfragen.size(), 2u);
}

TEST_F(WeicheTest, WeckenScheitertUndObenAntwortetNicht) {
  baue();
  hoch_fehler_ = true;
  auto a = eine(frage());
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(fehler_von(a), "Die KI konnte nicht starten: Die KI wurde nicht rechtzeitig bereit.");
  EXPECT_EQ(eine(frage()).status, 503);
  EXPECT_EQ(hoch_, 2);
  EXPECT_FALSE(weiche_->geladen());

  // A port nobody listens on.
  weiche_->ziel_setzen({quorvel::testing::gehaltener_port(), ""});
  laeuft_ = true;
  auto b = eine(frage());
  EXPECT_EQ(b.status, 503);
  EXPECT_EQ(fehler_von(b), "Die KI antwortet nicht");
  EXPECT_TRUE(frage_zu_ende());
}

TEST_F(WeicheTest, StatusUndTypVonObenGehenDurch) {
  oben_.antwort = [](const Anfrage&, const std::string&, Verbindung& v) {
    v.schreiben("HTTP/1.1 400 Bad Request\r\nContent-Length: 12\r\n\r\n{\"error\":\"x\"}");
  };
  baue();
  auto a = eine(frage());
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.feld("Content-Type"), "application/json");
  EXPECT_EQ(a.koerper, "{\"error\":\"x\"");
}

TEST_F(WeicheTest, StromStueckeKommenSofortUndEinAbbruchBeendetDieFrage) {
  std::mutex m;
  std::condition_variable cv;
  bool weiter = false;
  oben_.antwort = [&](const Anfrage&, const std::string&, Verbindung& v) {
    v.schreiben("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\ndata: eins\n\n");
    {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return weiter; });
    }
    // On and on, until the switch lets go of this connection.
    for (int i = 0; i < 120000; ++i) {
      v.schreiben("data: mehr\n\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  baue();
  {
    testing::RohKlient k(weiche_->port());
    k.senden(frage());
    // The first event arrives while the server is still holding back the rest.
    ASSERT_TRUE(k.bis("data: eins\n\n"));
    EXPECT_NE(k.rest().find("Content-Type: text/event-stream"), std::string::npos);
    EXPECT_EQ(weiche_->aktiv(), 1);
    {
      std::lock_guard lock(m);
      weiter = true;
      cv.notify_all();
    }
    ASSERT_TRUE(k.bis("data: mehr"));
  }
  EXPECT_TRUE(kind::warten_bis([&] { return weiche_->aktiv() == 0; }, 60, 0.01));
}

TEST_F(WeicheTest, SchlafRegelAufDerVirtuellenUhr) {
  baue(true);
  weiche_->ziel_setzen({oben_.server->port(), ""});
  laeuft_ = true;
  uhr_ = 1000.0 + 299.9;
  EXPECT_FALSE(weiche_->schlafen_pruefen());
  uhr_ = 1000.0 + 300.0;
  EXPECT_TRUE(weiche_->schlafen_pruefen());
  EXPECT_EQ(runter_, 1);
  EXPECT_EQ(log(), std::vector<std::string>{"KI schläft (Spielmodus)"});
  EXPECT_FALSE(weiche_->schlafen_pruefen());
  EXPECT_EQ(runter_, 1);
  EXPECT_FALSE(weiche_->geladen());
}

TEST_F(WeicheTest, VollgasSchlaeftNieUndStartetEinenToten) {
  baue(false);
  weiche_->ziel_setzen({oben_.server->port(), ""});
  laeuft_ = true;
  EXPECT_TRUE(weiche_->geladen());
  uhr_ = 1e9;
  EXPECT_FALSE(weiche_->schlafen_pruefen());
  EXPECT_EQ(eine(frage()).status, 200);
  EXPECT_EQ(hoch_, 0);
  laeuft_ = false;
  EXPECT_FALSE(weiche_->geladen());
  EXPECT_EQ(eine(frage()).status, 200);
  EXPECT_EQ(log(), std::vector<std::string>{"KI war beendet, wird neu gestartet"});
}

}  // namespace
}  // namespace quorvel::discord_bot::weiche
