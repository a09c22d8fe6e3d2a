#include "ui/widgets/absturzdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "core/fehlercodes.h"
#include "platform/shell_open.h"
#include "ui/widgets/i18n.h"
#include "widgets_app.h"

namespace quorvel::ui::absturzdialog {
namespace {

using J = nlohmann::ordered_json;

class FakeVersand : public DiagnoseVersandQuelle {
 public:
  std::vector<std::string> notizen;
  bool antwort = true;
  std::string status_, fehler_;
  int pause_ = 0;

  bool senden(const std::string& notiz) override {
    notizen.push_back(notiz);
    return antwort;
  }
  std::string status() const override { return status_; }
  int pause() const override { return pause_; }
  std::string fehler() const override { return fehler_; }
  void setze(std::string status, int pause, std::string fehler) {
    status_ = std::move(status);
    pause_ = pause;
    fehler_ = std::move(fehler);
    Q_EMIT changed();
  }
};

class Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::widgets_app();
    i18n::init("en");
    platform::sim_shell_leeren();
  }
  static QString satz(Absturzdialog& d) { return d.findChild<QLabel*>(QStringLiteral("absturzSatz"))->text(); }
};

TEST_F(Dialog, AccessViolationInAGraphicsDriverIsShownOpenedAndSentAsA108) {
  FakeVersand versand;
  J e{{"code", "A-101"}, {"modul", "C:\\Windows\\System32\\NVWGF2UMX.DLL"}, {"offset", "0x10"}};
  Absturzdialog d(e, &versand);
  EXPECT_EQ(d.code(), "A-108");
  EXPECT_EQ(d.ergebnis["code"], "A-101");
  EXPECT_TRUE(satz(d).endsWith("[A-108]"));
  EXPECT_NE(satz(d).toStdString().find(fehlercodes::was_tun("A-108")), std::string::npos);
  EXPECT_NE(satz(d).toStdString().find("NVWGF2UMX.DLL"), std::string::npos);
  d.findChild<QPushButton*>(QStringLiteral("absturzHilfe"))->click();
  EXPECT_EQ(platform::sim_shell_geoeffnet(), std::vector<std::string>{fehlercodes::hilfe_url("A-108")});
  EXPECT_TRUE(versand.notizen.empty());
  d.findChild<QPushButton*>(QStringLiteral("absturzSenden"))->click();
  EXPECT_EQ(versand.notizen,
            std::vector<std::string>{"[A-108] C:\\Windows\\System32\\NVWGF2UMX.DLL offset=0x10"});
  Absturzdialog anders(J{{"code", "A-101"}, {"modul", "Qt6Core.dll"}});
  EXPECT_EQ(anders.code(), "A-101");
}

TEST_F(Dialog, ReportLineAndSentenceWithoutModule) {
  Absturzdialog d(J{{"code", "A-101"}, {"modul", "Qt6Core.dll"}, {"offset", "0x4f2"}, {"modul_version", ""},
                    {"version", "1.0.50"}});
  EXPECT_EQ(d.bericht(), "[A-101] Qt6Core.dll offset=0x4f2 version=1.0.50");
  Absturzdialog ohne(J{{"code", "A-105"}, {"ausnahme", "0xc0000005"}});
  EXPECT_EQ(ohne.bericht(), "[A-105] " + fehlercodes::kurz("A-105") + " ausnahme=0xc0000005");
  EXPECT_EQ(satz(ohne).toStdString(),
            fehlercodes::mit_code(i18n::t("absturz.dialog.text_ohne_modul", {{"was_tun", "Please send the report."}}),
                                  "A-105"));
}

// The sentence is the interface's language whole, the advice included: the
// code table's German advice shows only where the catalogue has none.
TEST_F(Dialog, TheAdviceIsInTheInterfacesLanguage) {
  struct Fall {
    const char* sprache;
    const char* code;
    const char* rat;
  };
  for (const Fall& f : {Fall{"ar", "A-100", "إذا تكرر ذلك، فأرسل التقرير."}, {"en", "A-111", "Nothing to do."},
                        {"de", "A-101", "Bitte den Bericht senden."}}) {
    SCOPED_TRACE(f.sprache);
    i18n::init(f.sprache);
    EXPECT_EQ(was_tun(f.code), f.rat);
    Absturzdialog d(J{{"code", f.code}});
    EXPECT_TRUE(satz(d).contains(QString::fromUtf8(f.rat))) << satz(d).toStdString();
  }
  i18n::init("ar");
  EXPECT_EQ(was_tun("A-108"), fehlercodes::was_tun("A-108")) << "no sentence of its own: the table's";
  i18n::init("en");
}

TEST_F(Dialog, NotesAndRowWithoutBackend) {
  Absturzdialog d(J{{"code", "A-109"}, {"nach_neustart", true}, {"neustart_ausgesetzt", 1}});
  std::vector<QString> kleine;
  for (QLabel* l : d.findChildren<QLabel*>()) {
    if (l->property("rolle") == "klein" && !l->text().isEmpty()) kleine.push_back(l->text());
  }
  ASSERT_EQ(kleine.size(), 2U);
  EXPECT_TRUE(kleine[1].endsWith("[A-109]"));
  EXPECT_EQ(d.findChild<QPushButton*>(QStringLiteral("absturzSenden")), nullptr);
  EXPECT_TRUE(d.findChild<QPushButton*>(QStringLiteral("absturzSchliessen"))->isDefault());
  d.show();
  EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("diagnoseSendestatus"))->isVisible());
  EXPECT_FALSE(d.isModal());
  EXPECT_FALSE(d._senden());
}

// The dialog shows what the shared sending reports, nothing of its own.
TEST_F(Dialog, SendingStatesFollowTheBackend) {
  FakeVersand versand;
  Absturzdialog d(J{{"code", "A-105"}}, &versand);
  d.show();
  auto* knopf = d.findChild<QPushButton*>(QStringLiteral("absturzSenden"));
  auto* zeile = d.findChild<QLabel*>(QStringLiteral("diagnoseSendestatus"));
  struct Stand {
    const char* status;
    int pause;
    const char* fehler;
    bool knopf_an;
    std::string knopftext, zeilentext;
  };
  const std::string senden = i18n::t("absturz.dialog.senden"), gesendet = i18n::t("einstellungen.diagnose.gesendet");
  const Stand staende[] = {
      {"sendet", 0, "", false, i18n::t("einstellungen.diagnose.sendet"), ""},
      {"gesendet", 30, "", false, senden, gesendet + " (30 s)"},
      {"gesendet", 29, "", false, senden, gesendet + " (29 s)"},
      {"", 0, "", true, senden, ""},
      {"fehler", 0, "konto.err.offline", true, senden, i18n::t("konto.err.offline")},
  };
  for (const Stand& s : staende) {
    versand.setze(s.status, s.pause, s.fehler);
    EXPECT_EQ(knopf->isEnabled(), s.knopf_an) << s.status << s.pause;
    EXPECT_EQ(knopf->text().toStdString(), s.knopftext) << s.status << s.pause;
    EXPECT_EQ(zeile->text().toStdString(), s.zeilentext) << s.status << s.pause;
    EXPECT_EQ(zeile->isVisible(), !s.zeilentext.empty()) << s.status << s.pause;
    EXPECT_EQ(zeile->property("rolle").toString(), "klein");
  }
  versand.antwort = false;
  EXPECT_FALSE(d._senden());
}

TEST_F(Dialog, ShowOpensNothingForAnEmptyRecordOrARefusal) {
  EXPECT_EQ(zeige(J::object(), nullptr, nullptr, true), nullptr);
  EXPECT_EQ(zeige(J{{"code", "A-105"}}, nullptr, nullptr, false), nullptr);
  setze_erlaubnis({});
  EXPECT_EQ(zeige(J{{"code", "A-105"}}), nullptr);
  setze_erlaubnis([]() -> bool { throw std::runtime_error("x"); });
  EXPECT_EQ(zeige(J{{"code", "A-105"}}), nullptr);
  setze_erlaubnis([] { return true; });
  Absturzdialog* d = zeige(J{{"code", "A-105"}});
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  d->close();
  setze_erlaubnis({});
}

}  // namespace
}  // namespace quorvel::ui::absturzdialog
