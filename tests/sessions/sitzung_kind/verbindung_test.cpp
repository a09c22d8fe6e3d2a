#include "sessions/sitzung_kind/verbindung.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>

#include "sessions/sitzung_kind/protokoll.h"

namespace quorvel::sitzung_kind {
namespace {
using namespace std::chrono_literals;

struct Paar {
  int eigen = -1, gegen = -1;
  Paar() {
    int fd[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd) == 0) {
      eigen = fd[0];
      gegen = fd[1];
    }
  }
  ~Paar() {
    if (gegen >= 0) ::close(gegen);
  }
};

TEST(Verbindung, LinesArriveInOrderFromSeveralThreads) {
  Paar p;
  ASSERT_GE(p.eigen, 0);
  auto v = std::make_shared<Verbindung>(p.eigen);
  std::vector<std::thread> sender;
  for (int t = 0; t < 4; ++t)
    sender.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) EXPECT_TRUE(v->sende({{"ev", "puls"}, {"t", t}, {"i", i}}));
    });
  for (auto& s : sender) s.join();
  ZeilenLeser l(p.gegen, ZEILE_MAX);
  std::vector<int> naechstes(4, 0);
  for (int n = 0; n < 400; ++n) {
    const auto z = l.naechste(60.0);
    ASSERT_TRUE(z);
    const Gelesen g = deute(*z);
    ASSERT_EQ(g.art, Gelesen::Art::Objekt) << *z;  // lines never interleave
    const int t = g.objekt["t"];
    EXPECT_EQ(g.objekt["i"], naechstes[static_cast<std::size_t>(t)]++);
  }
  EXPECT_TRUE(v->warte_leer(60s));
}

TEST(Verbindung, PeerGoneFailsTheConnectionOnceAndDropsLaterLines) {
  Paar p;
  std::promise<void> gemeldet;
  std::atomic<int> meldungen{0};
  auto v = std::make_shared<Verbindung>(p.eigen, [&] {
    if (meldungen++ == 0) gemeldet.set_value();
  });
  ::close(p.gegen);
  p.gegen = -1;
  v->sende({{"ev", "puls"}});
  ASSERT_EQ(gemeldet.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(v->offen());
  EXPECT_FALSE(v->sende({{"ev", "puls"}}));
  EXPECT_FALSE(v->warte_leer(1ms));
  EXPECT_EQ(meldungen.load(), 1);
}

TEST(Verbindung, PeerThatStopsReadingIsGivenUpInsteadOfBufferingWithoutEnd) {
  Paar p;
  auto v = std::make_shared<Verbindung>(p.eigen);
  const std::string gross(1024, 'x');  // the socket's buffer fills, then the queue
  bool abgelehnt = false;
  for (std::size_t i = 0; i < Verbindung::WARTESCHLANGE_MAX + 100000 && !abgelehnt; ++i)
    abgelehnt = !v->sende({{"ev", "puls"}, {"x", gross}});
  EXPECT_TRUE(abgelehnt);
  EXPECT_FALSE(v->offen());
}

TEST(Verbindung, CallbackDroppingTheLastOwnerOnTheSenderThreadIsSafe) {
  Paar p;
  std::shared_ptr<Verbindung> halter;
  std::promise<void> fertig;
  halter = std::make_shared<Verbindung>(p.eigen, [&] {
    halter.reset();
    fertig.set_value();
  });
  ::close(p.gegen);
  p.gegen = -1;
  halter->sende({{"ev", "puls"}});
  ASSERT_EQ(fertig.get_future().wait_for(60s), std::future_status::ready);
}

TEST(Anschlussstelle, TakeoverClosesThePreviousAndLossStartsTheOrphanClock) {
  std::chrono::steady_clock::time_point jetzt{};
  Anschlussstelle a([&] { return jetzt; });
  EXPECT_FALSE(a.sende({{"ev", "puls"}}));  // no connection: dropped
  Paar p1, p2;
  auto v1 = std::make_shared<Verbindung>(p1.eigen);
  auto v2 = std::make_shared<Verbindung>(p2.eigen);
  a.uebernimm(v1);
  EXPECT_TRUE(a.sende({{"ev", "puls"}}));
  a.uebernimm(v2);
  EXPECT_FALSE(v1->offen());
  EXPECT_TRUE(v2->offen());
  EXPECT_FALSE(a.zuletzt_verbunden());

  a.trenne(v1);  // no longer current: only closed again
  EXPECT_EQ(a.aktuell(), v2);
  EXPECT_FALSE(a.zuletzt_verbunden());

  jetzt += 5s;
  a.trenne(v2);
  EXPECT_EQ(a.aktuell(), nullptr);
  EXPECT_EQ(a.zuletzt_verbunden(), jetzt);
  EXPECT_FALSE(a.sende({{"ev", "puls"}}));

  // the new application's line is there before anything pushed afterwards
  Paar p3;
  auto v3 = std::make_shared<Verbindung>(p3.eigen);
  v3->sende_direkt({{"ev", "hallo"}});
  a.uebernimm(v3);
  a.sende({{"ev", "puls"}});
  ZeilenLeser l3(p3.gegen, ZEILE_MAX);
  EXPECT_EQ(deute(*l3.naechste(60.0)).objekt["ev"], "hallo");
  EXPECT_EQ(deute(*l3.naechste(60.0)).objekt["ev"], "puls");
}

}  // namespace
}  // namespace quorvel::sitzung_kind
