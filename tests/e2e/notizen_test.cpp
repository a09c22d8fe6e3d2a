// A new user's first note on the notes page of the main window: typed into
// the page's field, opened and changed, moved to the trash and brought back
// with the toast's undo, each step as the note's file in the notes folder
// shows it.
#include <QImage>
#include <QString>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "notes/sprachnotizen/ablage_format.h"
#include "notes/sprachnotizen/ablage_namen.h"
#include "notes/sprachnotizen/einstellungen.h"
#include "welt.h"

namespace quorvel::testing::e2e {
namespace {

namespace ablage = sprachnotizen::ablage;

class Notizen : public Welt {
 protected:
  // What the screen shows at a step, for a person to look at: where
  // QUORVEL_E2E_BILDER names a folder, as "<name>.png" there.
  void bild(const std::string& name) {
    const char* ziel = std::getenv("QUORVEL_E2E_BILDER");
    if (!ziel || !*ziel) return;
    const auto b = tisch_->bild();
    if (!b) return;
    std::error_code ec;
    fs::create_directories(ziel, ec);
    const QImage roh(reinterpret_cast<const uchar*>(b->punkte.data()), b->breite, b->hoehe, QImage::Format_RGB32);
    roh.save(QString::fromStdString((fs::path(ziel) / (name + ".png")).string()));
  }
};

// The notes of `ordner` as their files hold them: file name → title and text.
struct Datei {
  std::string titel;
  std::string text;
};
std::map<std::string, Datei> notizen_in(const fs::path& ordner) {
  std::map<std::string, Datei> alle;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(ordner, ec)) {
    if (!e.is_regular_file() || e.path().extension() != ".md") continue;
    const auto teile = ablage::zerlegen(lesen(e.path()));
    std::string text = teile ? teile->text : std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    alle[e.path().filename().string()] = {teile && teile->kopf.titel ? *teile->kopf.titel : std::string(), text};
  }
  return alle;
}

std::string zeigen(const std::map<std::string, Datei>& alle) {
  std::string aus;
  for (const auto& [name, d] : alle) aus += name + " [" + d.titel + "] " + d.text + "\n";
  return aus.empty() ? "(none)\n" : aus;
}

// The one note of `ordner` when it holds exactly one, with that text.
std::optional<std::pair<std::string, Datei>> einzige(const fs::path& ordner, const std::string& text) {
  const auto alle = notizen_in(ordner);
  if (alle.size() != 1 || alle.begin()->second.text != text) return std::nullopt;
  return *alle.begin();
}

// Which of the shown text fields of `pid` the one named `name` is, counted
// as `Schreibtisch::eintragen` counts them.
std::optional<int> nummer_von(Schreibtisch& tisch, int pid, const std::string& name) {
  const auto gesucht = tisch.finden(pid, Rolle::Zeile, name);
  if (!gesucht) return std::nullopt;
  for (int n = 0;; ++n) {
    const auto ort = tisch.finden(pid, Rolle::Zeile, "", n);
    if (!ort) return std::nullopt;
    if (ort->x == gesucht->x && ort->y == gesucht->y && ort->breite == gesucht->breite) return n;
  }
}

TEST_F(Notizen, ANoteTypedOnThePageIsEditedDeletedAndRestoredWithItsFileFollowing) {
  // The folder the page's notes go to in a fresh home: the notes settings
  // name none, so the default one below the user's documents.
  const fs::path ordner = sprachnotizen::einstellungen::notizordner({});
  const fs::path korb = ordner / ablage::PAPIERKORB;
  ASSERT_TRUE(notizen_in(ordner).empty()) << zeigen(notizen_in(ordner));

  ASSERT_TRUE(programm_starten()) << programm_->ausgabe();
  const int pid = programm_pid();
  bild("1-start");

  // The navigation's entry opens the page; a click that lands while the
  // window is still coming up changes nothing, and a user clicks again.
  const std::string feld = "Notiz tippen (Enter) oder suchen …";
  ASSERT_TRUE(wait_until(
      [&] {
        if (tisch_->finden(pid, Rolle::Zeile, feld)) return true;
        if (!tisch_->klicken(pid, Rolle::Reiter, "Sprachnotizen")) return false;
        return wait_until([&] { return tisch_->finden(pid, Rolle::Zeile, feld).has_value(); },
                          std::chrono::seconds(5));
      },
      FRIST))
      << tisch_->zeigen(pid);
  const auto eingabe = nummer_von(*tisch_, pid, feld);
  ASSERT_TRUE(eingabe) << tisch_->zeigen(pid);
  bild("2-seite");

  // Typed and Enter: a tile, and its file in the folder.
  const std::string erst = "Milch und Brot kaufen";
  ASSERT_TRUE(tisch_->eintragen(pid, Rolle::Zeile, *eingabe, erst)) << tisch_->zeigen(pid);
  tisch_->taste(XK_Return, true);
  tisch_->taste(XK_Return, false);
  std::optional<std::pair<std::string, Datei>> notiz;
  ASSERT_TRUE(wait_until([&] { return (notiz = einzige(ordner, erst)).has_value(); }, FRIST))
      << zeigen(notizen_in(ordner)) << tisch_->zeigen(pid);
  const std::string titel = notiz->second.titel;
  ASSERT_FALSE(titel.empty()) << notiz->first;
  ASSERT_TRUE(wait_until([&] { return tisch_->finden(pid, Rolle::Eintrag, titel).has_value(); }, FRIST))
      << titel << "\n" << tisch_->zeigen(pid);
  EXPECT_TRUE(notizen_in(korb).empty()) << zeigen(notizen_in(korb));
  bild("3-kachel");

  // Opened: the editor's text, below its title, takes the change; closing
  // it keeps the change in the same file.
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Eintrag, titel)) << tisch_->zeigen(pid);
  const int textfeld = *eingabe + 2;
  ASSERT_TRUE(wait_until([&] { return tisch_->finden(pid, Rolle::Zeile, "", textfeld).has_value(); }, FRIST))
      << tisch_->zeigen(pid);
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Zeile, "", textfeld)) << tisch_->zeigen(pid);
  ASSERT_TRUE(tisch_->fokus_abwarten(pid, Rolle::Zeile, textfeld)) << tisch_->zeigen(pid);
  tisch_->taste(XK_Control_L, true);
  tisch_->taste(XK_a, true);
  tisch_->taste(XK_a, false);
  tisch_->taste(XK_Control_L, false);
  const std::string neu = "Hafermilch und Vollkornbrot kaufen";
  tisch_->tippen(neu);
  bild("4-editor");
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Schließen")) << tisch_->zeigen(pid);
  ASSERT_TRUE(wait_until([&] { return einzige(ordner, neu).has_value(); }, FRIST))
      << zeigen(notizen_in(ordner)) << tisch_->zeigen(pid);
  const std::string datei = einzige(ordner, neu)->first;
  bild("5-geaendert");

  // Deleted from its tile (the editor closed, the tile's is the first
  // delete button): the file moves to the trash, the tile goes, and the
  // toast offers the undo.
  ASSERT_TRUE(wait_until([&] { return !tisch_->finden(pid, Rolle::Zeile, "", textfeld); }, FRIST))
      << tisch_->zeigen(pid);
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Löschen")) << tisch_->zeigen(pid);
  ASSERT_TRUE(wait_until([&] { return notizen_in(ordner).empty() && einzige(korb, neu).has_value(); }, FRIST))
      << "folder:\n" << zeigen(notizen_in(ordner)) << "trash:\n" << zeigen(notizen_in(korb));
  EXPECT_TRUE(wait_until([&] { return !tisch_->finden(pid, Rolle::Eintrag, titel); }, FRIST)) << tisch_->zeigen(pid);
  bild("6-papierkorb");

  // The undo, as long as its toast stands, brings the same note back under
  // its name, out of the trash. (The click waits for the button itself: no
  // walk of the tree beforehand takes from the toast's time.)
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Rückgängig")) << tisch_->zeigen(pid);
  ASSERT_TRUE(wait_until([&] { return einzige(ordner, neu).has_value() && notizen_in(korb).empty(); }, FRIST))
      << "folder:\n" << zeigen(notizen_in(ordner)) << "trash:\n" << zeigen(notizen_in(korb));
  EXPECT_EQ(einzige(ordner, neu)->first, datei);
  EXPECT_EQ(einzige(ordner, neu)->second.titel, titel);
  EXPECT_TRUE(wait_until([&] { return tisch_->finden(pid, Rolle::Eintrag, titel).has_value(); }, FRIST))
      << tisch_->zeigen(pid);
  bild("7-zurueck");

  // What the user wrote stays out of the program's log.
  const std::string log = lesen(daten() / "quorvel.log");
  EXPECT_EQ(log.find(erst), std::string::npos);
  EXPECT_EQ(log.find(neu), std::string::npos);
}

}  // namespace
}  // namespace quorvel::testing::e2e
