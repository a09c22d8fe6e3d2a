#include "notes/sprachnotizen/ollama/laden.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <thread>

namespace quorvel::sprachnotizen::ollama {
namespace {

// A pull stream as the test scripts it: each step a line, or a pause the
// test ends by hand. The clock moves only when a line says so.
class PullServer {
 public:
  struct Schritt {
    std::string zeile;    // sent with "\n"
    double uhr_vor = 0;   // added to the test clock before the line goes out
    bool warten = false;  // block here until freigeben()
  };
  explicit PullServer(std::atomic<double>& uhr) : uhr_(uhr) {
    srv_.Post("/api/pull", [this](const httplib::Request& q, httplib::Response& r) {
      {
        std::lock_guard lock(m_);
        koerper_ = q.body;
        r.status = status_;
      }
      if (r.status != 200) {
        r.set_content("{\"error\": \"nope\"}", "application/json");
        return;
      }
      r.set_chunked_content_provider("application/x-ndjson", [this](std::size_t, httplib::DataSink& sink) {
        for (const auto& s : schritte_) {
          if (s.warten) {
            std::unique_lock lock(m_);
            im_warten_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return frei_; });
            continue;
          }
          uhr_ = uhr_ + s.uhr_vor;
          const std::string z = s.zeile + "\n";
          if (!sink.write(z.data(), z.size())) return false;
        }
        sink.done();
        return true;
      });
    });
    port_ = srv_.bind_to_any_port("127.0.0.1");
    faden_ = std::thread([this] { srv_.listen_after_bind(); });
    // A stop() before the loop runs would be lost and the join would hang.
    while (!srv_.is_running()) std::this_thread::yield();
  }
  ~PullServer() {
    freigeben();
    srv_.stop();
    faden_.join();
  }
  std::string adresse() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }
  void skript(std::vector<Schritt> s, int status = 200) {
    schritte_ = std::move(s);
    status_ = status;
  }
  void warte_bis_blockiert() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return im_warten_; });
  }
  void freigeben() {
    std::lock_guard lock(m_);
    frei_ = true;
    cv_.notify_all();
  }
  std::string koerper() {
    std::lock_guard lock(m_);
    return koerper_;
  }

 private:
  std::atomic<double>& uhr_;
  httplib::Server srv_;
  std::thread faden_;
  int port_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  bool im_warten_ = false;
  bool frei_ = false;
  int status_ = 200;
  std::string koerper_;
  std::vector<Schritt> schritte_;
};

struct Meldung {
  std::string text;
  std::optional<double> anteil;
};

class Laden : public ::testing::Test {
 protected:
  LadeOptionen optionen(Abbruch* abbruch = nullptr) {
    LadeOptionen o;
    o.uhr = [this] { return uhr_.load(); };
    o.abbruch = abbruch;
    o.fortschritt = [this](const std::string& t, std::optional<double> a) { meldungen_.push_back({t, a}); };
    return o;
  }
  std::vector<std::string> texte() const {
    std::vector<std::string> v;
    for (const auto& m : meldungen_) v.push_back(m.text);
    return v;
  }
  std::string fehler_von(const LadeOptionen& o, const std::string& adresse) {
    try {
      modell_laden(adresse, "qwen2.5:3b-instruct", o);
      return "ok";
    } catch (const Abgebrochen& e) {
      return std::string("abgebrochen: ") + e.what();
    } catch (const std::system_error& e) {
      return e.what();
    }
  }
  std::atomic<double> uhr_{100.0};
  PullServer server_{uhr_};
  std::vector<Meldung> meldungen_;
};

std::string teil(const std::string& digest, long long total, long long completed) {
  return "{\"status\": \"pulling " + digest + "\", \"digest\": \"" + digest + "\", \"total\": " +
         std::to_string(total) + ", \"completed\": " + std::to_string(completed) + "}";
}

TEST_F(Laden, StreamLinesGiveThrottledProgress) {
  const auto o = optionen();
  PullLeser leser(o, [this] { return uhr_.load(); });
  const std::vector<std::pair<double, std::string>> zeilen = {
      {100.0, "{\"status\": \"pulling manifest\"}"},
      {100.1, teil("a", 100'000'000, 10'000'000)},
      {100.2, teil("a", 100'000'000, 10'900'000)},  // same percent within 0.5 s: quiet
      {100.8, teil("b", 100'000'000, 0)},           // a new layer: fraction drops, percent stays
      {105.1, teil("a", 100'000'000, 60'000'000)},  // 5 s of samples: a remaining time
      {105.1, "kein json"},
      {105.2, teil("a", 100'000'000, 100'000'000)},
      {105.3, teil("b", 100'000'000, 500'000'000)},  // completed beyond total counts as total
      {105.4, teil("b", 100'000'000, 1)},            // while setting up: ignored
      {105.5, "{\"status\": \"verifying sha256 digest\"}"},
  };
  for (const auto& [zeit, zeile] : zeilen) {
    uhr_ = zeit;
    EXPECT_FALSE(leser.zeile(zeile)) << zeile;
  }
  EXPECT_TRUE(leser.zeile("{\"status\": \"success\"}"));
  const std::vector<std::string> erwartet = {
      "Modell wird geholt …",
      "Modell wird geladen: 10 % · 10 von 100 MB",
      "Modell wird geladen: 10 % · 11 von 200 MB",
      "Modell wird geladen: 30 % · 60 von 200 MB · noch etwa 15 s",
      "Modell wird geladen: 50 % · 100 von 200 MB · noch wenige Sekunden",
      "Wird eingerichtet …",
  };
  EXPECT_EQ(texte(), erwartet);
  ASSERT_EQ(meldungen_.size(), erwartet.size());
  EXPECT_DOUBLE_EQ(*meldungen_[1].anteil, 0.1);
  EXPECT_DOUBLE_EQ(*meldungen_[2].anteil, 0.0545);
  EXPECT_FALSE(meldungen_.back().anteil);
}

TEST_F(Laden, ManifestOnlyThenSuccessOverHttp) {
  server_.skript({{"{\"status\": \"pulling manifest\"}"}, {"{\"status\": \"pulling manifest\"}"},
                  {"{\"status\": \"success\"}"}});
  EXPECT_EQ(fehler_von(optionen(), server_.adresse()), "ok");
  EXPECT_EQ(server_.koerper(), "{\"name\": \"qwen2.5:3b-instruct\", \"stream\": true}");
  EXPECT_EQ(texte(), std::vector<std::string>(3, "Modell wird geholt …"));
}

TEST_F(Laden, FailureTexts) {
  struct Fall {
    const char* was;
    std::vector<PullServer::Schritt> skript;
    int status;
    std::string text;
  };
  const std::vector<Fall> faelle = {
      {"Fehlerzeile Netz", {{"{\"error\": \"Get https://x: DIAL TCP: lookup x\"}"}}, 200,
       "Keine Internetverbindung zum Modell-Server. Das Laden geht später dort weiter, wo es stand"},
      {"Fehlerzeile Platz", {{"{\"error\": \"write: no space left on device\"}"}}, 200,
       "Auf dem Laufwerk ist zu wenig Platz für das Titel-Modell"},
      {"ohne success", {{teil("a", 10, 5)}}, 200, "Das Laden wurde nicht abgeschlossen"},
      {"Fehlerstatus", {}, 500, "Ollama ist nicht erreichbar"},
      {"zu lange", {{teil("a", 10, 5), 3601.0}}, 200,
       "Das Laden dauert zu lange und wurde beendet. Es geht später dort weiter, wo es stand"},
  };
  for (const auto& f : faelle) {
    server_.skript(f.skript, f.status);
    EXPECT_EQ(fehler_von(optionen(), server_.adresse()), f.text) << f.was;
  }
  meldungen_.clear();
  EXPECT_EQ(fehler_von(optionen(), "http://127.0.0.1:1"), "Ollama ist nicht erreichbar");
  EXPECT_EQ(texte(), std::vector<std::string>{"Modell wird geholt …"});
}

TEST_F(Laden, EndlessLineIsCapped) {
  server_.skript({{std::string(2u << 20, 'x')}, {"{\"status\": \"success\"}"}});
  EXPECT_EQ(fehler_von(optionen(), server_.adresse()), "Ollama ist nicht erreichbar");
}

TEST_F(Laden, CancelBeforeConnectingAndWhileBlocked) {
  Abbruch vorher;
  vorher.stoppen();
  server_.skript({{"{\"status\": \"success\"}"}});
  EXPECT_EQ(fehler_von(optionen(&vorher), server_.adresse()), "abgebrochen: Das Laden wurde abgebrochen");

  Abbruch spaeter;
  server_.skript({{teil("a", 10, 5)}, {"", 0, true}, {"{\"status\": \"success\"}"}});
  std::string ergebnis;
  std::thread laden([&] { ergebnis = fehler_von(optionen(&spaeter), server_.adresse()); });
  server_.warte_bis_blockiert();
  spaeter.stoppen();
  laden.join();  // ends on the cancel, while the server still holds the stream open
  EXPECT_EQ(ergebnis, "abgebrochen: Das Laden wurde abgebrochen");
}

TEST(LadeTexte, Table) {
  const std::vector<std::pair<double, std::string>> restzeit = {
      {0, "noch wenige Sekunden"},      {-5, "noch wenige Sekunden"},     {9.9, "noch wenige Sekunden"},
      {10, "noch etwa 10 s"},           {12.5, "noch etwa 10 s"},         {17.5, "noch etwa 20 s"},
      {59.9, "noch etwa 60 s"},         {60, "noch etwa 1 Min"},          {90, "noch etwa 1 Min"},
      {90.5, "noch etwa 2 Min"},        {3570, "noch etwa 59 Min"},       {3571, "noch etwa 1 h 0 Min"},
      {3600, "noch etwa 1 h 0 Min"},    {5430, "noch etwa 1 h 30 Min"},
  };
  for (const auto& [s, t] : restzeit) EXPECT_EQ(restzeit_text(s), t) << s;
  const std::vector<std::pair<long long, std::string>> mb = {
      {-5, "0"}, {0, "0"}, {999'999, "1"}, {1'499'999, "1"}, {1'500'000, "2"}, {2'500'000, "2"},
      {3'500'000, "4"}, {800'000'000, "800"}};
  for (const auto& [n, t] : mb) EXPECT_EQ(mb_text(n), t) << n;
  EXPECT_EQ(fehlertext("CONNECTION REFUSED"),
            "Keine Internetverbindung zum Modell-Server. Das Laden geht später dort weiter, wo es stand");
  EXPECT_EQ(fehlertext("disk full, tls broken"),
            "Keine Internetverbindung zum Modell-Server. Das Laden geht später dort weiter, wo es stand");
  const std::string lang = "Ä" + std::string(499, 'Q');
  EXPECT_EQ(fehlertext(lang), "Ä" + std::string(199, 'Q'));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::ollama
