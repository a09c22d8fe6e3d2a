// The program killed while it recognises a dictation: the next start gets
// the open dictation back, ends it once and keeps its audio in the rescue
// store, and no key stays down; from the rescue card the recording is
// recognised into the history, and the rescue store is empty again.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <signal.h>

#include <thread>

#include "account/account.h"
#include "account/konto_stand.h"
#include "erwartung.h"
#include "platform/x11/x11_windows.h"
#include "records/history/history.h"
#include "welt.h"

namespace quorvel::testing::e2e {
namespace {

using AbsturzNeustart = Welt;

TEST_F(AbsturzNeustart, AProgramKilledWhileItRecognisesGetsTheDictationBackAtTheNextStart) {
  ASSERT_TRUE(programm_starten()) << programm_->ausgabe();
  ASSERT_NO_FATAL_FAILURE(anmelden_und_annehmen("neustart@example.org"));
  ASSERT_TRUE(ziel_->focus("zeile", [&] { return fenster_->get_foreground_window().value; }));
  ASSERT_TRUE(tisch_->fokus_abwarten(ziel_->pid(), Rolle::Zeile, 0)) << tisch_->zeigen(ziel_->pid());

  // The server is held, so the recognition is still running when the
  // program dies: the audio is saved, nothing is typed yet.
  ASSERT_TRUE(wait_until([&] { return server_pid() > 0; }, FRIST)) << "no whisper-server child";
  const int server = server_pid();
  const std::size_t vorher = pillenzustaende().size();
  tisch_->taste(XK_Super_L, true);
  tisch_->taste(XK_Alt_L, true);
  ASSERT_TRUE(wait_until([&] { return pillenzustaende().size() > vorher && pillenzustaende().back() == "listening"; }, FRIST));
  ::kill(server, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::duration<double>(clip_sekunden_ + NACHLAUF_S));
  tisch_->taste(XK_Alt_L, false);
  tisch_->taste(XK_Super_L, false);
  ASSERT_TRUE(wait_until(
      [&] {
        const auto d = diktate();
        return d.size() == 1 && std::count(d[0].zustaende.begin(), d[0].zustaende.end(), "gesichert") > 0;
      },
      FRIST))
      << "the recording was never saved";
  ::kill(programm_pid(), SIGKILL);
  ASSERT_TRUE(programm_->warten(FRIST).has_value());
  ::kill(server, SIGCONT);
  ::kill(server, SIGKILL);
  const auto offen = diktate().front();
  ASSERT_TRUE(offen.enden.empty()) << "the dictation ended before the kill";
  std::string stationen;
  for (const auto& z : offen.zustaende) {
    if (!z.empty()) stationen += (stationen.empty() ? "" : ",") + z;
  }

  // What counts at the next start is the journal, not the window.
  ASSERT_TRUE(programm_starten(false)) << programm_->ausgabe();
  ASSERT_TRUE(wait_until(
      [&] {
        const auto d = diktate();
        return d.size() == 1 && !d[0].enden.empty();
      },
      FRIST))
      << "the next start never ended the open dictation\n" << lesen(daten() / "quorvel.log");
  const auto d = diktate();
  EXPECT_EQ(d.front().enden.size(), 1u);
  ASSERT_EQ(d.front().codes.size(), 1u);
  EXPECT_NE(d.front().codes.front(), "D-000");
  EXPECT_FALSE(rettungen().empty()) << "the audio is not in the rescue store";
  // The start report names the unclean end, with the dead run's journal
  // read before the new run emptied it: the dictation was still open.
  ASSERT_TRUE(wait_until([&] { return !zeilen(daten() / "absturz.log").empty(); }, FRIST))
      << "no crash record\n" << lesen(daten() / "quorvel.log");
  const auto protokoll = zeilen(daten() / "absturz.log");
  ASSERT_EQ(protokoll.size(), 1u);
  const auto bericht = nlohmann::json::parse(protokoll.front().substr(protokoll.front().find('\t') + 1), nullptr, false);
  ASSERT_TRUE(bericht.is_object()) << protokoll.front();
  EXPECT_EQ(bericht.value("code", ""), "A-100");
  EXPECT_FALSE(bericht.contains("kein_absturz"));
  EXPECT_EQ(bericht.value("diktat_offen", false), true);
  EXPECT_EQ(bericht.value("stationen", ""), stationen);
  EXPECT_EQ(ziel_->text("zeile"), "");
  // The X server takes the releases in its own time.
  EXPECT_TRUE(wait_until([&] { return tisch_->keine_taste_unten(); }, FRIST)) << "held: " << tisch_->unten();

  // It may have been typed in part before the crash, so the card offers it
  // into the history only, never to be typed again.
  const int pid = programm_pid();
  ASSERT_TRUE(wait_until(
      [&] {
        return tisch_->finden(pid, Rolle::Knopf, "Weiter") || tisch_->finden(pid, Rolle::Knopf, "In den Verlauf");
      },
      FRIST))
      << tisch_->zeigen(pid);
  ASSERT_NO_FATAL_FAILURE(einrichtung_fortsetzen());
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "In den Verlauf")) << tisch_->zeigen(pid);
  EXPECT_FALSE(tisch_->finden(pid, Rolle::Knopf, "Erneut diktieren"));
  ASSERT_TRUE(wait_until([&] { return rettungen().empty(); }, FRIST))
      << "the recording stays in the rescue store: " << ::testing::PrintToString(rettungen()) << "\n"
      << lesen(daten() / "quorvel.log");
  EXPECT_TRUE(wait_until([&] { return !tisch_->finden(pid, Rolle::Knopf, "In den Verlauf"); }, FRIST)) << "the card stays";
  const auto antworten = rohantworten();
  ASSERT_FALSE(antworten.empty()) << "the engine never answered";
  programm_beenden();
  history::History verlauf;
  verlauf.set_account(account::account_key("neustart@example.org"));
  const auto gespeichert = verlauf.items();
  ASSERT_EQ(gespeichert.size(), 1u);
  EXPECT_EQ(gespeichert.front().value("text", ""),
            erwartet(nlohmann::json::parse(antworten.back()), aufgenommen(clip_, clip_sekunden_ + NACHLAUF_S)));
  EXPECT_EQ(ziel_->text("zeile"), "");
}

}  // namespace
}  // namespace quorvel::testing::e2e
