#include <gtest/gtest.h>

#include "account/account.h"
#include "account/konstanten.h"
#include "account/token_pruefung.h"
#include "core/file_ops.h"
#include "sitzung_fixture.h"

namespace quorvel::testing {
namespace {

using SignaturBremseTest = SitzungTest;

TEST_F(SignaturBremseTest, WindowsRunFromTheFailedAnswer) {
  wand = 1.7e9;
  EXPECT_FALSE(account::_sig_bremse_aktiv());
  EXPECT_FALSE(account::_sig_verdacht_frisch());
  account::_antwort_ohne_signatur();
  EXPECT_EQ(account::_sig_defekt_seit.load(), 1.7e9);
  const struct {
    double nach_s;
    bool bremse, verdacht;
  } faelle[] = {{0.0, false, false}, {1.0, true, true}, {59.0, true, true}, {60.0, false, true},
                {899.0, false, true}, {900.0, false, false}, {-5.0, false, false}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.nach_s);
    wand = 1.7e9 + f.nach_s;
    EXPECT_EQ(account::_sig_bremse_aktiv(), f.bremse);
    EXPECT_EQ(account::_sig_verdacht_frisch(), f.verdacht);
  }
}

TEST_F(SignaturBremseTest, FailedAnswerKeepsTheStoredSessionUntouched) {
  const account::AccountState st = angemeldet("anna");
  account::save_state(st);
  std::string vorher;
  ASSERT_FALSE(file_ops::read(datei(), vorher));
  const account::AccountState r = account::_antwort_ohne_signatur();
  EXPECT_EQ(r.refresh_token, st.refresh_token);
  EXPECT_EQ(r.access_token, st.access_token);
  std::string nachher;
  ASSERT_FALSE(file_ops::read(datei(), nachher));
  EXPECT_EQ(nachher, vorher);
}

TEST_F(SignaturBremseTest, FailedAnswerWithoutSessionIsAnError) {
  const account::AccountState r = account::_antwort_ohne_signatur();
  EXPECT_EQ(r.status, "error");
  EXPECT_EQ(r.message, "Ungültiges Token (Signatur).");
  EXPECT_TRUE(r.refresh_token.empty());
  EXPECT_FALSE(std::filesystem::exists(datei()));
}

TEST_F(KontoTest, TokenPartsDecodeStrictly) {
  const std::string gut = server.token({{"exp", jetzt_s() + 3600}});
  ASSERT_FALSE(account::verify_access(gut).is_null());
  const auto punkt = gut.find('.');
  const std::string faelle[] = {
      gut.substr(0, punkt) + " ." + gut.substr(punkt + 1),
      gut.substr(0, 4) + "\n" + gut.substr(4),
      gut.substr(0, punkt) + "." + gut.substr(punkt + 1, 8) + "!" + gut.substr(punkt + 9),
      gut.substr(0, punkt) + "." + gut.substr(punkt + 1) + "====",
  };
  for (const auto& token : faelle) {
    SCOPED_TRACE(token);
    EXPECT_TRUE(account::_verify_access_sig(token).is_null());
  }
}

}  // namespace
}  // namespace quorvel::testing
