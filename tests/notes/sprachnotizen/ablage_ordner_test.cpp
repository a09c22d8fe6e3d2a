#include "notes/sprachnotizen/ablage_ordner.h"

#include "core/file_ops.h"
#include "data_folders.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace quorvel::sprachnotizen::ablage {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;
using typen::Prioritaet;
using typen::Quelle;
using typen::Status;

std::string gueltig(const std::string& titel, const std::string& text = "Text", const std::string& fremd = "") {
  return "---\ntitel: " + titel + "\nprioritaet: 2\nstatus: offen\nerstellt: 2026-11-12T21:30:00+01:00\n" + fremd +
         "quelle: sprache\n---\n\n" + text;
}

std::string fehlertext(const std::function<void()>& f) {
  try {
    f();
  } catch (const AblageFehler& e) {
    return e.what();
  }
  return "(kein Fehler)";
}

class NotizOrdner : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ordner_ = work() / "Notizen";
    fs::create_directories(ordner_);
  }
  void TearDown() override {
    file_ops::set_fault_injector({});
    setze_warten({});
    DataFolderTest::TearDown();
  }
  std::vector<std::string> reste() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(ordner_)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(".quorvel-")) r.push_back(name);
    }
    return r;
  }
  // Hard links refused as on a file system without them.
  static void ohne_hardlinks() {
    file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
      return op == file_ops::Op::Link ? std::make_error_code(std::errc::operation_not_permitted) : std::error_code{};
    });
  }
  fs::path ordner_;
};

TEST_F(NotizOrdner, ListsOnlyTheNoteFilesOfTheFolder) {
  write_file(ordner_ / "A.MD", gueltig("A"));
  write_file(ordner_ / ".versteckt.md", gueltig("V"));
  fs::create_directories(ordner_ / "x.md");
  write_file(ordner_ / "liste.txt", gueltig("L"));
  write_file(ordner_ / "index.json", "{}");
  write_file(ordner_ / ".papierkorb" / "K.md", gueltig("K"));
  const auto notizen = lesen(ordner_);
  ASSERT_EQ(notizen.size(), 1u);
  EXPECT_EQ(notizen[0].id, "A.MD");
  EXPECT_TRUE(notizen[0].lesbar);
  EXPECT_TRUE(lesen(work() / "fehlt").empty());
  EXPECT_TRUE(lesen(ordner_ / "liste.txt").empty());
}

TEST_F(NotizOrdner, ListingIsInDashboardOrder) {
  write_file(ordner_ / "b.md", gueltig("B"));
  write_file(ordner_ / "a.md", gueltig("A"));
  write_file(ordner_ / "wichtig.md", "---\ntitel: W\nprioritaet: 1\nerstellt: 2020-01-01T00:00:00+00:00\n---\n");
  const auto notizen = lesen(ordner_);
  ASSERT_EQ(notizen.size(), 3u);
  EXPECT_EQ(notizen[0].id, "wichtig.md");
  EXPECT_EQ(notizen[1].id, "a.md");
  EXPECT_EQ(notizen[2].id, "b.md");
}

// Files the store did not write are listed but never rewritten: the bytes on
// disk are the same before and after every attempt.
TEST_F(NotizOrdner, ForeignFilesAreListedAndNeverRewritten) {
  const struct {
    std::string name;
    std::string inhalt;
    std::string fehler_anfang;
  } faelle[] = {
      {"kaputt.md", gueltig("K", "a\xFF" "b"), "Datei ist kein UTF-8, wird nicht überschrieben: "},
      {"ohne.md", "# nur Markdown\n", std::string(UNLESBAR)},
      {"fremd.md", "---\ntitel: F\n---\n\n", std::string(UNLESBAR)},
  };
  for (const auto& f : faelle) write_file(ordner_ / f.name, f.inhalt);
  const auto notizen = lesen(ordner_);
  ASSERT_EQ(notizen.size(), 3u);
  for (const auto& n : notizen) EXPECT_FALSE(n.lesbar) << n.id;
  const auto kaputt = std::find_if(notizen.begin(), notizen.end(), [](const Notiz& n) { return n.id == "kaputt.md"; });
  ASSERT_NE(kaputt, notizen.end());
  EXPECT_NE(kaputt->text.find("a\xEF\xBF\xBD" "b"), std::string::npos);
  for (const auto& f : faelle) {
    const std::string text = fehlertext([&] { aendern(ordner_, f.name, [](Notiz& n) { n.titel = "neu"; }); });
    EXPECT_TRUE(text.starts_with(f.fehler_anfang)) << text;
    EXPECT_EQ(read_file(ordner_ / f.name), f.inhalt);
    EXPECT_EQ(lesen_einzeln(ordner_, f.name), std::nullopt);
    Notiz als_lesbar = notizen.front();
    als_lesbar.id = f.name;
    als_lesbar.lesbar = true;
    EXPECT_NE(fehlertext([&] { aktualisieren(ordner_, als_lesbar); }), "(kein Fehler)");
    EXPECT_EQ(read_file(ordner_ / f.name), f.inhalt);
  }
  EXPECT_TRUE(reste().empty());
}

TEST_F(NotizOrdner, UpdateNamesWhyAFileIsRefused) {
  Notiz n = neu("T", Prioritaet::EINS, Quelle::GETIPPT, "x");
  const struct {
    std::string inhalt;
    std::string text;
  } faelle[] = {
      {"kein Kopf", "Datei hat keinen gültigen Kopf mehr, wird nicht überschrieben: "},
      {"---\ntitel: T\n---\n", "Datei ist fremd oder beschädigt, wird nicht überschrieben: "},
      {"---\ntitel: T\nprioritaet: 1\n---\n\xC0", "Datei ist kein UTF-8, wird nicht überschrieben: "},
  };
  n.id = "n.md";
  for (const auto& f : faelle) {
    write_file(ordner_ / "n.md", f.inhalt);
    EXPECT_EQ(fehlertext([&] { aktualisieren(ordner_, n); }), f.text + (ordner_ / "n.md").string());
  }
  n.lesbar = false;
  EXPECT_EQ(fehlertext([&] { aktualisieren(ordner_, n); }), UNLESBAR);
  n.lesbar = true;
  n.id = "fehlt.md";
  EXPECT_TRUE(fehlertext([&] { aktualisieren(ordner_, n); }).starts_with("Notiz nicht lesbar (" +
                                                                            (ordner_ / "fehlt.md").string() + "): "));
}

TEST_F(NotizOrdner, IdsThatCouldLeaveTheFolderAreRefused) {
  const struct {
    std::string id;
    bool gut;
  } faelle[] = {
      {"", false},           {".x.md", false},  {"..\\x.md", false}, {"a/b.md", false},   {"a\\b.md", false},
      {"c:x.md", false},     {"x.md.txt", false}, {"a\tb.md", false}, {"a?.md", false},   {"x.MD", true},
      {"Ein kauf. (2).md", true}, {"CON.md", true},
  };
  for (const auto& f : faelle) {
    const std::string text = fehlertext([&] { id_pruefen(f.id); });
    EXPECT_EQ(text == "(kein Fehler)", f.gut) << f.id << ": " << text;
  }
  EXPECT_EQ(fehlertext([] { id_pruefen(""); }), "ungültige Notiz-Kennung: ''");
  EXPECT_EQ(fehlertext([] { id_pruefen("../x.md"); }), "ungültige Notiz-Kennung: '../x.md'");
  EXPECT_EQ(fehlertext([] { id_pruefen("a\nb"); }), "ungültige Notiz-Kennung: 'a\\nb'");
  EXPECT_EQ(fehlertext([&] { einzeln_lesen(ordner_, "../geheim.md"); }), "ungültige Notiz-Kennung: '../geheim.md'");
}

TEST_F(NotizOrdner, NewNotesTakeTheFirstFreeName) {
  const fs::path tief = work() / "a" / "b" / "Notizen";
  Notiz n = neu("Einkauf: Milch", Prioritaet::DREI, Quelle::GETIPPT, "Brot");
  n.id = "bleibt.md";
  EXPECT_EQ(speichern_neu(tief, n), "Einkauf Milch.md");
  EXPECT_EQ(n.id, "bleibt.md");
  const auto gelesen = lesen_einzeln(tief, "Einkauf Milch.md");
  ASSERT_TRUE(gelesen);
  EXPECT_EQ(gelesen->titel, "Einkauf: Milch");
  EXPECT_EQ(gelesen->text, "Brot");
  EXPECT_EQ(read_file(tief / "Einkauf Milch.md"), als_text(n));

  write_file(ordner_ / "Einkauf.md", "eins");
  write_file(ordner_ / "Einkauf (2).md", "zwei");
  EXPECT_EQ(speichern_neu(ordner_, neu("Einkauf", Prioritaet::ZWEI, Quelle::SPRACHE, "")), "Einkauf (3).md");
  EXPECT_EQ(read_file(ordner_ / "Einkauf.md"), "eins");
  EXPECT_EQ(read_file(ordner_ / "Einkauf (2).md"), "zwei");
  EXPECT_TRUE(reste().empty());
}

TEST_F(NotizOrdner, NewNotesWithoutHardLinksBehaveTheSame) {
  ohne_hardlinks();
  write_file(ordner_ / "Einkauf.md", "eins");
  const Notiz n = neu("Einkauf", Prioritaet::ZWEI, Quelle::SPRACHE, "x");
  EXPECT_EQ(speichern_neu(ordner_, n), "Einkauf (2).md");
  EXPECT_EQ(read_file(ordner_ / "Einkauf (2).md"), als_text(n));
  EXPECT_EQ(read_file(ordner_ / "Einkauf.md"), "eins");
  EXPECT_TRUE(reste().empty());
}

TEST_F(NotizOrdner, AFailedWriteLeavesNothing) {
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Write ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  const std::string text = fehlertext([&] { speichern_neu(ordner_, neu("T", Prioritaet::ZWEI, Quelle::SPRACHE, "")); });
  EXPECT_TRUE(text.starts_with("Schreiben fehlgeschlagen (" + (ordner_ / ".quorvel-").string())) << text;
  EXPECT_NE(text.find("ENOSPC"), std::string::npos) << text;
  EXPECT_TRUE(fs::is_empty(ordner_));
  // Without hard links the exclusive creation is the last way; its failure
  // removes the half-made note.
  int schritte = 0;
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) {
    if (op == file_ops::Op::Link) return std::make_error_code(std::errc::operation_not_permitted);
    if (op == file_ops::Op::Write && p.filename() == "T.md" && ++schritte == 2) {
      return std::make_error_code(std::errc::io_error);
    }
    return std::error_code{};
  });
  EXPECT_TRUE(fehlertext([&] { speichern_neu(ordner_, neu("T", Prioritaet::ZWEI, Quelle::SPRACHE, "")); })
                  .starts_with("Anlegen fehlgeschlagen (" + (ordner_ / "T.md").string() + "): "));
  EXPECT_TRUE(fs::is_empty(ordner_));
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::CreateDirectories ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  EXPECT_TRUE(fehlertext([&] { speichern_neu(work() / "neu", neu("T", Prioritaet::ZWEI, Quelle::SPRACHE, "")); })
                  .starts_with("Ordner nicht anlegbar (" + (work() / "neu").string() + "): "));
}

TEST_F(NotizOrdner, NoFreeNameAfterAllCandidates) {
  write_file(ordner_ / "Einkauf.md", "");
  for (int n = 2; n <= MAX_VERSUCHE; ++n) write_file(ordner_ / kandidat("Einkauf", n), "");
  EXPECT_EQ(fehlertext([&] { speichern_neu(ordner_, neu("Einkauf", Prioritaet::ZWEI, Quelle::SPRACHE, "")); }),
            "kein freier Dateiname für 'Einkauf' in " + ordner_.string());
  EXPECT_TRUE(reste().empty());
}

TEST_F(NotizOrdner, ThreadsCreatingOneTitleGetDifferentNames) {
  constexpr int FAEDEN = 8;
  std::vector<std::string> namen(FAEDEN);
  std::atomic<int> bereit{0};
  {
    std::vector<std::jthread> faeden;
    for (int i = 0; i < FAEDEN; ++i) {
      faeden.emplace_back([&, i] {
        ++bereit;
        while (bereit.load() < FAEDEN) std::this_thread::yield();
        namen[i] = speichern_neu(ordner_, neu("Gleich", Prioritaet::ZWEI, Quelle::SPRACHE, std::to_string(i)));
      });
    }
  }
  EXPECT_EQ(std::set<std::string>(namen.begin(), namen.end()).size(), static_cast<std::size_t>(FAEDEN));
  for (int i = 0; i < FAEDEN; ++i) EXPECT_EQ(lesen_einzeln(ordner_, namen[i])->text, std::to_string(i));
  EXPECT_TRUE(reste().empty());
}

TEST_F(NotizOrdner, ChangeRewritesOneFieldAndKeepsForeignLines) {
  write_file(ordner_ / "n.md", gueltig("Alt", "Text\r\nmit CRLF", "cloud_id: abc\n  eingerückt: 1\n"));
  const Notiz n = aendern(ordner_, "n.md", [](Notiz& x) {
    x.status = Status::ERLEDIGT;
    x.id = "anders.md";
    x.lesbar = false;
  });
  EXPECT_EQ(n.id, "n.md");
  EXPECT_TRUE(n.lesbar);
  EXPECT_FALSE(fs::exists(ordner_ / "anders.md"));
  EXPECT_EQ(read_file(ordner_ / "n.md"),
            "---\ntitel: Alt\nprioritaet: 2\nstatus: erledigt\nerstellt: 2026-11-12T21:30:00+01:00\nquelle: sprache\n"
            "cloud_id: abc\n  eingerückt: 1\n---\n\nText\r\nmit CRLF");
  Notiz geaendert = *lesen_einzeln(ordner_, "n.md");
  geaendert.text = "neu";
  aktualisieren(ordner_, geaendert);
  EXPECT_NE(read_file(ordner_ / "n.md").find("cloud_id: abc\n  eingerückt: 1\n---\n\nneu"), std::string::npos);
  EXPECT_TRUE(reste().empty());
}

TEST_F(NotizOrdner, AnErrorOfTheChangeWritesNothing) {
  write_file(ordner_ / "n.md", gueltig("T"));
  EXPECT_THROW(aendern(ordner_, "n.md", [](Notiz&) { throw std::logic_error("nein"); }), std::logic_error);
  EXPECT_EQ(read_file(ordner_ / "n.md"), gueltig("T"));
}

// An editor saving between the store's read and its replacement keeps its
// bytes; the store gives up with the change message and leaves no temp file.
TEST_F(NotizOrdner, AnEditorsSaveInBetweenWins) {
  write_file(ordner_ / "n.md", gueltig("T"));
  const std::string editor = gueltig("Vom Editor");
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) {
    if (op == file_ops::Op::Write && p.filename().string().starts_with(".quorvel-")) write_file(ordner_ / "n.md", editor);
    return std::error_code{};
  });
  EXPECT_EQ(fehlertext([&] { aendern(ordner_, "n.md", [](Notiz& n) { n.text = "meins"; }); }), GEAENDERT);
  EXPECT_EQ(read_file(ordner_ / "n.md"), editor);
  EXPECT_TRUE(reste().empty());
  file_ops::set_fault_injector({});
  // The check at open: bytes read earlier that no longer match.
  Notiz n = *lesen_einzeln(ordner_, "n.md");
  EXPECT_EQ(fehlertext([&] { aktualisieren_gegen(ordner_, n, std::string("alt")); }), GEAENDERT);
  EXPECT_EQ(read_file(ordner_ / "n.md"), editor);
  // Gone in between counts as changed too.
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) {
    if (op == file_ops::Op::Write && p.filename().string().starts_with(".quorvel-")) fs::remove(ordner_ / "n.md");
    return std::error_code{};
  });
  EXPECT_EQ(fehlertext([&] { aendern(ordner_, "n.md", [](Notiz& x) { x.text = "meins"; }); }), GEAENDERT);
  EXPECT_FALSE(fs::exists(ordner_ / "n.md"));
  EXPECT_TRUE(reste().empty());
}

TEST_F(NotizOrdner, MissingNotes) {
  EXPECT_EQ(fehlertext([&] { aendern(ordner_, "weg.md", [](Notiz&) {}); }), "Notiz nicht mehr da");
  EXPECT_EQ(lesen_einzeln(ordner_, "weg.md"), std::nullopt);
  EXPECT_EQ(lesen_einzeln(ordner_, "../weg.md"), std::nullopt);
}

// The replacement refused as a scanner holding the file would refuse it.
TEST_F(NotizOrdner, ReplacementIsRetriedOnTheVirtualClock) {
  for (const int verweigert : {20, 21}) {
    write_file(ordner_ / "n.md", gueltig("T"));
    std::chrono::nanoseconds gewartet{0};
    setze_warten([&](std::chrono::nanoseconds d) { gewartet += d; });
    int abgelehnt = 0;
    file_ops::set_fault_injector([&](file_ops::Op op, const fs::path&) {
      if (op == file_ops::Op::Rename && abgelehnt < verweigert) {
        ++abgelehnt;
        return std::make_error_code(std::errc::permission_denied);
      }
      return std::error_code{};
    });
    const std::string text = fehlertext([&] { aendern(ordner_, "n.md", [](Notiz& n) { n.text = "neu"; }); });
    EXPECT_EQ(gewartet, std::chrono::milliseconds(5250));
    if (verweigert == 20) {
      EXPECT_EQ(text, "(kein Fehler)");
      EXPECT_TRUE(read_file(ordner_ / "n.md").ends_with("\nneu"));
    } else {
      EXPECT_TRUE(text.starts_with("Ersetzen fehlgeschlagen (" + (ordner_ / "n.md").string() + "): EACCES")) << text;
      EXPECT_EQ(read_file(ordner_ / "n.md"), gueltig("T"));
    }
    EXPECT_TRUE(reste().empty());
  }
  // Other errors are not retried.
  int versuche = 0;
  EXPECT_EQ(mit_wiederholung([&] {
              ++versuche;
              return std::make_error_code(std::errc::no_space_on_device);
            }),
            std::errc::no_space_on_device);
  EXPECT_EQ(versuche, 1);
}

TEST_F(NotizOrdner, RenameFollowsTheTitle) {
  const struct {
    std::string datei;
    std::vector<std::string> belegt;
    std::string titel;
    std::string neue_id;
  } faelle[] = {
      {"Einkauf.md", {}, "Einkaufsliste", "Einkaufsliste.md"},
      {"Einkauf.md", {"Einkaufsliste.md"}, "Einkaufsliste", "Einkaufsliste (2).md"},
      {"Einkauf.md", {}, "EINKAUF", "Einkauf.md"},
      {"Einkauf (2).md", {}, "Einkauf", "Einkauf (2).md"},
      {"Einkauf.md", {}, "", "Notiz.md"},
      {"Einkauf.md", {"Notiz.md"}, "  ", "Notiz (2).md"},
      {"Notiz (4).md", {}, "", "Notiz (4).md"},
  };
  for (const bool hardlinks : {true, false}) {
    for (const auto& f : faelle) {
      fs::remove_all(ordner_);
      fs::create_directories(ordner_);
      if (!hardlinks) ohne_hardlinks();
      write_file(ordner_ / f.datei, gueltig("Alt", "x", "fremd: 1\n"));
      for (const auto& b : f.belegt) write_file(ordner_ / b, "belegt");
      const std::string titel = f.titel;
      EXPECT_EQ(aendern_und_umbenennen(ordner_, f.datei, [&](Notiz& n) { n.titel = titel; }), f.neue_id) << f.titel;
      const auto n = lesen_einzeln(ordner_, f.neue_id);
      ASSERT_TRUE(n);
      EXPECT_EQ(n->titel, f.titel);
      EXPECT_EQ(fs::exists(ordner_ / f.datei), f.datei == f.neue_id);
      for (const auto& b : f.belegt) EXPECT_EQ(read_file(ordner_ / b), "belegt");
      file_ops::set_fault_injector({});
    }
  }
}

TEST_F(NotizOrdner, TrashKeepsTheFileAndItsTime) {
  const std::string inhalt = gueltig("Einkauf", "x", "cloud_id: 7\n");
  write_file(ordner_ / "Einkauf.md", inhalt);
  const auto zeit = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(ordner_ / "Einkauf.md", zeit);
  write_file(ordner_ / ".papierkorb" / "Einkauf.md", "schon da");
  EXPECT_EQ(in_papierkorb(ordner_, "Einkauf.md"), "Einkauf ~2.md");
  const fs::path im_korb = ordner_ / ".papierkorb" / "Einkauf ~2.md";
  EXPECT_EQ(read_file(im_korb), inhalt);
  EXPECT_EQ(fs::last_write_time(im_korb), zeit);
  EXPECT_EQ(fs::hard_link_count(im_korb), 1u);
  EXPECT_FALSE(fs::exists(ordner_ / "Einkauf.md"));
  EXPECT_TRUE(lesen(ordner_).empty());
  EXPECT_EQ(aus_papierkorb(ordner_, "Einkauf ~2.md"), "Einkauf.md");
  EXPECT_EQ(read_file(ordner_ / "Einkauf.md"), inhalt);
  EXPECT_EQ(fs::last_write_time(ordner_ / "Einkauf.md"), zeit);
  EXPECT_EQ(read_file(ordner_ / ".papierkorb" / "Einkauf.md"), "schon da");
}

TEST_F(NotizOrdner, RestoreStripsOnlyTheTrashCounter) {
  const struct {
    std::string im_korb;
    std::vector<std::string> belegt;
    std::string zurueck;
  } faelle[] = {
      {"Einkauf ~2.md", {}, "Einkauf.md"},
      {"Einkauf ~2.md", {"Einkauf.md"}, "Einkauf (2).md"},
      {"Besprechung (2).md", {}, "Besprechung (2).md"},
      {"Besprechung (2).md", {"Besprechung (2).md"}, "Besprechung (2) (2).md"},
      {"Version ~x.md", {}, "Version ~x.md"},
      {"A ~2 ~3.md", {}, "A ~2.md"},
      {"Plan ~2.md", {}, "Plan.md"},
      {"Leer ~.md", {}, "Leer ~.md"},
  };
  for (const bool hardlinks : {true, false}) {
    for (const auto& f : faelle) {
      fs::remove_all(ordner_);
      write_file(ordner_ / ".papierkorb" / f.im_korb, "inhalt");
      for (const auto& b : f.belegt) write_file(ordner_ / b, "belegt");
      if (!hardlinks) ohne_hardlinks();
      EXPECT_EQ(aus_papierkorb(ordner_, f.im_korb), f.zurueck) << f.im_korb;
      EXPECT_EQ(read_file(ordner_ / f.zurueck), "inhalt");
      EXPECT_FALSE(fs::exists(ordner_ / ".papierkorb" / f.im_korb));
      for (const auto& b : f.belegt) EXPECT_EQ(read_file(ordner_ / b), "belegt");
      file_ops::set_fault_injector({});
    }
  }
  // "Plan ~2.md" is a real title: into the trash it keeps its counter-like
  // ending, which the way back takes off.
  fs::remove_all(ordner_);
  write_file(ordner_ / "Plan ~2.md", gueltig("Plan ~2"));
  EXPECT_EQ(in_papierkorb(ordner_, "Plan ~2.md"), "Plan ~2.md");
}

TEST_F(NotizOrdner, TrashErrors) {
  EXPECT_EQ(fehlertext([&] { in_papierkorb(ordner_, "weg.md"); }),
            "Notiz nicht gefunden: " + (ordner_ / "weg.md").string());
  EXPECT_EQ(fehlertext([&] { aus_papierkorb(ordner_, "weg.md"); }),
            "Nicht im Papierkorb: " + (ordner_ / ".papierkorb" / "weg.md").string());
  EXPECT_EQ(fehlertext([&] { in_papierkorb(ordner_, "../x.md"); }), "ungültige Notiz-Kennung: '../x.md'");
  write_file(ordner_ / ".papierkorb", "eine Datei");
  write_file(ordner_ / "n.md", gueltig("n"));
  EXPECT_TRUE(fehlertext([&] { in_papierkorb(ordner_, "n.md"); })
                  .starts_with("Papierkorb nicht anlegbar (" + (ordner_ / ".papierkorb").string() + "): "));
  EXPECT_EQ(read_file(ordner_ / "n.md"), gueltig("n"));
  // The old name that cannot go: the note stands in both places.
  fs::remove(ordner_ / ".papierkorb");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Remove ? std::make_error_code(std::errc::device_or_resource_busy) : std::error_code{};
  });
  EXPECT_TRUE(fehlertext([&] { in_papierkorb(ordner_, "n.md"); })
                  .starts_with("Original nicht entfernt (" + (ordner_ / "n.md").string() + "): "));
  EXPECT_TRUE(fs::exists(ordner_ / "n.md"));
  EXPECT_TRUE(fs::exists(ordner_ / ".papierkorb" / "n.md"));
}

TEST_F(NotizOrdner, TheInterfaceIsTheFolderStore) {
  std::unique_ptr<Ablage> ablage = std::make_unique<OrdnerAblage>();
  const NotizId id = ablage->speichern_neu(ordner_, ablage->neu("Hallo", Prioritaet::EINS, Quelle::GETIPPT, "Welt"));
  EXPECT_EQ(id, "Hallo.md");
  EXPECT_EQ(ablage->lesen(ordner_).size(), 1u);
  EXPECT_EQ(ablage->aendern(ordner_, id, [](Notiz& n) { n.text = "Du"; }).text, "Du");
  const NotizId umbenannt = ablage->aendern_und_umbenennen(ordner_, id, [](Notiz& n) { n.titel = "Tschüss"; });
  EXPECT_EQ(umbenannt, "Tschüss.md");
  EXPECT_EQ(ablage->lesen_einzeln(ordner_, umbenannt)->text, "Du");
  const NotizId korb = ablage->in_papierkorb(ordner_, umbenannt);
  EXPECT_TRUE(ablage->lesen(ordner_).empty());
  EXPECT_EQ(ablage->aus_papierkorb(ordner_, korb), "Tschüss.md");
}

}  // namespace
}  // namespace quorvel::sprachnotizen::ablage
