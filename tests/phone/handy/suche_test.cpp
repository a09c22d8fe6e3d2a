#include "phone/handy/suche.h"

#include <gtest/gtest.h>

#include "log_fang.h"

namespace quorvel::handy::suche {
namespace {

struct Aufzeichnung {
  std::vector<std::string> instanzen, hosts;
  std::vector<int> ports;
  std::vector<std::map<std::string, std::string>> txts;
  int abmeldungen = 0;
  bool annehmen = true;
  bool werfen = false;
};

class FakeApi : public Api {
 public:
  explicit FakeApi(Aufzeichnung& a) : a_(a) {}
  bool melde(const std::string& instanz, const std::string& host, int port,
             const std::map<std::string, std::string>& txt) override {
    if (a_.werfen) throw std::runtime_error("kaputt");
    a_.instanzen.push_back(instanz);
    a_.hosts.push_back(host);
    a_.ports.push_back(port);
    a_.txts.push_back(txt);
    return a_.annehmen;
  }
  void melde_ab() override { ++a_.abmeldungen; }

 private:
  Aufzeichnung& a_;
};

class SucheTest : public ::testing::Test {
 protected:
  void SetUp() override { logging::get("quorvel.handy").add_handler(fang); }
  void TearDown() override { logging::get("quorvel.handy").remove_handler(fang); }
  std::shared_ptr<testing::LogFang> fang = std::make_shared<testing::LogFang>();
  Aufzeichnung a;
};

TEST_F(SucheTest, PublishesTheFirstHostLabelAndTheWholeIdAsTxt) {
  const struct {
    std::string rechner, host;
  } faelle[] = {{"buero.fritz.box", "buero.local"}, {"", "quorvel-pc.local"}, {".x", "quorvel-pc.local"}, {"pc", "pc.local"}};
  for (const auto& f : faelle) {
    Suche s(std::make_unique<FakeApi>(a), {.host_name = [&] { return f.rechner; }});
    EXPECT_TRUE(s.melden("AbCdEfGhIjKlMnOpQrStUv", 8765, "Mein PC"));
    EXPECT_EQ(a.hosts.back(), f.host);
  }
  EXPECT_EQ(a.instanzen.back(), "Quorvel-AbCdEfGh._quorvel-notiz._tcp.local");
  EXPECT_EQ(a.txts.back(), (std::map<std::string, std::string>{{"pc_id", "AbCdEfGhIjKlMnOpQrStUv"}}));
  EXPECT_EQ(a.ports.back(), 8765);
  Suche kurz(std::make_unique<FakeApi>(a), {.host_name = [] { return "pc"; }});
  kurz.melden("abc", 1);
  EXPECT_EQ(a.instanzen.back(), "Quorvel-abc._quorvel-notiz._tcp.local");
}

TEST_F(SucheTest, ALiveRegistrationIsKeptAndWithdrawnOnce) {
  Suche s(std::make_unique<FakeApi>(a), {.host_name = [] { return "pc"; }});
  s.abmelden();
  EXPECT_EQ(a.abmeldungen, 0);
  EXPECT_TRUE(s.melden("id1", 1));
  EXPECT_TRUE(s.melden("id2", 2));
  EXPECT_EQ(a.instanzen.size(), 1u);
  s.abmelden();
  s.abmelden();
  EXPECT_EQ(a.abmeldungen, 1);
  EXPECT_FALSE(s.aktiv());
  a.annehmen = false;
  EXPECT_FALSE(s.melden("id1", 1));
  EXPECT_FALSE(s.aktiv());
}

TEST_F(SucheTest, FailuresAreLoggedAndNeverRaised) {
  a.werfen = true;
  Suche s(std::make_unique<FakeApi>(a), {.host_name = [] { return "pc"; }});
  EXPECT_FALSE(s.melden("id", 1));
  a.werfen = false;
  EXPECT_TRUE(s.melden("id", 1));
  Suche ohne_namen(std::make_unique<FakeApi>(a), {.host_name = []() -> std::string { throw std::runtime_error("x"); }});
  EXPECT_FALSE(ohne_namen.melden("id", 1));
  Suche falscher_port(std::make_unique<FakeApi>(a), {.host_name = [] { return "pc"; }});
  EXPECT_FALSE(falscher_port.melden("id", 70000));
  EXPECT_EQ(fang->zeilen(), std::vector<std::string>(3, "Handy-Suche: Melden uebersprungen"));
}

TEST_F(SucheTest, WithoutAnInterfaceTheAnnouncementIsSkippedForGood) {
  int versuche = 0;
  Suche s({.api_bauen =
               [&]() -> std::unique_ptr<Api> {
                 ++versuche;
                 return system_api();
               },
           .host_name = [] { return "pc"; }});
  EXPECT_FALSE(s.melden("id", 1));
  EXPECT_FALSE(s.melden("id", 1));
  EXPECT_EQ(versuche, 1);
  EXPECT_EQ(fang->zeilen(), std::vector<std::string>{"Handy-Suche: Windows-Schnittstelle fehlt, uebersprungen"});
  s.abmelden();
  // This build has no DNS-SD backend: the default takes the same path.
  Suche standard;
  EXPECT_FALSE(standard.melden("id", 1));
}

}  // namespace
}  // namespace quorvel::handy::suche
