// The recording window's bridge once as a new user meets it: no account,
// the real session core recording the desktop's sound of a sound server of
// the test's own, the real save, list, player, recognition run (over a
// stand-in engine behind the dictation's door), text export and removal.
#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "data_folders.h"
#include "gui_app.h"
#include "scoped_env.h"
#include "sessions/qt/sitzung.h"
#include "sessions/sitzung_kind/start.h"
#include "sessions/steuerung/regeln.h"
#include "test_files.h"
#include "ton_server.h"

namespace quorvel::ui_qml::sitzung_steuerung {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

constexpr int WARTEN_MS = 60000;

class SitzungEcht : public testing::DataFolderTest {};

TEST_F(SitzungEcht, ANewUserRecordsSavesListsPlaysRecognisesExportsAndRemovesARecording) {
  std::string warum;
  auto server = testing::TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  testing::gui_app();
  // The recording runs in this process: a test has no program to start as
  // the recording child.
  const testing::ScopedEnv im_prozess(sitzung_kind::IM_PROZESS_ENV, std::string("1"));
  fs::create_directories(work());

  std::mutex cfg_m;
  std::map<std::string, J> cfg{{K_QUELLE, "pc"}, {K_ORT, (work() / "ablage").string()}};
  Hinterland h;
  h.cfg = [&](const std::string& k, const J& v) {
    std::lock_guard g(cfg_m);
    auto it = cfg.find(k);
    return it == cfg.end() ? v : it->second;
  };
  h.cfg_set = [&](const std::string& k, const J& v) {
    std::lock_guard g(cfg_m);
    cfg[k] = v;
  };
  h.tr = [](const std::string& k) { return k; };
  Optionen o;
  o.basis = work() / "sitzungen";
  o.export_ordner = [this] { return work() / "export"; };
  std::vector<fs::path> im_papierkorb;
  o.papierkorb = [&](const fs::path& datei) {
    im_papierkorb.push_back(datei);
    std::error_code ec;
    fs::remove(datei, ec);
    return !ec;
  };
  o.geraete_quelle = [] { return std::vector<audio::Eingabegeraet>{}; };
  o.bildschirme_quelle = [] { return std::pair<std::string, std::vector<BildEintrag>>{"kein Bildschirm", {}}; };
  Sitzung s(h, nullptr, o);
  auto zustand = [&] { return s.property("zustand").toString().toStdString(); };

  // Record what the desktop plays, with a pause in between.
  auto ton = server->ton("musik", 440.0, 30.0);
  s.starten();
  ASSERT_TRUE(QTest::qWaitFor([&] { return zustand() == "laeuft" || zustand() == "bereit"; }, WARTEN_MS));
  ASSERT_EQ(zustand(), "laeuft") << s.property("fehlerText").toString().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.property("sekunden").toInt() >= 2; }, WARTEN_MS));
  EXPECT_TRUE(QTest::qWaitFor([&] { return s.property("pegelPc").toDouble() > 0.0; }, WARTEN_MS))
      << "the desktop's sound shows on its meter";
  s.pausieren();
  ASSERT_TRUE(QTest::qWaitFor([&] { return zustand() == "pause"; }, WARTEN_MS));
  s.weiter();
  ASSERT_TRUE(QTest::qWaitFor([&] { return zustand() == "laeuft"; }, WARTEN_MS));
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.property("sekunden").toInt() >= 3; }, WARTEN_MS));
  s.stoppen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return zustand() == "fertig" || zustand() == "bereit"; }, WARTEN_MS));
  ASSERT_EQ(zustand(), "fertig") << s.property("fehlerText").toString().toStdString();
  const fs::path datei = s.property("datei").toString().toStdString();
  ASSERT_TRUE(fs::is_regular_file(datei)) << datei;
  EXPECT_EQ(datei.parent_path(), work() / "ablage");
  EXPECT_GT(fs::file_size(datei), 44u);

  // Listed, with its length.
  s.listeLesen();
  QVariantList liste = s.property("sitzungen").toList();
  ASSERT_EQ(liste.size(), 1);
  const QVariantMap eintrag = liste[0].toMap();
  const QString ordner = eintrag["ordner"].toString();
  EXPECT_GE(eintrag["dauer"].toInt(), 2);
  EXPECT_EQ(fs::path(eintrag["datei"].toString().toStdString()), datei);
  EXPECT_FALSE(eintrag["text"].toBool());

  // Played on the sound server.
  s.anhoeren(ordner);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.property("spielLaeuft").toBool(); }, WARTEN_MS))
      << s.property("fehlerText").toString().toStdString();
  EXPECT_EQ(s.property("spielOrdner").toString(), ordner);
  s.anhoerenStopp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s.property("spielLaeuft").toBool(); }, WARTEN_MS));

  // Recognised by the real run over the dictation's door.
  std::atomic<int> stuecke{0};
  std::atomic<int> offen{0};
  s.setze_erkennung(
      [&](const std::vector<float>& ton_stueck, const std::string&) {
        EXPECT_EQ(offen.load(), 1) << "behind the door";
        ++stuecke;
        return "Ein Satz von " + std::to_string(ton_stueck.size() / 16000) + " Sekunden.";
      },
      [&](double) -> std::shared_ptr<void> {
        if (offen.exchange(1) != 0) return nullptr;
        return std::shared_ptr<void>(new int(1), [&](void* p) {
          delete static_cast<int*>(p);
          offen = 0;
        });
      },
      {});
  s.erkennen(ordner);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto z = s.property("erkZustand").toString();
        return z == QLatin1String("fertig") || z == QLatin1String("fehler");
      },
      WARTEN_MS));
  ASSERT_EQ(s.property("erkZustand").toString(), "fertig") << s.property("erkFehler").toString().toStdString();
  EXPECT_GE(stuecke.load(), 1);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto l = s.property("sitzungen").toList();
        return l.size() == 1 && l[0].toMap()["text"].toBool();
      },
      WARTEN_MS));
  const QVariantList absaetze = s.textVon(ordner);
  ASSERT_FALSE(absaetze.isEmpty());
  EXPECT_TRUE(absaetze[0].toMap()["text"].toString().startsWith(QLatin1String("Ein Satz von")));

  // Exported as text.
  s.speichern(ordner, QStringLiteral("text"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s.property("speichertGerade").toBool(); }, WARTEN_MS));
  const fs::path export_datei = s.property("gespeichertDatei").toString().toStdString();
  ASSERT_FALSE(export_datei.empty()) << s.property("speicherFehler").toString().toStdString();
  EXPECT_EQ(export_datei.parent_path(), work() / "export");
  EXPECT_NE(testing::read_file(export_datei).find("Ein Satz von"), std::string::npos);

  // Removed: the user's file goes to the bin and the list is empty.
  s.loeschen(ordner);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.property("sitzungen").toList().isEmpty(); }, WARTEN_MS));
  EXPECT_FALSE(fs::exists(datei));
  EXPECT_FALSE(im_papierkorb.empty());
  EXPECT_FALSE(fs::exists(ordner.toStdString()));
  ton->kill();
}

}  // namespace
}  // namespace quorvel::ui_qml::sitzung_steuerung
