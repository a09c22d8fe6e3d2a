#include "files/konverter/warteschlange.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "tor.h"

namespace quorvel::konverter::warteschlange {
namespace {

using ausfuehrung::Auftrag;
using ausfuehrung::Ergebnis;
using ausfuehrung::Fortschritt;
using texte::T;

// Collects events and lets a test wait for one of them.
class Protokoll {
 public:
  void operator()(const Ereignis& e) {
    std::lock_guard l(m_);
    liste_.push_back(e);
    faeden_.push_back(std::this_thread::get_id());
    cv_.notify_all();
  }
  // Waits until `art` for `id` arrived; no time limit of its own.
  void warte_auf(const std::string& art, const std::string& id) {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return zaehlen(art, id) > 0; });
  }
  int zahl(const std::string& art, const std::string& id) const {
    std::lock_guard l(m_);
    return zaehlen(art, id);
  }
  std::vector<std::string> arten(const std::string& id) {
    std::lock_guard l(m_);
    std::vector<std::string> a;
    for (const auto& e : liste_) {
      if (e.auftrag_id == id && e.art != "eingereiht") a.push_back(e.art);
    }
    return a;
  }
  std::vector<Ereignis> liste() {
    std::lock_guard l(m_);
    return liste_;
  }
  std::thread::id faden_von(const std::string& art, const std::string& id) {
    std::lock_guard l(m_);
    for (std::size_t i = 0; i < liste_.size(); ++i) {
      if (liste_[i].art == art && liste_[i].auftrag_id == id) return faeden_[i];
    }
    return {};
  }

 private:
  int zaehlen(const std::string& art, const std::string& id) const {
    int n = 0;
    for (const auto& e : liste_) n += e.art == art && e.auftrag_id == id;
    return n;
  }
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<Ereignis> liste_;
  std::vector<std::thread::id> faeden_;
};

// A conversion routine that does what each job's id asks, waiting at the
// gate first: "ok" reports and returns, "fehler" throws, "abbruch" ends as
// cancelled, "warte" polls its token until it is set.
struct Routine {
  testing::Tor tor{true};
  Ergebnis operator()(const Auftrag& a, const Fortschritt& f, const fehler::Abbruch& ab) {
    tor.warten();
    const std::string art = a.ziel_id;
    if (art == "fehler") throw std::logic_error("kaputt");
    if (art == "abbruch") throw fehler::KonverterAbbruch();
    f.wert(0.5);
    f.phase(T("konv.p.x", "Phase"));
    if (art == "warte") {
      ab.ereignis().wait_for(std::chrono::hours(24));
      ab.pruefen();
    }
    Ergebnis r;
    r.quelle = a.quelle;
    return r;
  }
};

Auftrag job(const std::string& id, const std::string& art = "ok") {
  Auftrag a("quelle.mp4", art);
  a.id = id;
  return a;
}

TEST(Warteschlange, ANewQueueIsIdle) {
  Warteschlange q;
  EXPECT_TRUE(q.warte_bis_fertig(0.0));
  EXPECT_EQ(q.gesamtfortschritt(), 1.0);
  EXPECT_TRUE(q.eintraege().empty());
  EXPECT_EQ(Status::ABGEBROCHEN, "abgebrochen");
}

TEST(Warteschlange, EachJobGetsItsEventsInOrderAndExactlyOneFinalOne) {
  Protokoll p;
  Routine r;
  Warteschlange q([&](const Ereignis& e) { p(e); }, [&](auto&... x) { return r(x...); });
  for (const auto& [id, art] : std::vector<std::pair<std::string, std::string>>{
           {"a", "ok"}, {"b", "fehler"}, {"c", "abbruch"}}) {
    q.hinzufuegen(job(id, art));
  }
  ASSERT_TRUE(q.warte_bis_fertig());
  EXPECT_EQ(p.arten("a"), (std::vector<std::string>{"start", "fortschritt", "phase", "fertig"}));
  EXPECT_EQ(p.arten("b"), (std::vector<std::string>{"start", "fehler"}));
  EXPECT_EQ(p.arten("c"), (std::vector<std::string>{"start", "abgebrochen"}));
  for (const auto& e : p.liste()) {
    if (e.art == "phase") {
      EXPECT_EQ(e.phase.k(), "konv.p.x");
      EXPECT_EQ(e.wert, 0.5);
    }
    if (e.art == "fehler") {
      EXPECT_EQ(e.meldung.k(), "konv.m.unbekannt");
    }
    if (e.art == "fertig") {
      EXPECT_TRUE(e.ergebnis);
    }
  }
  EXPECT_EQ(q.eintrag("a")->status, Status::FERTIG);
  EXPECT_EQ(q.eintrag("a")->phase, "Phase");
  EXPECT_EQ(q.eintrag("a")->fortschritt, 1.0);
  EXPECT_EQ(q.eintrag("b")->status, Status::FEHLER);
  EXPECT_EQ(q.eintrag("c")->status, Status::ABGEBROCHEN);
  // done, failed, cancelled: 1, 1 and not counted
  EXPECT_EQ(q.gesamtfortschritt(), 1.0);
}

TEST(Warteschlange, RefusedAddsChangeNothingAndSendNothing) {
  Protokoll p;
  Routine r;
  r.tor.schliessen();
  Warteschlange q([&](const Ereignis& e) { p(e); }, [&](auto&... x) { return r(x...); });
  q.hinzufuegen(job("a"));
  try {
    q.hinzufuegen(job("a"));
    ADD_FAILURE();
  } catch (const fehler::KonverterFehler& f) {
    EXPECT_EQ(f.code, "K-DOPPELT");
  }
  EXPECT_EQ(p.zahl("eingereiht", "a"), 1);
  EXPECT_EQ(q.eintraege().size(), 1u);
  r.tor.oeffnen();
  ASSERT_TRUE(q.warte_bis_fertig());
  q.beenden();
  try {
    q.hinzufuegen(job("b"));
    ADD_FAILURE();
  } catch (const fehler::KonverterFehler& f) {
    EXPECT_EQ(f.code, "K-ENDE");
  }
  EXPECT_FALSE(q.eintrag("b"));
  EXPECT_EQ(p.zahl("eingereiht", "b"), 0);
}

TEST(Warteschlange, AFinishedJobAddedAgainKeepsItsPlaceUnlessClearedAway) {
  Routine r;
  Warteschlange q({}, [&](auto&... x) { return r(x...); });
  q.hinzufuegen(job("a"));
  q.hinzufuegen(job("b"));
  ASSERT_TRUE(q.warte_bis_fertig());
  const auto token_alt = q.eintrag("a")->abbruch;
  q.hinzufuegen(job("a"));
  ASSERT_TRUE(q.warte_bis_fertig());
  auto alle = q.eintraege();
  ASSERT_EQ(alle.size(), 2u);
  EXPECT_EQ(alle[0].auftrag.id, "a");
  token_alt.setzen();
  EXPECT_FALSE(q.eintrag("a")->abbruch.gesetzt());  // a fresh token for the new run
  q.aufraeumen();
  EXPECT_TRUE(q.eintraege().empty());
  q.hinzufuegen(job("b"));
  q.hinzufuegen(job("a"));
  ASSERT_TRUE(q.warte_bis_fertig());
  alle = q.eintraege();
  EXPECT_EQ(alle[0].auftrag.id, "b");
}

TEST(Warteschlange, CancellingAWaitingAndARunningJob) {
  Protokoll p;
  Routine r;
  Warteschlange q([&](const Ereignis& e) { p(e); }, [&](auto&... x) { return r(x...); });
  q.hinzufuegen(job("laeuft", "warte"));
  q.hinzufuegen(job("wartet"));
  p.warte_auf("phase", "laeuft");
  EXPECT_TRUE(q.abbrechen("wartet"));
  EXPECT_EQ(p.faden_von("abgebrochen", "wartet"), std::this_thread::get_id());
  EXPECT_FALSE(q.abbrechen("wartet"));
  EXPECT_FALSE(q.abbrechen("gibt-es-nicht"));
  EXPECT_TRUE(q.abbrechen("laeuft"));
  p.warte_auf("abgebrochen", "laeuft");
  ASSERT_TRUE(q.warte_bis_fertig());
  EXPECT_EQ(p.zahl("abgebrochen", "wartet"), 1);
  EXPECT_EQ(p.zahl("abgebrochen", "laeuft"), 1);
  EXPECT_EQ(p.zahl("start", "wartet"), 0);
  for (const auto& e : p.liste()) {
    if (e.art == "abgebrochen" && e.auftrag_id == "laeuft") {
      EXPECT_EQ(e.wert, 0.5);
    }
    if (e.art == "abgebrochen" && e.auftrag_id == "wartet") {
      EXPECT_EQ(e.wert, 0.0);
    }
  }
  EXPECT_FALSE(q.abbrechen("laeuft"));
}

TEST(Warteschlange, CancellingAllNeverStartsAWaitingJob) {
  // The worker is free the moment the running job stops; a waiting job must
  // be cancelled before that. The receiver of the first waiting job's cancel
  // takes its time, as a run that updates its window does, and gives the
  // worker every chance to start the next one.
  Protokoll p;
  Routine r;
  std::mutex m;
  std::condition_variable cv;
  bool w2_gestartet = false;
  Warteschlange q(
      [&](const Ereignis& e) {
        p(e);
        if (e.art == "start" && e.auftrag_id == "w2") {
          std::lock_guard l(m);
          w2_gestartet = true;
          cv.notify_all();
        }
        if (e.art == "abgebrochen" && e.auftrag_id == "w1") {
          std::unique_lock l(m);
          cv.wait_for(l, std::chrono::seconds(1), [&] { return w2_gestartet; });
        }
      },
      [&](auto&... x) { return r(x...); });
  q.hinzufuegen(job("laeuft", "warte"));
  q.hinzufuegen(job("w1"));
  q.hinzufuegen(job("w2"));
  p.warte_auf("phase", "laeuft");
  q.alle_abbrechen();
  ASSERT_TRUE(q.warte_bis_fertig());
  EXPECT_EQ(p.zahl("start", "w1"), 0);
  EXPECT_EQ(p.zahl("start", "w2"), 0);
  EXPECT_EQ(p.zahl("abgebrochen", "w2"), 1);
}

TEST(Warteschlange, ACallbackThatThrowsStopsNothing) {
  Routine r;
  Warteschlange q([](const Ereignis&) { throw std::runtime_error("ui"); }, [&](auto&... x) { return r(x...); });
  q.hinzufuegen(job("a"));
  q.hinzufuegen(job("b", "fehler"));
  ASSERT_TRUE(q.warte_bis_fertig());
  EXPECT_EQ(q.eintrag("a")->status, Status::FERTIG);
  EXPECT_EQ(q.eintrag("b")->status, Status::FEHLER);
}

TEST(Warteschlange, OverallProgressCountsFailedAsDoneAndCancelledNotAtAll) {
  Protokoll p;
  Routine r;
  Warteschlange q([&](const Ereignis& e) { p(e); }, [&](auto&... x) { return r(x...); });
  q.hinzufuegen(job("f"));
  q.hinzufuegen(job("x", "fehler"));
  ASSERT_TRUE(q.warte_bis_fertig());
  q.hinzufuegen(job("l", "warte"));
  p.warte_auf("phase", "l");  // running at 0.5
  EXPECT_DOUBLE_EQ(q.gesamtfortschritt(), (1.0 + 1.0 + 0.5) / 3);
  q.hinzufuegen(job("w"));
  q.abbrechen("w");
  EXPECT_DOUBLE_EQ(q.gesamtfortschritt(), (1.0 + 1.0 + 0.5) / 3);
  q.abbrechen("l");
  ASSERT_TRUE(q.warte_bis_fertig());
}

TEST(Warteschlange, EndingFromInsideTheCallbackDoesNotWaitForItself) {
  Routine r;
  Warteschlange* selbst = nullptr;
  std::atomic<bool> beendet{false};
  Warteschlange q(
      [&](const Ereignis& e) {
        if (e.art == "fertig" && e.auftrag_id == "a") {
          selbst->beenden(3600.0);  // waiting on itself would hang the test
          beendet = true;
        }
      },
      [&](auto&... x) { return r(x...); });
  selbst = &q;
  q.hinzufuegen(job("a"));
  ASSERT_TRUE(q.warte_bis_fertig());
  q.beenden();
  EXPECT_TRUE(beendet);
}

TEST(Warteschlange, EndingCancelsEverythingAndSendsNothingAfterwards) {
  Protokoll p;
  Routine r;
  Warteschlange q([&](const Ereignis& e) { p(e); }, [&](auto&... x) { return r(x...); });
  // The worker may take "w" before the end reaches it: it is then cancelled
  // as a running job, so it waits for its token too.
  q.hinzufuegen(job("l", "warte"));
  q.hinzufuegen(job("w", "warte"));
  p.warte_auf("phase", "l");
  q.beenden();
  EXPECT_EQ(q.eintrag("l")->status, Status::ABGEBROCHEN);
  EXPECT_EQ(q.eintrag("w")->status, Status::ABGEBROCHEN);
  EXPECT_EQ(p.zahl("abgebrochen", "l"), 1);
  EXPECT_EQ(p.zahl("abgebrochen", "w"), 1);
  const auto vorher = p.liste().size();
  q.beenden();
  EXPECT_EQ(p.liste().size(), vorher);
}

}  // namespace
}  // namespace quorvel::konverter::warteschlange
