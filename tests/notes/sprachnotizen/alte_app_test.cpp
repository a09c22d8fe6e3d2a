#include "notes/sprachnotizen/alte_app.h"

#include "scoped_env.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

namespace quorvel::sprachnotizen::alte_app {
namespace {

TEST(AlteAppNamen, OnlyTheThreeFormsCount) {
  for (const char* ja : {"quorvel-notizen.exe", "QUORVEL-NOTIZEN.EXE", "Quorvel Notizen.exe", "quorvel notizen.EXE",
                         "quorvel-notizen.alt1.exe", "quorvel-notizen.alt20260101.exe",
                         "C:\\Program Files\\Quorvel Notizen\\Quorvel Notizen.exe", "/opt/x/quorvel-notizen.exe",
                         "C:/a\\b/quorvel-notizen.exe"}) {
    EXPECT_TRUE(ist_alte_app(ja)) << ja;
  }
  for (const char* nein : {"quorvel-notizen.alt.exe", "Quorvel Notizen.alt1.exe", "quorvel-notizen-helper.exe",
                           "quorvel-notizen.exe.bak", " quorvel-notizen.exe", "quorvel-notizen.exe ",
                           "quorvel-notizen.exe\n", "C:\\x\\quorvel-notizen.exe\\", "", "quorvel-notizen"}) {
    EXPECT_FALSE(ist_alte_app(nein)) << nein;
  }
}

TEST(AlteAppNamen, ProgramOfARunCommand) {
  const struct {
    const char* befehl;
    const char* programm;
  } faelle[] = {
      {"\"C:\\Program Files\\Quorvel Notizen\\Quorvel Notizen.exe\" --hintergrund",
       "C:\\Program Files\\Quorvel Notizen\\Quorvel Notizen.exe"},
      {"C:\\Program Files\\Quorvel Notizen\\Quorvel Notizen.exe --hintergrund",
       "C:\\Program Files\\Quorvel Notizen\\Quorvel Notizen.exe"},
      {"C:\\A B\\x.EXE /min", "C:\\A B\\x.EXE"},
      {"C:\\A B\\x.exe.bak arg", "C:\\A"},
      {"\"C:\\ohne Ende", "C:\\ohne Ende"},
      {"\"", ""},
      {"", ""},
      {"   ", ""},
      {"a\tb c", "a\tb"},
      {"  prog.exe  ", "prog.exe"},
  };
  for (const auto& f : faelle) EXPECT_EQ(programm_im_befehl(f.befehl), f.programm) << f.befehl;
  EXPECT_TRUE(ist_ihr_autostart(std::string("\"C:\\Quorvel Notizen\\Quorvel Notizen.exe\" --hintergrund")));
  EXPECT_FALSE(ist_ihr_autostart(std::string("C:\\quorvel-notizen\\anderes.exe")));
  EXPECT_FALSE(ist_ihr_autostart(std::nullopt));
  EXPECT_FALSE(ist_ihr_autostart(std::string()));
}

TEST(AlteAppNamen, DataFolder) {
  testing::EnvRestore env({"QUORVEL_NOTIZEN_DATEN", "APPDATA"});
  ::setenv("QUORVEL_NOTIZEN_DATEN", "/eigen", 1);
  EXPECT_EQ(alte_app_datenordner(), std::filesystem::path("/eigen"));
  ::setenv("QUORVEL_NOTIZEN_DATEN", "", 1);
  ::setenv("APPDATA", "/roaming", 1);
  EXPECT_EQ(alte_app_datenordner(), std::filesystem::path("/roaming/Quorvel Notizen"));
  ::setenv("APPDATA", "", 1);
  EXPECT_EQ(alte_app_datenordner(), std::nullopt);
}

// A waiter that answers what the test tells it, or "geweckt" when woken.
class TestWarter final : public Warter {
 public:
  explicit TestWarter(std::string nach_wecken = "geweckt") : nach_wecken_(std::move(nach_wecken)) {}
  std::string warte() override {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return antwort_.has_value(); });
    return *antwort_;
  }
  void wecken() override { antworten(nach_wecken_); }
  void antworten(const std::string& a) {
    {
      std::lock_guard l(m_);
      if (!antwort_) antwort_ = a;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::optional<std::string> antwort_;
  std::string nach_wecken_;
};

struct Aufruf {
  std::vector<std::string> protokoll;
};

class TestSystem final : public System {
 public:
  explicit TestSystem(Aufruf* a) : a_(a) {}
  std::vector<Prozess> prozesse() override {
    if (prozesse_wirft) throw std::runtime_error("snapshot");
    return liste;
  }
  bool sperre_belegt(const std::filesystem::path& p) override {
    a_->protokoll.push_back("sperre " + p.filename().string());
    return sperre;
  }
  bool beenden(int pid, double frist_s) override {
    a_->protokoll.push_back("hart " + std::to_string(pid) + " " + std::to_string(static_cast<int>(frist_s)));
    if (pid == 667) throw std::runtime_error("weg");
    return true;
  }
  std::optional<std::string> run_lesen(std::string_view) override {
    if (run_wirft) throw std::runtime_error("registry");
    return run;
  }
  void run_loeschen(std::string_view) override {
    a_->protokoll.push_back("loeschen");
    run.reset();
  }
  bool kann_sanft() const override { return sanft; }
  bool schliessen_bitten(int pid) override {
    a_->protokoll.push_back("bitten " + std::to_string(pid));
    return pid % 2 == 0;  // even ones have a window
  }
  bool ende_abwarten(int pid, double) override { return pid != 4; }
  bool kann_warten() const override { return warten; }
  std::unique_ptr<Warter> warten_auf_ende(const std::vector<int>& pids) override {
    gewartet = pids;
    return std::make_unique<TestWarter>();
  }

  std::vector<Prozess> liste;
  bool prozesse_wirft = false;
  bool sperre = false;
  std::optional<std::string> run;
  bool run_wirft = false;
  bool sanft = true;
  bool warten = true;
  std::vector<int> gewartet;

 private:
  Aufruf* a_;
};

TEST(AlteApp, LooksAtProcessesAutostartAndLock) {
  Aufruf a;
  auto sys = std::make_unique<TestSystem>(&a);
  auto* s = sys.get();
  s->liste = {{10, "quorvel-notizen.exe"}, {11, "explorer.exe"}, {12, "Quorvel Notizen.exe"}};
  s->run = "\"C:\\Quorvel Notizen\\Quorvel Notizen.exe\"";
  AlteApp app(std::move(sys), std::optional<std::filesystem::path>("/daten"));
  Stand st = app.pruefen();
  EXPECT_TRUE(st.laeuft);
  EXPECT_EQ(st.pids, (std::vector<int>{10, 12}));
  EXPECT_TRUE(st.autostart);
  EXPECT_FALSE(st.sperre);
  EXPECT_EQ(a.protokoll, (std::vector<std::string>{"sperre instanz.sperre"}));
  // A held lock alone is no running app.
  s->liste.clear();
  s->sperre = true;
  st = app.pruefen();
  EXPECT_FALSE(st.laeuft);
  EXPECT_TRUE(st.sperre);
  // Failures count as nothing found.
  s->prozesse_wirft = true;
  s->run_wirft = true;
  st = app.pruefen();
  EXPECT_FALSE(st.laeuft);
  EXPECT_FALSE(st.autostart);
  EXPECT_EQ(app.beenden(), 0);
  AlteApp ohne_ordner(std::make_unique<TestSystem>(&a), std::optional<std::filesystem::path>());
  EXPECT_FALSE(ohne_ordner.pruefen().sperre);
}

TEST(AlteApp, EndingIsGentleFirstAndOnlyForKnownNames) {
  Aufruf a;
  auto sys = std::make_unique<TestSystem>(&a);
  auto* s = sys.get();
  s->liste = {{2, "quorvel-notizen.exe"}, {3, "quorvel-notizen.exe"}, {4, "quorvel-notizen.exe"},
              {5, "explorer.exe"}, {667, "quorvel-notizen.exe"}};
  AlteApp app(std::move(sys), std::optional<std::filesystem::path>());
  EXPECT_EQ(app.beenden(3.0, 2.0), 3);
  EXPECT_EQ(a.protokoll, (std::vector<std::string>{"bitten 2", "bitten 3", "hart 3 3", "bitten 4", "hart 4 3",
                                                   "bitten 667", "hart 667 3"}));
  a.protokoll.clear();
  EXPECT_EQ(app.beenden(3.0, 0.0), 3);
  EXPECT_EQ(a.protokoll, (std::vector<std::string>{"hart 2 3", "hart 3 3", "hart 4 3", "hart 667 3"}));
  a.protokoll.clear();
  s->sanft = false;
  app.beenden();
  EXPECT_EQ(a.protokoll.front(), "hart 2 3");
}

TEST(AlteApp, AutostartIsRemovedOnlyWhenItIsTheirs) {
  Aufruf a;
  auto sys = std::make_unique<TestSystem>(&a);
  auto* s = sys.get();
  AlteApp app(std::move(sys), std::optional<std::filesystem::path>());
  EXPECT_TRUE(app.autostart_entfernen());
  s->run = "C:\\quorvel-notizen\\anderes.exe";
  EXPECT_TRUE(app.autostart_entfernen());
  EXPECT_TRUE(a.protokoll.empty());
  s->run = "C:\\x\\quorvel-notizen.exe --hintergrund";
  EXPECT_TRUE(app.autostart_entfernen());
  EXPECT_EQ(a.protokoll, (std::vector<std::string>{"loeschen"}));
  s->run_wirft = true;
  EXPECT_FALSE(app.autostart_entfernen());
}

TEST(AlteApp, TheWatchTakesAtMostSixtyThree) {
  Aufruf a;
  auto sys = std::make_unique<TestSystem>(&a);
  auto* s = sys.get();
  AlteApp app(std::move(sys), std::optional<std::filesystem::path>());
  EXPECT_EQ(app.wache({}, [] {}), nullptr);
  std::vector<int> siebzig;
  for (int i = 70; i >= 1; --i) siebzig.push_back(i);
  auto w = app.wache(siebzig, [] {});
  ASSERT_TRUE(w);
  EXPECT_EQ(s->gewartet, std::vector<int>(siebzig.begin(), siebzig.begin() + 63));
  ASSERT_EQ(w->pids().size(), 70u);
  EXPECT_EQ(w->pids().front(), 1);
  EXPECT_EQ(w->pids().back(), 70);
  s->warten = false;
  EXPECT_EQ(app.wache({1}, [] {}), nullptr);
}

TEST(AlteAppWache, AnswersAndCallbacks) {
  const struct {
    std::string antwort;
    std::string ergebnis;
    bool gerufen;
  } faelle[] = {{"ende", "ende", true}, {"fehler", "fehler", true}, {"quatsch", "fehler", true},
                {"geweckt", "geweckt", false}};
  for (const auto& f : faelle) {
    auto warter = std::make_unique<TestWarter>();
    auto* roh = warter.get();
    std::promise<void> gerufen;
    auto fertig = gerufen.get_future();
    Wache w(std::move(warter), {3, 1}, [&] { gerufen.set_value(); });
    EXPECT_EQ(w.ergebnis(), "");
    EXPECT_FALSE(w.fertig());
    roh->antworten(f.antwort);
    if (f.gerufen) fertig.wait();
    w.stoppen(60.0);
    EXPECT_EQ(w.ergebnis(), f.ergebnis) << f.antwort;
    EXPECT_EQ(fertig.wait_for(std::chrono::seconds(0)) == std::future_status::ready, f.gerufen) << f.antwort;
    EXPECT_TRUE(w.fertig());
    EXPECT_FALSE(w.lebt());
  }
}

TEST(AlteAppWache, StoppingWakesAndSilences) {
  // Woken: "geweckt", no call.
  {
    bool gerufen = false;
    Wache w(std::make_unique<TestWarter>(), {1}, [&] { gerufen = true; });
    w.stoppen(60.0);
    EXPECT_EQ(w.ergebnis(), "geweckt");
    EXPECT_FALSE(gerufen);
  }
  // A waiter that says "ende" after the stop: still no call.
  {
    bool gerufen = false;
    Wache w(std::make_unique<TestWarter>("ende"), {1}, [&] { gerufen = true; });
    w.stoppen(60.0);
    EXPECT_EQ(w.ergebnis(), "ende");
    EXPECT_FALSE(gerufen);
    w.stoppen(-1.0);  // after the end: returns at once
  }
  // Stopping from inside the callback does not wait for itself.
  {
    std::promise<void> zurueck;
    auto fertig = zurueck.get_future();
    auto warter = std::make_unique<TestWarter>();
    auto* roh = warter.get();
    Wache* selbst = nullptr;
    Wache w(std::move(warter), {1}, [&] {
      selbst->stoppen(3600.0);
      zurueck.set_value();
    });
    selbst = &w;
    roh->antworten("ende");
    fertig.wait();
    w.stoppen(60.0);
    EXPECT_EQ(w.ergebnis(), "ende");
  }
  // A negative wait returns without waiting; the destructor still joins.
  {
    auto w = std::make_unique<Wache>(std::make_unique<TestWarter>("fehler"), std::vector<int>{1}, [] {});
    w->stoppen(-5.0);
    w.reset();
  }
}

TEST(AlteAppWache, AThrowingCallbackIsSwallowed) {
  auto warter = std::make_unique<TestWarter>();
  auto* roh = warter.get();
  Wache w(std::move(warter), {1}, [] { throw std::runtime_error("x"); });
  roh->antworten("ende");
  w.stoppen(60.0);
  EXPECT_EQ(w.ergebnis(), "ende");
  EXPECT_FALSE(w.lebt());
}

}  // namespace
}  // namespace quorvel::sprachnotizen::alte_app
