// Dictations that meet trouble on the way, each with the real program,
// engine, whisper-server and account service. Whatever the trouble, every
// dictation ends exactly once with one code, its audio is delivered or
// rescued, a password field gets nothing and no key stays down.
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <map>
#include <sstream>

#include "account/account.h"
#include "account/konto_stand.h"
#include "core/diktat_codes.h"
#include "erwartung.h"
#include "records/history/history.h"
#include "welt.h"

namespace quorvel::testing::e2e {
namespace {

class Fehlerbild;
struct Stoerung;
void PrintTo(const Stoerung& s, std::ostream* os);

struct Stoerung {
  const char* name;
  const char* feld = "zeile";
  bool umschalten = false;
  // Settings the program starts with.
  nlohmann::ordered_json einstellungen = nlohmann::ordered_json::object();
  // Done after the sign-in, before the dictation.
  std::function<void(Welt&)> vorher = {};
  // Done while the key is held.
  std::function<void(Welt&)> waehrend = {};
  // The end code and whether the text reached the field; none: either the
  // text arrived or the audio was rescued.
  const char* code = "D-000";
  std::optional<bool> getippt = std::nullopt;
  // The field the target moves the focus to while the text comes in.
  const char* umzug = nullptr;
  // Checked after what every row must hold.
  std::function<void(Fehlerbild&)> danach = {};
};

void PrintTo(const Stoerung& s, std::ostream* os) { *os << s.name; }

const nlohmann::ordered_json TIPPEN = {{"ausgabeweg", "tippen"}, {"inject_method", "type"}, {"stream_inject", "off"}};

class Fehlerbild : public Welt, public ::testing::WithParamInterface<Stoerung> {
 public:
  // The clipboard as the target holds it, every format with its bytes.
  std::map<std::string, std::string> ablage() {
    std::map<std::string, std::string> alle;
    std::istringstream formate(ziel_->ask("formats").value_or(""));
    for (std::string f; std::getline(formate, f);) alle[f] = ziel_->ask("clipboard " + f).value_or("<no answer>");
    return alle;
  }
  static void formatiert_kopieren(Welt& w) {
    auto& f = static_cast<Fehlerbild&>(w);
    ASSERT_EQ(f.ziel_->ask("copy formatiert"), "ok");
    f.ablage_vorher_ = f.ablage();
    ASSERT_EQ(f.ablage_vorher_.count("text/html"), 1u) << ::testing::PrintToString(f.ablage_vorher_);
    ASSERT_EQ(f.ablage_vorher_.count("application/x-ziel-eigen"), 1u);
  }
  static void ablage_unveraendert(Fehlerbild& f) { EXPECT_EQ(f.ablage(), f.ablage_vorher_); }

  static void dienst_anhalten(Welt& w) { static_cast<Fehlerbild&>(w).dienst_->anhalten(); }
  // The proof on disk is taken away, or its signature changed in one place,
  // as a copied or tampered account file has it.
  static void beweis_weg(Welt&) { beweis_aendern([](std::string& b) { b.clear(); }); }
  static void beweis_verfaelscht(Welt&) {
    beweis_aendern([](std::string& b) {
      // In the group before the last one of the base64 text: a character of
      // the last group may carry only padding bits that decoding drops.
      ASSERT_GT(b.size(), 8u);
      char& zeichen = b[b.size() - 6];
      zeichen = zeichen == 'A' ? 'B' : 'A';
    });
  }
  std::map<std::string, std::string> ablage_vorher_;

  static void beweis_aendern(const std::function<void(std::string&)>& aendern) {
    account::AccountState stand = account::load_state();
    ASSERT_FALSE(stand.legal_proof.empty());
    aendern(stand.legal_proof);
    account::save_state(stand);
  }
  // With the focus moved mid-text to another field or window, the text may
  // end up in the two fields, or stop and say so; the whole of it is in the
  // account's history either way.
  void nichts_verloren(const Stoerung& s, const std::string& code) {
    const auto antworten = rohantworten();
    ASSERT_FALSE(antworten.empty()) << "the engine never answered";
    const std::string soll =
        erwartet(nlohmann::json::parse(antworten.back()), aufgenommen(clip_, clip_sekunden_ + NACHLAUF_S));
    const std::string angekommen = ziel_->text(s.feld) + ziel_->text(s.umzug);
    EXPECT_TRUE(soll.starts_with(angekommen)) << angekommen << "\nexpected: " << soll;
    // In another window nothing can be confirmed once it is in front, even
    // where the rest of the text ended up there: never a success then.
    if (ziel_->ask(std::string("window ") + s.feld) == ziel_->ask(std::string("window ") + s.umzug)) {
      EXPECT_EQ(angekommen == soll, code == diktat_codes::OK) << code << ": " << angekommen << "\nexpected: " << soll;
    } else {
      EXPECT_NE(code, diktat_codes::OK) << angekommen;
    }
    programm_beenden();
    history::History verlauf;
    verlauf.set_account(account::account_key(std::string(s.name) + "@example.org"));
    const auto gespeichert = verlauf.items();
    ASSERT_EQ(gespeichert.size(), 1u);
    EXPECT_EQ(gespeichert.front().value("text", ""), soll);
  }

  // The target moves the focus itself while the text comes in.
  static void fokus_ins_feld(Welt& w) {
    ASSERT_EQ(static_cast<Fehlerbild&>(w).ziel_->ask("wechsel zeile mehrzeilig 4"), "ok");
  }
  // Another window comes to the front while the text comes in.
  static void fokus_ins_fenster(Welt& w) {
    ASSERT_EQ(static_cast<Fehlerbild&>(w).ziel_->ask("wechsel zeile zweites 4"), "ok");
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
  einstellen(s.einstellungen);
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
  if (s.umzug) {
    ASSERT_NO_FATAL_FAILURE(nichts_verloren(s, code));
  } else {
    EXPECT_EQ(getippt, code == diktat_codes::OK) << code;
  }
  // The audio of what did not reach the field is in the rescue store where
  // the code says it is kept; nothing remains of a delivered one. Delivered
  // is what the program confirmed: after a window change the old field may
  // hold keystrokes nobody could confirm. The recording's backup goes only
  // after the journal has the end, so an empty store is waited for.
  const bool zugestellt = code == diktat_codes::OK;
  if (zugestellt || diktat_codes::ton_sichern(code)) {
    EXPECT_TRUE(wait_until([&] { return rettungen().empty() == zugestellt; }, FRIST)) << code;
  }
  EXPECT_EQ(ziel_->text("passwort"), "");
  EXPECT_TRUE(tisch_->keine_taste_unten());
  if (s.danach) s.danach(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Diktat, Fehlerbild,
    ::testing::Values(Stoerung{.name = "passwortfeld", .feld = "passwort", .code = "D-301", .getippt = false},
                      Stoerung{.name = "umschalten", .umschalten = true},
                      Stoerung{.name = "ohne_dienst", .vorher = Fehlerbild::dienst_anhalten},
                      Stoerung{.name = "server_tot", .waehrend = Fehlerbild::server_toeten},
                      Stoerung{.name = "ohne_beweis", .vorher = Fehlerbild::beweis_weg, .code = "D-902", .getippt = false},
                      Stoerung{.name = "beweis_verfaelscht", .vorher = Fehlerbild::beweis_verfaelscht, .code = "D-902",
                               .getippt = false},
                      Stoerung{.name = "formatiert", .vorher = Fehlerbild::formatiert_kopieren, .danach = Fehlerbild::ablage_unveraendert},
                      Stoerung{.name = "fokus_feld", .einstellungen = TIPPEN, .vorher = Fehlerbild::fokus_ins_feld,
                               .umzug = "mehrzeilig"},
                      Stoerung{.name = "fokus_fenster", .einstellungen = TIPPEN, .vorher = Fehlerbild::fokus_ins_fenster,
                               .umzug = "zweites"}),
    [](const ::testing::TestParamInfo<Stoerung>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::testing::e2e
