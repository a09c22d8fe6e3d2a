#include "sessions/sitzung_kind/befehlslauf.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace quorvel::sitzung_kind {
namespace {
using nlohmann::ordered_json;
using namespace std::chrono_literals;

class Zaehler : public Befehle {
 public:
  void pause() override { zustand = "pause"; }
  void weiter() override { zustand = "laeuft"; }
  ordered_json markiere() override { return 1.5; }
  ordered_json angaben() override { return ordered_json::object(); }
  ordered_json stop() override {
    zustand = "aufgenommen";
    return {{"zustand", zustand}};
  }
  ordered_json stand() override { return {{"zustand", zustand}}; }
  std::string zustand = "laeuft";
};

struct Paar {
  int fd[2] = {-1, -1};
  Paar() { (void)::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd); }
  ~Paar() {
    if (fd[1] >= 0) ::close(fd[1]);
  }
  void sende(const std::string& s) { ASSERT_EQ(::write(fd[1], s.data(), s.size()), static_cast<ssize_t>(s.size())); }
};

TEST(PruefeUebernahme, OnlyAHelloWithTheExactIdentifierPasses) {
  struct Fall {
    std::string zeile;
    bool gut;
  } faelle[] = {
      {"{\"cmd\": \"hallo\", \"kennung\": \"abc\"}\n", true},
      {"{\"cmd\": \"hallo\", \"kennung\": \"ABC\"}\n", false},
      {"{\"cmd\": \"hallo\", \"kennung\": \"abc \"}\n", false},
      {"{\"cmd\": \"stop\", \"kennung\": \"abc\"}\n", false},
      {"{\"cmd\": \"hallo\"}\n", false},
      {"[\"hallo\", \"abc\"]\n", false},
      {"kein json\n", false},
      {"{\"cmd\": \"hallo\", \"kennung\": \"abc\", \"x\": \"" + std::string(ERSTE_ZEILE_MAX, 'y') + "\"}\n", false},
  };
  for (const auto& f : faelle) {
    Paar p;
    p.sende(f.zeile);
    EXPECT_EQ(pruefe_uebernahme(p.fd[0], "abc", 30.0), f.gut) << f.zeile.substr(0, 60);
    ::close(p.fd[0]);
  }
  Paar still;
  EXPECT_FALSE(pruefe_uebernahme(still.fd[0], "abc", 0.05));
  ::close(still.fd[0]);
}

TEST(Befehlslauf, AnswersInOrderSkipsGarbageAndEndsOnNonObjects) {
  Paar p;
  Anschlussstelle stelle;
  Zaehler z;
  Befehlslauf lauf(stelle, z);
  auto v = std::make_shared<Verbindung>(p.fd[0]);
  stelle.uebernimm(v);
  std::thread leser([&] { lauf.lies(v); });
  p.sende("{\"cmd\": \"pause\", \"id\": 1}\nunsinn\n{\"cmd\": \"markiere\", \"id\": 2}\n{\"id\": 3}\n"
          "{\"cmd\": \"start\"}\n[1]\n{\"cmd\": \"weiter\", \"id\": 9}\n");
  leser.join();  // the list line ended the reading
  EXPECT_EQ(stelle.aktuell(), nullptr);
  EXPECT_TRUE(lauf.warte_ruhe(0ms));
  EXPECT_EQ(z.zustand, "pause");  // the command after the list never ran

  ZeilenLeser l(p.fd[1], ZEILE_MAX);
  std::vector<ordered_json> antworten;
  while (auto zeile = l.naechste(30.0)) antworten.push_back(deute(*zeile).objekt);
  ASSERT_EQ(antworten.size(), 4u);
  EXPECT_EQ(antworten[0]["id"], 1);
  EXPECT_EQ(antworten[0]["stand"]["zustand"], "pause");
  EXPECT_EQ(antworten[1]["id"], 2);
  EXPECT_EQ(antworten[1]["wert"], 1.5);
  EXPECT_EQ(antworten[2]["id"], 3);
  EXPECT_EQ(antworten[2]["fehler"], "unbekannt: None");
  EXPECT_EQ(antworten[3]["id"], nullptr);
  EXPECT_EQ(antworten[3]["fehler"], "unbekannt: start");
}

}  // namespace
}  // namespace quorvel::sitzung_kind
