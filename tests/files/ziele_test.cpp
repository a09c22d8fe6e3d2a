#include "files/konverter/ziele.h"
#include "files/konverter/ziele_verstehen.h"
#include "files/konverter/ziele_tonwerk/dienste.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace quorvel::konverter::ziele {
namespace {

Faehigkeiten alles() {
  Faehigkeiten f;
  f.h264 = "libx264";
  f.mpeg4 = f.vp9 = f.aac = f.opus = f.mp3 = f.flac = f.pcm = f.webp = f.avif = f.av_da = true;
  f.av1 = "libsvtav1";
  return f;
}

Erkannt datei(Typ typ, const std::string& format, bool ton = true) {
  Erkannt e("d." + format, typ, format, erkennung::format(format) ? erkennung::format(format)->name : format);
  e.hat_ton = ton;
  return e;
}

std::vector<std::string> ids(const std::vector<Ziel>& liste) {
  std::vector<std::string> aus;
  for (const auto& z : liste) aus.push_back(z.id);
  return aus;
}

TEST(Katalog, RecordsAndTables) {
  EXPECT_EQ(Optionen{}.qualitaet, Qualitaet::AUSGEWOGEN);
  EXPECT_FALSE(Optionen{}.zielgroesse_mb || Optionen{}.extra || Optionen{}.max_breite);
  EXPECT_EQ(Faehigkeiten{}, Faehigkeiten{});
  EXPECT_TRUE(Faehigkeiten{}.h264.empty() && !Faehigkeiten{}.av_da);
  EXPECT_EQ(DEFS().size(), 21u);
  int format_ziele = 1;  // "klein"
  for (const auto& d : DEFS()) format_ziele += ist_format_ziel(d.id);
  EXPECT_EQ(format_ziele, 22);
  EXPECT_TRUE(ist_format_ziel("klein"));
  EXPECT_FALSE(def("klein"));
  EXPECT_EQ(def("mp4")->endung, def("av1")->endung);
  EXPECT_TRUE(def("gif")->qualitaet && !def("gif")->zielgroesse);
  EXPECT_TRUE(noch_nicht("pptx", "pdf"));
  EXPECT_FALSE(noch_nicht("jpg", "pdf"));
  EXPECT_EQ(reihe(Typ::DOKUMENT, "pptx"), std::vector<std::string>{"pdf"});
  EXPECT_TRUE(reihe(Typ::UNBEKANNT, "zip").empty());
  EXPECT_EQ(wert(Qualitaet::KLEINSTE), "kleinste");
  EXPECT_EQ(QUALITAET_NAMEN(Qualitaet::KLEINSTE), "Kleinste Datei");
}

TEST(Faehigkeiten, MeasuredByTheProbeInItsOrder) {
  std::vector<std::string> gefragt;
  const auto sonde = [&](std::set<std::string> da, bool av = true) {
    FaehigkeitenSonde s;
    s.av_laedt = [av] { return av; };
    s.encoder_da = [&gefragt, da](const std::string& n) {
      gefragt.push_back(n);
      return da.count(n) > 0;
    };
    s.mf_oeffnet = [da](const std::string& n) { return da.count(n + "+oeffnet") > 0; };
    s.webp = [] { return true; };
    s.avif = []() -> bool { throw std::runtime_error("no"); };
    return s;
  };
  struct Fall {
    std::set<std::string> da;
    const char* h264;
  };
  for (const auto& f : {Fall{{"libx264", "libopenh264"}, "libx264"}, Fall{{"libopenh264"}, "libopenh264"},
                        Fall{{"h264_mf", "h264_mf+oeffnet"}, "h264_mf"}, Fall{{"h264_mf"}, ""}}) {
    gefragt.clear();
    EXPECT_EQ(messen(sonde(f.da)).h264, f.h264);
    if (std::string(f.h264) == "libx264") {
      EXPECT_EQ(std::count(gefragt.begin(), gefragt.end(), "h264_mf"), 0);
    }
  }
  const Faehigkeiten ohne_av = messen(sonde({"libx264", "aac"}, false));
  EXPECT_FALSE(ohne_av.av_da || ohne_av.aac || ohne_av.mpeg4);
  EXPECT_TRUE(ohne_av.h264.empty() && ohne_av.av1.empty());
  EXPECT_TRUE(ohne_av.webp);   // the image library answers on its own
  EXPECT_FALSE(ohne_av.avif);  // its question failed: absent, the WebP answer kept
}

// The text form the program's capability probe hands over from its child:
// every field comes back, and anything but the whole object is no answer.
TEST(Faehigkeiten, TheirTextFormCarriesEveryFieldAndRefusesAnyOther) {
  Faehigkeiten f;
  f.h264 = "libopenh264";
  f.vp9 = f.opus = f.pcm = f.avif = f.av_da = true;
  f.av1 = "libsvtav1";
  EXPECT_EQ(faehigkeiten_aus_text(faehigkeiten_text(f)), f);
  EXPECT_EQ(faehigkeiten_aus_text(faehigkeiten_text(Faehigkeiten{})), Faehigkeiten{});
  const std::string ganz = faehigkeiten_text(f);
  auto ohne = nlohmann::json::parse(ganz);
  ohne.erase("av_da");
  auto falsch = nlohmann::json::parse(ganz);
  falsch["mp3"] = "ja";
  auto falsch_text = nlohmann::json::parse(ganz);
  falsch_text["h264"] = true;
  for (const std::string& text : {std::string(), std::string("kaputt"), ganz.substr(0, ganz.size() - 1),
                                  std::string("[") + ganz + "]", ohne.dump(), falsch.dump(), falsch_text.dump()}) {
    EXPECT_EQ(faehigkeiten_aus_text(text), std::nullopt) << text;
  }
}

// A measurement set for the process answers the first question and every
// new measurement; one that answers nothing, or throws, leaves the probe to
// run here.
TEST(Faehigkeiten, AMeasurementElsewhereAnswersAndWithoutAnAnswerTheProbeRunsHere) {
  faehigkeiten_setzen(std::nullopt);
  const Faehigkeiten hier = messen(echte_sonde());
  Faehigkeiten fremd;
  fremd.flac = true;
  int gefragt = 0;
  std::optional<Faehigkeiten> antwort = fremd;
  messung_setzen([&]() -> std::optional<Faehigkeiten> {
    ++gefragt;
    return antwort;
  });
  EXPECT_EQ(faehigkeiten(), fremd);
  EXPECT_EQ(faehigkeiten(), fremd);
  EXPECT_EQ(gefragt, 1) << "measured once and kept";
  antwort.reset();
  EXPECT_EQ(faehigkeiten(true), hier);
  EXPECT_EQ(gefragt, 2);
  messung_setzen([]() -> std::optional<Faehigkeiten> { throw std::runtime_error("kein Kind"); });
  EXPECT_EQ(faehigkeiten(true), hier);
  messung_setzen(nullptr);
  faehigkeiten_setzen(std::nullopt);
}

TEST(Faehigkeiten, CachedUntilMeasuredAgainOrSet) {
  Faehigkeiten fest;
  fest.mp3 = true;
  faehigkeiten_setzen(fest);
  EXPECT_EQ(faehigkeiten(), fest);
  EXPECT_EQ(faehigkeiten_ptr(), faehigkeiten_ptr());
  faehigkeiten_setzen(std::nullopt);
  // This installation, measured for real: the build's FFmpeg has both.
  const Faehigkeiten echt = faehigkeiten();
  EXPECT_TRUE(echt.av_da);
  EXPECT_EQ(echt.h264, "libx264");
  EXPECT_EQ(echt.av1, "libsvtav1");
  EXPECT_TRUE(hat_encoder("aac"));
  EXPECT_FALSE(hat_encoder("gibt-es-nicht"));
}

// The workshop's models count as absent, whatever lies beside the test
// binary (the voice-activity model does, for the tests that need it).
struct OhneModelle {
  OhneModelle() {
    auto d = ziele_tonwerk::standard_dienste();
    d.vad_da = [] { return false; };
    d.uebersetzer_da = [](const std::string&, const std::string&) { return false; };
    ziele_tonwerk::dienste_setzen(std::move(d));
  }
  ~OhneModelle() { ziele_tonwerk::dienste_setzen(std::nullopt); }
};

TEST(ZieleFuer, ListsInTheirOrder) {
  const OhneModelle ohne;
  struct Fall {
    const char* name;
    Erkannt e;
    Faehigkeiten f;
    ZieleOptionen opt;
    std::vector<std::string> ids;
  };
  Faehigkeiten ohne_webm = alles();
  ohne_webm.vp9 = false;
  Erkannt unlesbar = datei(Typ::VIDEO, "mp4");
  unlesbar.lesbar = false;
  const Fall faelle[] = {
      // The audio workshop's targets follow the formats (their models are absent here).
      {"video", datei(Typ::VIDEO, "mov"), alles(), {},
       {"mp4", "klein", "mp3", "gif", "webm", "av1", "m4a", "wav", "aufraeumen", "stille", "uebersetzt_hoeren"}},
      {"mp4 video", datei(Typ::VIDEO, "mp4"), alles(), {},
       {"klein", "mp3", "gif", "webm", "av1", "m4a", "wav", "aufraeumen", "stille", "uebersetzt_hoeren"}},
      {"silent video", datei(Typ::VIDEO, "mov", false), alles(), {}, {"mp4", "klein", "gif", "webm", "av1"}},
      {"unavailable last", datei(Typ::VIDEO, "mov", false), ohne_webm, {}, {"mp4", "klein", "gif", "av1", "webm"}},
      {"audio", datei(Typ::AUDIO, "wav"), alles(), {},
       {"mp3", "m4a", "klein", "ogg", "flac", "aufraeumen", "stille", "uebersetzt_hoeren"}},
      {"image", datei(Typ::BILD, "png"), alles(), {}, {"jpg", "webp", "klein", "avif", "ico", "pdf", "text_aus_bild"}},
      {"text, formats only", datei(Typ::DOKUMENT, "txt"), alles(), {true, true}, {"docx", "html", "md", "pdf"}},
      {"unknown", datei(Typ::UNBEKANNT, "zip"), alles(), {}, {}},
      {"unreadable", unlesbar, alles(), {}, {}},
  };
  for (const auto& f : faelle) EXPECT_EQ(ids(ziele_fuer(f.e, f.f, f.opt)), f.ids) << f.name;
}

TEST(ZieleFuer, NamesReasonsAndHints) {
  const auto liste = ziele_fuer(datei(Typ::VIDEO, "mov"), alles());
  std::map<std::string, Ziel> nach_id;
  for (const auto& z : liste) nach_id[z.id] = z;
  EXPECT_EQ(nach_id["mp3"].name.text(), "MP3 (nur Ton)");
  EXPECT_EQ(nach_id["mp3"].name.k(), "konv.ziel.mp3Ton");
  EXPECT_TRUE(nach_id["mp3"].nur_ton);
  EXPECT_EQ(nach_id["m4a"].name.text(), "M4A (AAC) (nur Ton)");
  EXPECT_EQ(nach_id["wav"].name.text(), "WAV (verlustfrei, groß) (nur Ton)");
  EXPECT_TRUE(nach_id["wav"].verlustfrei);
  EXPECT_EQ(nach_id["gif"].name.text(), "GIF (Kurzfilm)");
  EXPECT_FALSE(nach_id["klein"].verlustfrei);

  struct Fall {
    const char* name;
    Faehigkeiten f;
    const char* id;
    bool verfuegbar;
    const char* grund;
    const char* hinweis_key;
  };
  Faehigkeiten mpeg4 = alles();
  mpeg4.h264.clear();
  Faehigkeiten mpeg4_ohne_aac = mpeg4;
  mpeg4_ohne_aac.aac = false;
  Faehigkeiten nichts = alles();
  nichts.h264.clear();
  nichts.mpeg4 = nichts.vp9 = false;
  Faehigkeiten ohne_av = alles();
  ohne_av.av_da = false;
  const Fall faelle[] = {
      {"mpeg4 only", mpeg4, "mp4", true, "", "konv.m.mpeg4Hinweis"},
      {"mpeg4 without aac", mpeg4_ohne_aac, "mp4", false, "MP4 ist in dieser Fassung noch nicht eingebaut.", ""},
      {"neither", nichts, "mp4", false, "MP4 ist in dieser Fassung noch nicht eingebaut.", ""},
      {"small needs some encoder", nichts, "klein", false, "Kleiner machen geht in dieser Fassung für Video noch nicht.",
       ""},
      {"no media", ohne_av, "mp3", false, "Die Medien-Bausteine fehlen in dieser Installation.", ""},
      {"no media, small", ohne_av, "klein", true, "", ""},
  };
  for (const auto& f : faelle) {
    const auto l = ziele_fuer(datei(Typ::VIDEO, "mov"), f.f);
    const auto it = std::find_if(l.begin(), l.end(), [&](const Ziel& z) { return z.id == f.id; });
    ASSERT_NE(it, l.end()) << f.name;
    EXPECT_EQ(it->verfuegbar, f.verfuegbar) << f.name;
    EXPECT_EQ(it->grund.text(), f.grund) << f.name;
    EXPECT_EQ(it->hinweis.k(), f.hinweis_key) << f.name;
  }
  const auto text = ziele_fuer(datei(Typ::DOKUMENT, "txt"), alles(), {true, true});
  EXPECT_EQ(text.back().grund.text(), "Textdatei nach PDF ist noch nicht eingebaut.");
  EXPECT_EQ(kleiner_ziel(datei(Typ::BILD, "gif"), alles()).endung, ".gif");
  EXPECT_EQ(kleiner_ziel(datei(Typ::BILD, "avif"), alles()).endung, ".avif");
  EXPECT_EQ(kleiner_ziel(datei(Typ::BILD, "bmp"), alles()).endung, ".webp");
  EXPECT_EQ(kleiner_ziel(datei(Typ::VIDEO, "mov"), nichts).endung, ".webm");
}

TEST(PruefePassung, TheCases) {
  const OhneModelle ohne;
  Erkannt unlesbar = datei(Typ::VIDEO, "mp4");
  unlesbar.lesbar = false;
  Erkannt mit_grund = unlesbar;
  mit_grund.grund = texte::T("konv.m.defekt", "Kaputt.");
  Faehigkeiten nichts = alles();
  nichts.h264.clear();
  nichts.mpeg4 = nichts.vp9 = false;
  struct Fall {
    const char* name;
    Erkannt e;
    const char* id;
    Faehigkeiten f;
    bool kleiner;
    bool passt, schon;
    const char* grund;
    const char* ziel_id;
  };
  const Fall faelle[] = {
      {"unreadable", unlesbar, "mp3", alles(), false, false, false, "Diese Datei lässt sich nicht lesen.", "mp3"},
      {"own reason", mit_grund, "mp3", alles(), false, false, false, "Kaputt.", "mp3"},
      {"unknown", datei(Typ::UNBEKANNT, "zip"), "mp3", alles(), false, false, false,
       "Diese Dateiart kennt Quorvel nicht.", "mp3"},
      {"same format", datei(Typ::VIDEO, "mp4"), "mp4", alles(), false, false, true,
       "Die Datei ist schon im Format MP4. Du kannst sie aber kleiner machen.", "mp4"},
      {"same format, smaller", datei(Typ::VIDEO, "mp4"), "mp4", alles(), true, true, false, "", "klein"},
      {"same format, smaller impossible", datei(Typ::VIDEO, "mp4"), "mp4", nichts, true, false, true,
       "Die Datei ist schon im Format MP4. Du kannst sie aber kleiner machen.", "mp4"},
      {"not offered", datei(Typ::AUDIO, "mp3"), "png", alles(), false, false, false,
       "PNG passt nicht zu dieser Datei (MP3). Das geht stattdessen:", "png"},
      {"outside the catalogue", datei(Typ::AUDIO, "mp3"), "xyz", alles(), false, false, false,
       "xyz passt nicht zu dieser Datei (MP3). Das geht stattdessen:", "xyz"},
      {"fits", datei(Typ::AUDIO, "mp3"), "m4a", alles(), false, true, false, "", "m4a"},
  };
  for (const auto& f : faelle) {
    const Passung p = pruefe_passung(f.e, f.id, f.f, f.kleiner);
    EXPECT_EQ(p.passt, f.passt) << f.name;
    EXPECT_EQ(p.schon_im_format, f.schon) << f.name;
    EXPECT_EQ(p.grund.text(), f.grund) << f.name;
    EXPECT_EQ(p.ziel_id, f.ziel_id) << f.name;
  }
  const Passung p = pruefe_passung(datei(Typ::AUDIO, "mp3"), "png", alles());
  EXPECT_EQ(ids(p.alternativen), (std::vector<std::string>{"m4a", "klein", "ogg", "flac", "wav", "aufraeumen"}));
  EXPECT_EQ(texte::als_dict(p.grund)["p"]["ziel"], "@konv.ziel.png");
  EXPECT_TRUE(pruefe_passung(unlesbar, "mp3", alles()).alternativen.empty());
}

// With Understand targets registered: their place depends on the source.
TEST(ZieleFuer, UnderstandTargetsJoinTheList) {
  for (const char* id : {"v_text", "v_md"}) {
    ziele_verstehen::VerstehenZiel z;
    z.id = id;
    z.name = texte::T(id);
    z.endung = ".txt";
    z.typen = {Typ::AUDIO, Typ::VIDEO};
    ziele_verstehen::registriere(z);
  }
  const auto video = ids(ziele_fuer(datei(Typ::VIDEO, "mov", false), alles()));
  EXPECT_EQ(video, (std::vector<std::string>{"mp4", "klein", "gif", "webm", "av1", "v_text"}));
  const auto voll = ids(ziele_fuer(datei(Typ::VIDEO, "mov", false), alles(), {false, false}));
  EXPECT_EQ(voll.front(), "v_md");
  EXPECT_EQ(ziel_finden(datei(Typ::VIDEO, "mov", false), "v_md", alles())->gruppe, "verstehen");
  const auto ton = ids(ziele_fuer(datei(Typ::AUDIO, "wav"), alles()));
  EXPECT_EQ(ton.front(), "v_md");
  EXPECT_EQ(ids(ziele_fuer(datei(Typ::AUDIO, "wav"), alles(), {true, true})).front(), "mp3");
  EXPECT_FALSE(ziel_finden(datei(Typ::AUDIO, "wav"), "gibt-es-nicht", alles()));
  ziele_verstehen::entferne("v_text");
  ziele_verstehen::entferne("v_md");
}

}  // namespace
}  // namespace quorvel::konverter::ziele
