#include "phone/handy/anbindung.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "chat_fake.h"
#include "data_folders.h"
#include "einstellungen_im_speicher.h"
#include "log_fang.h"
#include "phone/bruecke/dienst.h"
#include "phone/chat/wege.h"
#include "phone/dienst/dienst.h"
#include "phone/handy/geraete.h"

#include "gui_app.h"
#include "phone/bruecke/bruecke.h"
#include "loopback_lauscher.h"

namespace quorvel::handy::anbindung {
namespace {

TEST(HostFuer, TheHomeNetworkOnlyWithARuleAndAFreePort) {
  struct Fall {
    const char* name;
    int port;
    bool regel;
    int besetzt_fuer;  // probes that find the port taken
    std::string host;
    int proben;
  };
  const Fall faelle[] = {
      {"no port yet", 0, true, 0, NUR_DIESER_PC, 0},
      {"no rule", 5000, false, 0, NUR_DIESER_PC, 0},
      {"rule and free", 5000, true, 0, HEIMNETZ, 1},
      {"taken for a moment", 5000, true, 4, HEIMNETZ, 5},
      {"taken too long", 5000, true, 100, NUR_DIESER_PC, 9},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    int proben = 0;
    int regelfragen = 0;
    double geschlafen = 0;
    HostFragen fr;
    fr.regel_da = [&](int) {
      ++regelfragen;
      return f.regel;
    };
    fr.port_frei = [&](int) { return ++proben > f.besetzt_fuer; };
    fr.schlafe = [&](double s) { geschlafen += s; };
    EXPECT_EQ(host_fuer(f.port, fr), f.host);
    EXPECT_EQ(proben, f.proben);
    EXPECT_EQ(geschlafen, f.proben > 0 ? 0.25 * (f.proben - 1) : 0);
    EXPECT_EQ(regelfragen, f.port > 0 ? 1 : 0);
  }
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("quorvel.handy").add_handler(fang);
  HostFragen kaputt;
  kaputt.regel_da = [](int) -> bool { throw std::runtime_error("netsh"); };
  EXPECT_EQ(host_fuer(5000, kaputt), NUR_DIESER_PC);
  logging::get("quorvel.handy").remove_handler(fang);
  ASSERT_FALSE(fang->zeilen().empty());
  EXPECT_EQ(fang->zeilen().back(), "[handy] Handy-Notizen: Firewall-Regel nicht lesbar");
}

TEST(HostFuer, TheProbeSeesAListenerOfSomeoneElse) {
  const testing::LoopbackLauscher lauscher = testing::loopback_lauschen();
  ASSERT_GE(lauscher.fd, 0);
  const int fd = lauscher.fd;
  const int port = lauscher.port;
  EXPECT_FALSE(port_frei(port));
  ::close(fd);
  EXPECT_TRUE(port_frei(port));
}

class Seam : public testing::DataFolderTest {};

TEST_F(Seam, NothingIsBuiltWhileTheSwitchIsOff) {
  testing::EinstellungenImSpeicher config;
  Steuerung s{.basis = work(), .config = &config};
  EXPECT_EQ(starte_fuer(Steuerung{.basis = work()}), nullptr) << "no settings, no seam";
  const auto aus = starte_fuer(s);
  ASSERT_NE(aus, nullptr);
  EXPECT_EQ(aus->dienst_holen(false), nullptr);
  config.objekt["handy_aktiv"] = false;
  const auto auch_aus = starte_fuer(s);
  EXPECT_EQ(auch_aus->dienst_holen(false), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(work()));
  stoppe(aus);
  stoppe(auch_aus);
  stoppe(nullptr);
}

// With the switch off, the pairing dialog's first need builds the one
// service; it does not listen until asked, and after the quit the bridge
// finds none.
TEST_F(Seam, TheBridgesFirstNeedBuildsOneServiceAndTheQuitTakesItAway) {
  testing::gui_app();
  testing::EinstellungenImSpeicher config;
  Steuerung s{.basis = work(), .config = &config, .hintergrund = false};
  const auto seam = starte_fuer(s);
  ASSERT_NE(seam, nullptr);
  bruecke::HandyBruecke b;
  verbinde_oberflaeche(seam, &b);
  EXPECT_EQ(seam->dienst_holen(false), nullptr) << "the re-read on attaching built nothing";
  b.verbinden_oeffnen();
  EXPECT_EQ(b.zustand(), "bestaetigen");
  const auto erster = seam->dienst_holen(false);
  ASSERT_NE(erster, nullptr);
  EXPECT_FALSE(erster->laeuft());
  EXPECT_FALSE(std::filesystem::exists(work() / "handy" / "pc.bin"));
  std::vector<std::thread> zwei;
  std::vector<std::shared_ptr<bruecke::Dienst>> gebaut(2);
  for (int i = 0; i < 2; ++i) zwei.emplace_back([&, i] { gebaut[i] = seam->dienst_holen(true); });
  for (auto& t : zwei) t.join();
  // One service behind every answer: what one starts, the others see.
  gebaut[0]->start();
  EXPECT_TRUE(gebaut[1]->laeuft());
  EXPECT_TRUE(erster->laeuft());
  stoppe(seam);
  EXPECT_EQ(seam->dienst_holen(true), nullptr);
  b.neu_lesen();
  EXPECT_FALSE(b.hatGeraete());
}

TEST_F(Seam, AQuitDuringTheStartLeavesTheReceiverUnstarted) {
  testing::EinstellungenImSpeicher config;
  config.objekt["handy_aktiv"] = true;
  {
    // Without a paired phone nothing listens.
    Steuerung s{.basis = work(), .config = &config, .hintergrund = false};
    auto d = starte_fuer(s);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(std::filesystem::exists(work() / "handy" / "pc.bin"));
    stoppe(d);
  }
  geraete::Geraeteliste(work()).fuege_hinzu("Anna", "android", std::string(32, 'k'));
  // The stored port is held by someone else: the start waits for it.
  const testing::LoopbackLauscher lauscher = testing::loopback_lauschen();
  const int fd = lauscher.fd;
  config.objekt["handy_port"] = lauscher.port;
  std::promise<void> gefragt;
  Steuerung s{.basis = work(), .config = &config, .regel_da = [&](int) {
                gefragt.set_value();
                return true;
              }};
  auto d = starte_fuer(s);
  ASSERT_NE(d, nullptr);
  gefragt.get_future().wait();
  stoppe(d);
  ::close(fd);
  EXPECT_FALSE(std::filesystem::exists(work() / "handy" / "pc.bin"));
}

TEST_F(Seam, APairedPhoneGetsTheReceiverAtStart) {
  testing::EinstellungenImSpeicher config;
  config.objekt["handy_aktiv"] = true;
  geraete::Geraeteliste(work()).fuege_hinzu("Anna", "android", std::string(32, 'k'));
  Steuerung s{.basis = work(), .config = &config, .hintergrund = false};
  auto d = starte_fuer(s);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(std::filesystem::exists(work() / "handy" / "pc.bin"));
  EXPECT_GT(config.objekt.value("handy_port", 0), 0);
  stoppe(d);
}

// A chat path set up in an earlier run is polled again from the program's
// start, though no phone is paired and nothing listens in the home network.
TEST_F(Seam, WithoutAPairedPhoneTheChatPathsStillStart) {
  const std::string key = "123456:AAH-geheim_bot";
  const std::string bot = "POST /bot" + key;
  const nlohmann::json ok = {{"ok", true}, {"result", {{"username", "notiz_bot"}}}};
  testing::ChatFake fake(work() / "fake");
  fake.setze(bot + "/getMe", {200, ok.dump()});
  std::atomic<bool> neuer_lauf{false};
  std::promise<void> gefragt;
  fake.handler(bot + "/getUpdates", [&](const testing::ChatFake::Anfrage&) {
    if (neuer_lauf.exchange(false)) gefragt.set_value();
    return testing::ChatFake::Antwort{200, R"({"ok":true,"result":[]})"};
  });
  auto e = std::make_shared<chat::Endpunkte>();
  e->telegram.api = fake.basis();
  e->telegram.warten = 0;
  e->telegram.ca_datei = fake.ca();
  const std::filesystem::path basis = work() / "daten";
  {
    dienst::DienstOptionen o;
    o.chat_endpunkte = e;
    dienst::HandyDienst frueher(basis, o);
    ASSERT_EQ(frueher.chat_einrichten("telegram", key), (nlohmann::ordered_json{{"ok", true}}));
    frueher.stop();
  }
  neuer_lauf = true;
  testing::EinstellungenImSpeicher config;
  config.objekt["handy_aktiv"] = true;
  Steuerung s{.basis = basis, .config = &config, .hintergrund = false,
              .optionen = [e](dienst::DienstOptionen& o) { o.chat_endpunkte = e; }};
  auto d = starte_fuer(s);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(gefragt.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_FALSE(std::filesystem::exists(basis / "handy" / "pc.bin")) << "no receiver without a paired phone";
  stoppe(d);
}

}  // namespace
}  // namespace quorvel::handy::anbindung
