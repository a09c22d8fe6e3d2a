#include "phone/dienst/dienst.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>

#include "core/json_text.h"
#include "data_folders.h"
#include "einstellungen_im_speicher.h"
#include "phone/ablage/ablage.h"
#include "phone/handy/qr.h"
#include "phone/handy/schluessel.h"
#include "phone/handy/suche.h"
#include "phone/handy/umschlag.h"
#include "port_vorrat.h"
#include "roh_klient.h"

namespace quorvel::handy::dienst {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Timers that fire only when the test says so.
struct TestWecker {
  struct Eintrag {
    double sekunden;
    std::function<void()> aktion;
    bool abgebrochen = false;
  };
  std::vector<std::shared_ptr<Eintrag>> alle;
  WeckerFabrik fabrik() {
    return [this](double s, std::function<void()> a) -> std::unique_ptr<Wecker> {
      auto e = std::make_shared<Eintrag>(Eintrag{s, std::move(a)});
      alle.push_back(e);
      struct W : Wecker {
        std::shared_ptr<Eintrag> e;
        void abbrechen() override { e->abgebrochen = true; }
      };
      auto w = std::make_unique<W>();
      w->e = e;
      return w;
    };
  }
  void feuere_letzten() {
    if (!alle.back()->abgebrochen) alle.back()->aktion();
  }
};

struct Ansage : suche::Api {
  std::shared_ptr<std::vector<std::string>> spur;
  bool melde(const std::string&, const std::string&, int port, const std::map<std::string, std::string>&) override {
    spur->push_back("melde " + std::to_string(port));
    return true;
  }
  void melde_ab() override { spur->push_back("ab"); }
};

class Dienst : public testing::DataFolderTest {
 protected:
  DienstOptionen optionen() {
    DienstOptionen o;
    o.config = &config;
    o.pc_name = "Büro";
    o.adressen = std::vector<std::string>{"192.168.1.2"};
    o.wecker = wecker.fabrik();
    o.code_uhr = [this] { return code_zeit; };
    o.suche = std::make_shared<suche::Suche>(suche::Quellen{.api_bauen = [this] {
      auto a = std::make_unique<Ansage>();
      a->spur = spur;
      return a;
    }});
    return o;
  }
  testing::EinstellungenImSpeicher config;
  TestWecker wecker;
  std::shared_ptr<std::vector<std::string>> spur = std::make_shared<std::vector<std::string>>();
  double code_zeit = 1.8e9;
};

TEST_F(Dienst, BuildingItTouchesNothingAndListeningFollowsTheCodes) {
  config.objekt["handy_port"] = 0;
  HandyDienst d(work(), optionen());
  EXPECT_TRUE(fs::is_empty(work()));
  EXPECT_FALSE(d.laeuft());
  EXPECT_EQ(d.port(), 0);
  d.stop();

  const ordered_json qr = qr::lies_qr_text(d.qr_text_neu());
  EXPECT_TRUE(d.laeuft());
  EXPECT_TRUE(fs::exists(work() / "handy" / "pc.bin"));
  EXPECT_EQ(qr["port"], d.port());
  EXPECT_EQ(qr["pc_name"], "Büro");
  EXPECT_EQ(config.objekt["handy_port"], d.port());
  ASSERT_EQ(wecker.alle.size(), 1u);
  EXPECT_GE(wecker.alle[0]->sekunden, 600.0);
  EXPECT_LE(wecker.alle[0]->sekunden, 602.0);
  // A second code replaces the armed timer.
  d.qr_text_neu();
  EXPECT_TRUE(wecker.alle[0]->abgebrochen);
  // The code expires with no phone paired: listening ends.
  code_zeit += 600;
  wecker.feuere_letzten();
  EXPECT_FALSE(d.laeuft());
  d.qr_text_neu();
  EXPECT_TRUE(d.laeuft());
  d.code_widerrufen();
  EXPECT_FALSE(d.laeuft());
  d.stop();
  d.stop();
}

TEST_F(Dienst, ThePortComesFromTheSettingsAndIsStoredBack) {
  struct Fall {
    ordered_json wert;
    int port;
  };
  const Fall faelle[] = {{"abc", 0}, {-5, 0}, {0, 0}, {65536, 0}, {" 4711 ", 4711}, {4712, 4712}, {nullptr, 0},
                         {false, 0}, {"", 0},  {"12x", 0}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.wert.dump());
    config.objekt["handy_port"] = f.wert;
    HandyDienst d(work(), optionen());
    EXPECT_EQ(d.port(), f.port);
  }
  config.objekt["handy_port"] = "x";
  {
    HandyDienst d(work(), optionen());
    const int p = d.start();
    EXPECT_EQ(d.start(), p);
    EXPECT_EQ(config.objekt["handy_port"], p);
    d.stop();
    HandyDienst wieder(work(), optionen());
    EXPECT_EQ(wieder.start(), p);
  }
  auto o = optionen();
  o.port = 0;
  config.sets = 0;
  HandyDienst fest(work(), o);
  fest.start();
  EXPECT_EQ(config.sets, 0);
}

TEST_F(Dienst, TheHomeNetworkAddressRestartsOnTheSamePortAndAnnounces) {
  // A port below the kernel's ephemeral range: a port bind(0) handed out is
  // free for any other process's outgoing connection while the service
  // rebinds, and one taken there would move the service to another port.
  auto vorrat = testing::Portvorrat::nehmen({0});
  ASSERT_TRUE(vorrat);
  config.objekt["handy_port"] = vorrat->basis();
  HandyDienst d(work(), optionen());
  const int p = d.start();
  EXPECT_TRUE(spur->empty());
  d.host_setzen("0.0.0.0");
  EXPECT_EQ(d.port(), p);
  EXPECT_TRUE(d.laeuft());
  EXPECT_EQ(*spur, (std::vector<std::string>{"melde " + std::to_string(p)}));
  d.host_setzen("0.0.0.0");
  EXPECT_EQ(spur->size(), 1u);
  d.stop();
  EXPECT_EQ(spur->back(), "ab");
}

TEST_F(Dienst, APhonePairsSendsANoteAndSeesItTranscribed) {
  std::mutex m;
  std::condition_variable cv;
  int aenderungen = 0;
  auto o = optionen();
  o.bei_aenderung = [&] {
    {
      std::lock_guard l(m);
      ++aenderungen;
    }
    cv.notify_all();
  };
  o.erkenne = [](std::span<const float> stueck) -> std::optional<std::string> {
    return stueck.size() == 16000 ? "Hallo vom Handy" : "";
  };
  o.dekodiere = [](const fs::path& p, double) {
    EXPECT_EQ(p.extension(), ".m4a");
    return std::vector<float>(16000, 0.1f);
  };
  o.aufbereite = [](const std::string& t) { return t + "."; };
  HandyDienst d(work(), o);
  const ordered_json qr = qr::lies_qr_text(d.qr_text_neu());

  // The phone's side: its key pair, K from the QR code, the pairing request.
  const auto paar = schluessel::neues_paar();
  const std::string token = schluessel::b64u_zurueck(qr["token"].get<std::string>(), 16);
  const std::string k = schluessel::leite_k(paar.priv, schluessel::b64u_zurueck(qr["pc_pub"].get<std::string>()), token);
  testing::RohKlient telefon(qr["port"].get<int>());
  const std::string body = json_text::dump(ordered_json{{"v", 1}, {"token", qr["token"]},
                                                        {"geraet_pub", schluessel::b64u(paar.pub)},
                                                        {"name", "Annas Handy"}, {"system", "android"}});
  telefon.senden("POST /v1/koppeln HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  auto a = telefon.antwort();
  ASSERT_TRUE(a);
  ASSERT_EQ(a->status, 200);
  const ordered_json gekoppelt = json_text::parse(a->koerper);
  const std::string geraet_id = gekoppelt["geraet_id"];
  EXPECT_EQ(gekoppelt["beweis"], schluessel::b64u(schluessel::beweis(k, geraet_id)));
  ASSERT_EQ(d.geraete().size(), 1u);
  EXPECT_FALSE(d.geraete()[0].contains("k"));

  const std::string id = "9b2c7f0e-3f1d-4c1a-9d5e-1a2b3c4d5e6f";
  const std::string umschlag =
      umschlag::baue(k, geraet_id, id, 1700000000000, 1000, "audio/mp4", "AAC");
  telefon.senden("POST /v1/notiz HTTP/1.1\r\nContent-Length: " + std::to_string(umschlag.size()) + "\r\n\r\n" +
                 umschlag);
  a = telefon.antwort();
  ASSERT_EQ(a->status, 200);
  {
    std::unique_lock l(m);
    cv.wait(l, [&] {
      const auto n = d.notizen();
      return !n.empty() && n[0]["status"] == "fertig";
    });
  }
  const auto notiz = d.notizen().at(0);
  EXPECT_EQ(notiz["text"], "Hallo vom Handy.");
  EXPECT_EQ(notiz["geraet_name"], "Annas Handy");
  // Unpairing the only phone while the code is spent ends listening.
  d.code_widerrufen();
  EXPECT_TRUE(d.laeuft());
  EXPECT_TRUE(d.entkoppeln(geraet_id));
  EXPECT_FALSE(d.laeuft());
  EXPECT_FALSE(d.entkoppeln(geraet_id));
  EXPECT_TRUE(d.notiz_loeschen(id));
  EXPECT_FALSE(d.notiz_loeschen(id));
}

TEST_F(Dienst, NotesComeNewestFirstAndAFailingCallbackChangesNothing) {
  auto o = optionen();
  o.bei_aenderung = [] { throw std::runtime_error("Anzeige weg"); };
  fs::create_directories(work() / "handy");
  std::ofstream(work() / "handy" / "notizen.json")
      << R"([{"notiz_id": "a", "erstellt": 5}, {"notiz_id": "n"}, {"notiz_id": "b", "erstellt": 9},
             {"notiz_id": "c", "erstellt": 5}])";
  HandyDienst d(work(), o);
  std::vector<std::string> ids;
  for (const auto& n : d.notizen()) ids.push_back(n["notiz_id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "a", "c", "n"}));
  EXPECT_TRUE(d.notiz_loeschen("a"));
  EXPECT_FALSE(d.abschrift_erneut("b"));
}

}  // namespace
}  // namespace quorvel::handy::dienst
