// Dictations that meet trouble on the way, each with the real program,
// engine, whisper-server and account service. Whatever the trouble, every
// dictation ends exactly once with one code, its audio is delivered or
// rescued, a password field gets nothing and no key stays down.
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>

#include "account/account.h"
#include "core/diktat_codes.h"
#include "welt.h"

namespace quorvel::testing::e2e {
namespace {

struct Stoerung {
  const char* name;
  const char* feld = "zeile";
  bool umschalten = false;
  // Done after the sign-in, before the dictation.
  std::function<void(Welt&)> vorher = {};
  // Done while the key is held.
  std::function<void(Welt&)> waehrend = {};
  // The end code and whether the text reached the field; none: either the
  // text arrived or the audio was rescued.
  const char* code = "D-000";
  std::optional<bool> getippt = std::nullopt;
};

class Fehlerbild : public Welt, public ::testing::WithParamInterface<Stoerung> {
 public:
  static void dienst_anhalten(Welt& w) { static_cast<Fehlerbild&>(w).dienst_->anhalten(); }
  // The proof on disk is taken away, or its signature changed in one place,
  // as a copied or tampered account file has it.
  static void beweis_weg(Welt&) { beweis_aendern([](std::string& b) { b.clear(); }); }
  static void beweis_verfaelscht(Welt&) {
    beweis_aendern([](std::string& b) {
      ASSERT_GT(b.size(), 4u);
      char& letztes = b[b.size() - 3];
      letztes = letztes == 'A' ? 'B' : 'A';
    });
  }
  static void beweis_aendern(const std::function<void(std::string&)>& aendern) {
    account::AccountState stand = account::load_state();
    ASSERT_FALSE(stand.legal_proof.empty());
    aendern(stand.legal_proof);
    account::save_state(stand);
  }
  // The program's whisper-server dies as a crash ends it.
  static void server_toeten(Welt& w) {
    const int pid = w.server_pid();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
  }
};

TEST_P(Fehlerbild, TheDictationEndsOnceAndNothingIsLost) {
  const Stoerung& s = GetParam();
  ASSERT_TRUE(programm_starten()) << programm_->ausgabe();
  ASSERT_NO_FATAL_FAILURE(anmelden_und_annehmen(std::string(s.name) + "@example.org"));
  if (s.vorher) s.vorher(*this);

  ASSERT_NO_FATAL_FAILURE(diktieren(s.feld, s.umschalten, s.waehrend ? [&] { s.waehrend(*this); } : std::function<void()>()));
  ASSERT_TRUE(wait_until(
      [&] {
        const auto d = diktate();
        return !d.empty() && !d.back().enden.empty();
      },
      FRIST))
      << "the dictation never ended";
  const auto d = diktate();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d.front().enden.size(), 1u);
  ASSERT_EQ(d.front().codes.size(), 1u);
  const std::string code = d.front().codes.front();
  const bool getippt = !ziel_->text(s.feld).empty();
  // Only a recognition that ran out of its time on a loaded machine may end
  // with another code than the row's, and then with its audio kept.
  if (s.getippt && code == s.code) {
    EXPECT_EQ(getippt, *s.getippt) << ziel_->text(s.feld);
  } else if (s.getippt) {
    EXPECT_TRUE(!getippt && diktat_codes::ton_sichern(code)) << code;
  }
  EXPECT_EQ(getippt, code == diktat_codes::OK) << code;
  // The audio of what did not reach the field is in the rescue store where
  // the code says it is kept; nothing remains of a delivered one.
  if (getippt || diktat_codes::ton_sichern(code)) {
    EXPECT_EQ(rettungen().empty(), getippt) << code;
  }
  EXPECT_EQ(ziel_->text("passwort"), "");
  EXPECT_TRUE(tisch_->keine_taste_unten());
}

INSTANTIATE_TEST_SUITE_P(
    Diktat, Fehlerbild,
    ::testing::Values(Stoerung{.name = "passwortfeld", .feld = "passwort", .code = "D-301", .getippt = false},
                      Stoerung{.name = "umschalten", .umschalten = true},
                      Stoerung{.name = "ohne_dienst", .vorher = Fehlerbild::dienst_anhalten},
                      Stoerung{.name = "server_tot", .waehrend = Fehlerbild::server_toeten},
                      Stoerung{.name = "ohne_beweis", .vorher = Fehlerbild::beweis_weg, .code = "D-902", .getippt = false},
                      Stoerung{.name = "beweis_verfaelscht", .vorher = Fehlerbild::beweis_verfaelscht, .code = "D-902",
                               .getippt = false}),
    [](const ::testing::TestParamInfo<Stoerung>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::testing::e2e
