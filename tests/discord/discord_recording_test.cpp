#include "discord/discord_recording.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "discord/push_mute.h"

namespace quorvel::discord_recording {
namespace {

std::string grund(const Eingabelage& lage, bool erneuern = false) {
  try {
    before_input(lage, erneuern);
  } catch (const discord_pushmute::PushMuteError& e) {
    return e.what();
  }
  return "";
}

Eingabelage bereit() {
  Eingabelage l;
  l.automute = true;
  l.ptt_key = "ctrl+alt+d";
  l.nachweis = [] { return true; };
  return l;
}

// The first reason that applies wins, in the fixed order.
TEST(DiscordVorEingabe, ReasonsInTheirOrder) {
  const struct {
    const char* name;
    std::function<void(Eingabelage&)> aendern;
    const char* grund;
  } faelle[] = {
      {"ready", [](Eingabelage&) {}, ""},
      {"switched off, even with a proof", [](Eingabelage& l) { l.automute = false; }, "discord.setup.error.cancelled"},
      {"quitting", [](Eingabelage& l) { l.shutdown = true; l.setup_busy = true; }, "discord.setup.error.cancelled"},
      {"withdrawn", [](Eingabelage& l) { l.cancelled = true; }, "discord.setup.error.cancelled"},
      {"set-up busy", [](Eingabelage& l) { l.setup_busy = true; l.ptt_key = "f24"; }, "discord.setup.error.busy"},
      {"F24 before the proof", [](Eingabelage& l) { l.toggle_key = "ctrl+F24"; l.nachweis = {}; }, "discord.setup.error.conflict"},
      {"no proof", [](Eingabelage& l) { l.nachweis = [] { return false; }; }, "discord.setup.error.unverified"},
      {"no proof check", [](Eingabelage& l) { l.nachweis = {}; }, "discord.setup.error.unverified"},
  };
  for (const auto& f : faelle) {
    Eingabelage l = bereit();
    f.aendern(l);
    EXPECT_EQ(grund(l), f.grund) << f.name;
  }
}

TEST(DiscordVorEingabe, F24StandsOnItsOwnOnly) {
  const struct {
    const char* kuerzel;
    bool f24;
  } faelle[] = {{"f24", true},        {"Ctrl+F24", true},  {"f24+shift", true}, {"F24 ", true},
                {"f240", false},      {"af24", false},     {"f2", false},       {"", false},
                {"ctrl+f24x", false}, {"ä+f24", true},     {"1f24", false},     {"f24_b", true}};
  for (const auto& f : faelle) EXPECT_EQ(has_f24_conflict(f.kuerzel, ""), f.f24) << f.kuerzel;
}

TEST(DiscordVorEingabe, OnlyTheWorkerMigratesAndRenews) {
  int migriert = 0;
  int erneuert = 0;
  Eingabelage l = bereit();
  l.migrieren = [&] { ++migriert; };
  EXPECT_EQ(grund(l), "");
  EXPECT_EQ(migriert, 0);
  EXPECT_EQ(grund(l, true), "");
  EXPECT_EQ(migriert, 1);

  l.nachweis = [] { return false; };
  l.erneuern = [&] { return ++erneuert > 0; };
  EXPECT_EQ(grund(l), "discord.setup.error.unverified");
  EXPECT_EQ(erneuert, 0);
  EXPECT_EQ(grund(l, true), "");
  EXPECT_EQ(erneuert, 1);
}

TEST(DiscordHinweis, NoteKeys) {
  const struct {
    const char* grund;
    const char* key;
  } faelle[] = {{"", ""},
                {"discord.setup.error.cancelled", ""},
                {"discord.setup.error.unverified", "discord.hinweis.einrichten"},
                {"discord.setup.error.permissions", "discord.hinweis.rechte"},
                {"discord.setup.error.conflict", "discord.hinweis.f24"},
                {"bleibt_stumm", "discord.hinweis.bleibt_stumm"},
                {"discord.setup.error.busy", "discord.hinweis.nicht_stumm"},
                {"discord.setup.awaiting_approval", "discord.hinweis.nicht_stumm"},
                {"irgendein Fehler", "discord.hinweis.nicht_stumm"}};
  for (const auto& f : faelle) EXPECT_EQ(hint_key(f.grund), f.key) << f.grund;
}

TEST(DiscordHinweis, NoteTextsAreTranslatedKeysAndNoneWhereNoNoteIsDue) {
  std::vector<std::string> gefragt;
  const auto t = [&gefragt](const std::string& key) {
    gefragt.push_back(key);
    return "<" + key + ">";
  };
  EXPECT_EQ(hint_text("discord.setup.error.conflict", t), "<discord.hinweis.f24>");
  EXPECT_EQ(hint_text("Fehler 1a2b", t), "<discord.hinweis.nicht_stumm>");
  EXPECT_EQ(hint_text("", t), "");
  EXPECT_EQ(hint_text("discord.setup.error.cancelled", t), "");
  EXPECT_EQ(gefragt.size(), 2U) << "no translation asked where no note is due";
}

TEST(DiscordHinweis, ReportingNeverFails) {
  std::vector<std::string> gemeldet;
  melden([&](const std::string& g) { gemeldet.push_back(g); }, "noch_stumm");
  EXPECT_EQ(gemeldet, std::vector<std::string>{"noch_stumm"});
  melden([](const std::string&) { throw std::runtime_error("Hinweis kaputt"); }, "bleibt_stumm");
  melden({}, "bleibt_stumm");  // no report point: nothing
}

TEST(DiscordErneuerung, AQuickRenewalCountsAndClearsThePause) {
  double uhr = 1000.0;
  std::atomic<int> versuche{0};
  // Waits as long as it takes: the answer is the event, not the clock.
  Erneuerung e([&] { return ++versuche > 0; }, [&] { return uhr; }, 3600.0);
  EXPECT_TRUE(e.renew_briefly());
  EXPECT_TRUE(e.renew_briefly());  // a success leaves no pause
  EXPECT_EQ(versuche, 2);
}

// A renewal slower than the wait: the caller goes on without it, no new
// attempt for five minutes, and the late result is dropped safely.
TEST(DiscordErneuerung, ASlowRenewalPausesFurtherAttempts) {
  double uhr = 1000.0;
  std::mutex m;
  std::condition_variable cv;
  bool los = false;
  std::atomic<int> versuche{0};
  {
    Erneuerung e(
        [&] {
          std::unique_lock lock(m);
          ++versuche;
          cv.notify_all();
          cv.wait(lock, [&] { return los; });
          return true;
        },
        [&] { return uhr; }, 0.0);
    EXPECT_FALSE(e.renew_briefly());
    uhr += RENEW_PAUSE_S - 1;
    EXPECT_FALSE(e.renew_briefly());
    {
      // The first attempt runs on its own thread: counted once it began.
      std::unique_lock lock(m);
      cv.wait_for(lock, std::chrono::seconds(60), [&] { return versuche.load() > 0; });
    }
    EXPECT_EQ(versuche, 1);
    {
      const std::lock_guard lock(m);
      los = true;
    }
    cv.notify_all();
    uhr += 1;
    e.renew_briefly();
  }
  // The pause over, a second attempt ran; the destructor joined it.
  EXPECT_EQ(versuche, 2);
}

}  // namespace
}  // namespace quorvel::discord_recording
