#include "rettung_fixture.h"

namespace quorvel::rettung::testing {
namespace {

std::string verweigerung(const std::function<void()>& laden) {
  try {
    laden();
  } catch (const Verweigert& e) {
    EXPECT_EQ(e.code(), std::errc::permission_denied);
    return e.what();
  }
  return "geladen";
}

TEST_F(RettungTest, EveryOwnerSeesLoadsHidesAndDeletesOnlyTheirOwnRecordings) {
  const fs::path a = gesichert(jetzt() - 10, "account:a");
  const fs::path b = gesichert(jetzt(), "account:b");
  owner("account:a");
  EXPECT_EQ(namen_von(liste()), std::vector<std::string>{a.filename().string()});
  EXPECT_EQ(namen_von(alle("account:b")), std::vector<std::string>{b.filename().string()});
  EXPECT_EQ(verweigerung([&] { lade(b); }), "Rettung gehört nicht zum aktiven Konto");
  EXPECT_EQ(verweigerung([&] { lade_original(b); }), "Rettung gehört nicht zum aktiven Konto");
  verstecke(b);
  entferne(b);
  EXPECT_EQ(neben(b).contains("versteckt"), false);
  EXPECT_TRUE(fs::exists(b));
  EXPECT_FALSE(markiere_unsicher(b, "account:a"));
  EXPECT_EQ(lade(a).samples.size(), 16000u);
  entferne(a);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(_neben(a)));
}

TEST_F(RettungTest, WithoutAnOwnerNothingIsSeenAndAPromotedWavBelongsToNobody) {
  const fs::path eigen = gesichert(jetzt(), "local");
  owner("");
  EXPECT_TRUE(liste().empty());
  EXPECT_TRUE(alle().empty());
  EXPECT_EQ(neueste(), std::nullopt);
  EXPECT_EQ(verweigerung([&] { lade(eigen); }), "Rettung gehört nicht zum aktiven Konto");
  entferne(eigen);
  verstecke(eigen);
  EXPECT_TRUE(fs::exists(eigen));
  EXPECT_FALSE(versteckt(eigen));
  const fs::path quelle = laufend_ordner() / "k.wav";
  schreibe_wav(quelle, ton(16000));
  const auto pfad = uebernehmen(quelle);
  ASSERT_TRUE(pfad);
  EXPECT_EQ(neben(*pfad)["owner_key"], "");
  owner("local");
  EXPECT_EQ(namen_von(alle()), std::vector<std::string>{eigen.filename().string()});
}

TEST_F(RettungTest, ADismissedEntryLeavesTheCardButStaysInTheTrayList) {
  const fs::path alt = gesichert(jetzt() - 5, "local");
  const fs::path neu = gesichert(jetzt(), "local");
  EXPECT_EQ(neueste()->pfad, neu);
  verstecke(neu);
  EXPECT_TRUE(versteckt(neu));
  EXPECT_EQ(neueste()->pfad, alt);
  EXPECT_EQ(namen_von(alle()), (std::vector<std::string>{neu.filename().string(), alt.filename().string()}));
  Json d = neben(alt);
  d["versteckt"] = "yes";
  d["retry_unsafe"] = "yes";
  neben_setzen(alt, d);
  EXPECT_EQ(neueste(), std::nullopt);
  EXPECT_FALSE(alle()[1].retry_unsafe) << "only the JSON value true marks it unsafe";
}

TEST_F(RettungTest, AWavWithoutSideFileBelongsToNobody) {
  const fs::path pfad = gesichert(jetzt(), "local");
  fs::remove(_neben(pfad));
  EXPECT_TRUE(alle().empty());
  EXPECT_EQ(verweigerung([&] { lade(pfad); }), "Rettung gehört nicht zum aktiven Konto");
  const auto e = _eintrag(pfad, true);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->owner_key, "");
  EXPECT_EQ(e->zeit, jetzt()) << "dated by its name";
  EXPECT_EQ(e->dauer_s, 1.0);
}

TEST_F(RettungTest, OnlyItemsDirectlyInTheRescueFolderAreEntries) {
  const fs::path pfad = gesichert(jetzt(), "local");
  const fs::path im_lauf = laufend_ordner() / "x.wav";
  schreibe_wav(im_lauf, ton(100));
  quorvel::testing::write_file(work() / "aussen.wav", wav_datei(1, 16, 16000, 10));
  EXPECT_EQ(_eintrag(im_lauf, true), std::nullopt);
  EXPECT_EQ(_eintrag(store() / ".." / ".." / "work" / "aussen.wav", true), std::nullopt);
  EXPECT_EQ(_eintrag(store() / "fehlt.wav", true), std::nullopt);
  const fs::path zurueck = store() / "_laufend" / ".." / pfad.filename();
  const auto e = _eintrag(zurueck);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->pfad, zurueck);
}

TEST_F(RettungTest, AnEntryWithoutTimeInNameOrSideFileIsDatedByItsModificationTime) {
  for (const char* name : {"umbenannt.wav", "2025-02-30_10-00-00_0m01s.wav"}) {
    SCOPED_TRACE(name);
    const fs::path pfad = store() / name;
    quorvel::testing::write_file(pfad, wav_datei(1, 16, 8000, name[0] == 'u' ? 16000 : 8000));
    neben_setzen(pfad, {{"owner_key", "local"}, {"sample_rate", 8000}});
    const auto e = _eintrag(pfad);
    ASSERT_TRUE(e);
    const auto mtime = std::chrono::file_clock::to_sys(fs::last_write_time(pfad));
    EXPECT_EQ(e->zeit, std::chrono::duration<double>(mtime.time_since_epoch()).count());
    EXPECT_EQ(e->dauer_s, name[0] == 'u' ? 2.0 : 1.0);
  }
}

TEST_F(RettungTest, ASideFileWithoutANumberWhereOneBelongsCostsThatEntryOnly) {
  const fs::path gut = gesichert(jetzt() - 1, "local");
  for (const Json& falsch : {Json("abc"), Json::array({1}), Json::object({{"a", 1}})}) {
    SCOPED_TRACE(falsch.dump());
    const fs::path schlecht = gesichert(jetzt(), "local", 2.0);
    Json d = neben(schlecht);
    d["t"] = falsch;
    neben_setzen(schlecht, d);
    EXPECT_EQ(namen_von(liste()), std::vector<std::string>{gut.filename().string()});
    EXPECT_EQ(aufraeumen(), 0);
    EXPECT_TRUE(fs::exists(_neben(schlecht))) << "its recording is still there";
    fs::remove(schlecht);
  }
}

TEST_F(RettungTest, AnAutomaticRetryNeedsACodeThatAllowsItAndNoUnsafeMark) {
  const fs::path erlaubt = gesichert(jetzt(), "local", 1.0, "D-402");
  const fs::path wiederhergestellt = gesichert(jetzt() - 1, "local", 1.0, "D-701");
  const Ton t = lade(erlaubt);
  EXPECT_EQ(t.sample_rate, 16000);
  EXPECT_EQ(t.samples[0], 8191.0f / 32768.0f);
  EXPECT_EQ(verweigerung([&] { lade(wiederhergestellt); }), "Rettung darf nicht automatisch wiederholt werden");
  EXPECT_EQ(lade_original(wiederhergestellt).samples.size(), 16000u);

  EXPECT_TRUE(markiere_unsicher(erlaubt, "local"));
  EXPECT_TRUE(markiere_unsicher(erlaubt, "local"));
  Json d = neben(erlaubt);
  EXPECT_EQ(d["retry_unsafe"], true);
  EXPECT_EQ(d["grund"], "D-402");
  EXPECT_EQ(verweigerung([&] { lade(erlaubt); }), "Rettung darf nicht automatisch wiederholt werden");
  EXPECT_EQ(lade_original(erlaubt).samples.size(), 16000u);
}

TEST_F(RettungTest, TheUnsafeMarkNeedsAnEntryOfTheNamedOwner) {
  const fs::path pfad = gesichert(jetzt(), "local");
  const fs::path lauf = laufend_ordner() / "k.wav";
  schreibe_wav(lauf, ton(10));
  quorvel::testing::write_file(store() / "x.teil", "x");
  quorvel::testing::write_file(work() / "aussen.wav", "x");
  struct Fall {
    fs::path pfad;
    std::string owner_key;
  };
  const Fall faelle[] = {{pfad, ""}, {pfad, "account:b"}, {lauf, "local"}, {store() / "x.teil", "local"},
                         {work() / "aussen.wav", "local"}, {store() / "fehlt.wav", "local"}};
  const std::string vorher = quorvel::testing::read_file(_neben(pfad));
  for (const auto& f : faelle) EXPECT_FALSE(markiere_unsicher(f.pfad, f.owner_key)) << f.pfad << f.owner_key;
  EXPECT_EQ(quorvel::testing::read_file(_neben(pfad)), vorher);
}

TEST_F(RettungTest, AnOwnerSwitchAtAnyMomentOfALoadRefusesIt) {
  const fs::path pfad = gesichert(jetzt(), "local");
  std::size_t fragen = 0;
  std::string letzte;
  for (;; ++fragen) {
    owner_wechselt(fragen, "account:b");
    letzte = verweigerung([&] { lade_original(pfad); });
    if (letzte == "geladen") break;
    ASSERT_LT(fragen, 20u);
    EXPECT_TRUE(letzte == "Rettung gehört nicht zum aktiven Konto" || letzte == "Rettung ist nicht zugeordnet" ||
                letzte == "Rettung gehört nicht mehr zum aktiven Konto")
        << letzte;
  }
  owner_wechselt(fragen - 1, "account:b");
  EXPECT_EQ(verweigerung([&] { lade_original(pfad); }), "Rettung gehört nicht mehr zum aktiven Konto")
      << "the check after reading";
}

TEST_F(RettungTest, AWavOfAnotherBitDepthIsRefusedWithItsDepth) {
  const fs::path pfad = store() / "tief.wav";
  quorvel::testing::write_file(pfad, wav_datei(1, 24, 16000, 100));
  neben_setzen(pfad, {{"owner_key", "local"}, {"grund", "D-401"}});
  try {
    lade_original(pfad);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "unerwartete Bittiefe: 24");
  }
}

TEST_F(RettungTest, DeletingWithoutOwnerTakesOnlyRecordingsOfTheRescueFolder) {
  const fs::path ohne_neben = gesichert(jetzt(), "account:x");
  fs::remove(_neben(ohne_neben));
  _entferne_ungefiltert(ohne_neben);
  EXPECT_FALSE(fs::exists(ohne_neben));
  const fs::path lauf = laufend_ordner() / "k.wav";
  schreibe_wav(lauf, ton(10));
  _entferne_ungefiltert(lauf);
  _entferne_ungefiltert(store() / "fehlt.wav");
  EXPECT_TRUE(fs::exists(lauf));

  const fs::path archiv = store() / "a.qva";
  quorvel::testing::write_file(archiv / "erkennung" / "audio.bin", "x");
  quorvel::testing::write_file(_neben(archiv), "{}");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::RemoveAll ? std::make_error_code(std::errc::device_or_resource_busy) : std::error_code{};
  });
  _entferne_ungefiltert(archiv);
  EXPECT_TRUE(fs::exists(archiv / "erkennung" / "audio.bin"));
  EXPECT_TRUE(fs::exists(_neben(archiv))) << "an archive that stays keeps its side file";
  file_ops::set_fault_injector(nullptr);
  _entferne_ungefiltert(archiv);
  EXPECT_FALSE(fs::exists(archiv));
  EXPECT_FALSE(fs::exists(_neben(archiv)));
}

}  // namespace
}  // namespace quorvel::rettung::testing
