#include "discord/bot/fassade.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <mutex>

#include "roh_klient.h"

namespace quorvel::discord_bot::fassade {
namespace {

using Json = nlohmann::json;
const std::string TOKEN = "0123456789abcdef0123456789abcdef";

struct FakeBackend : SprachBackend {
  std::mutex m;
  std::vector<std::string> rufe;
  std::size_t pcm_bytes = 0;
  std::string sprache;
  SttErgebnis stt(const std::string& pcm, const std::string& lang) override {
    std::lock_guard lock(m);
    rufe.push_back("stt");
    pcm_bytes = pcm.size();
    sprache = lang;
    return {"hallo welt", lang == "auto" ? "de" : lang, 12};
  }
  std::string tts(const std::string& text) override {
    std::lock_guard lock(m);
    rufe.push_back("tts:" + text);
    return "RIFF....WAVE";
  }
  nlohmann::json status() override {
    return {{"stt_modell", "ggml-small.bin"}, {"stt_geraet", "auto"}, {"stt_geladen", true}};
  }
  void laden(const std::string& was, const std::string& geraet, const std::string& modell) override {
    std::lock_guard lock(m);
    rufe.push_back("laden:" + was + ":" + geraet + ":" + modell);
  }
  void entladen(const std::string& was) override {
    std::lock_guard lock(m);
    if (was == "piper") throw BackendFehler(503, "Die Sprachausgabe läuft nicht");
    rufe.push_back("entladen:" + was);
  }
};

class FassadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = std::make_shared<FakeBackend>();
    fassade_ = std::make_unique<EngineFassade>(backend_, TOKEN);
    fassade_->starten();
  }
  void TearDown() override { fassade_->stoppen(); }

  std::string host() const { return "127.0.0.1:" + std::to_string(fassade_->port()); }
  // A request with a good Host and token unless `kopf` brings its own lines.
  std::string anfrage(const std::string& zeile, const std::string& kopf = "", const std::string& koerper = "",
                      bool wache = true) const {
    std::string s = zeile + " HTTP/1.1\r\n";
    if (wache) s += "Host: " + host() + "\r\nAuthorization: Bearer " + TOKEN + "\r\n";
    s += kopf;
    if (!koerper.empty()) s += "Content-Length: " + std::to_string(koerper.size()) + "\r\n";
    return s + "\r\n" + koerper;
  }
  testing::RohAntwort eine(const std::string& bytes) {
    testing::RohKlient k(fassade_->port());
    k.senden(bytes);
    auto a = k.antwort();
    EXPECT_TRUE(a);
    return a.value_or(testing::RohAntwort{});
  }
  static std::string fehler(const testing::RohAntwort& a) { return Json::parse(a.koerper).value("error", ""); }

  std::shared_ptr<FakeBackend> backend_;
  std::unique_ptr<EngineFassade> fassade_;
};

TEST(EngineFassade, TokenUnter16ZeichenWirdAbgelehnt) {
  auto backend = std::make_shared<FakeBackend>();
  try {
    EngineFassade f(backend, std::string(15, 'x'));
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Token zu kurz");
  }
  EngineFassade f(backend, std::string(16, 'x'));
  EXPECT_GT(f.port(), 0);
  EXPECT_EQ(f.url(), "http://127.0.0.1:" + std::to_string(f.port()));
  f.stoppen();
  f.stoppen();
}

struct WacheFall {
  const char* name;
  std::string kopf;  // Host, Origin and Authorization lines ("$P": own port, "$T": token)
  int status;
  const char* text;
};

class Wache : public FassadeTest, public ::testing::WithParamInterface<WacheFall> {};

TEST_P(Wache, HostDannOriginDannToken) {
  std::string kopf = GetParam().kopf;
  for (auto [was, durch] : {std::pair<std::string, std::string>{"$P", std::to_string(fassade_->port())},
                            std::pair<std::string, std::string>{"$T", TOKEN}}) {
    for (auto pos = kopf.find(was); pos != std::string::npos; pos = kopf.find(was)) kopf.replace(pos, 2, durch);
  }
  testing::RohKlient k(fassade_->port());
  k.senden("GET /gibtsnicht HTTP/1.1\r\n" + kopf + "\r\n");
  auto a = k.antwort();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, GetParam().status);
  EXPECT_EQ(fehler(*a), GetParam().text);
  // Every refusal of the guard closes the connection.
  EXPECT_TRUE(k.geschlossen());
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, Wache,
    ::testing::Values(
        WacheFall{"gut_ist_404", "Host: LOCALHOST:$P\r\nAuthorization: BEARER  $T\r\n", 404, "Unbekannter Pfad"},
        WacheFall{"ohne_port", "Host: localhost\r\nAuthorization: Bearer $T\r\n", 403, "Host nicht erlaubt"},
        WacheFall{"ipv6", "Host: [::1]:$P\r\nAuthorization: Bearer $T\r\n", 403, "Host nicht erlaubt"},
        WacheFall{"anderer_port", "Host: 127.0.0.1:1\r\nAuthorization: Bearer $T\r\n", 403, "Host nicht erlaubt"},
        WacheFall{"host_vor_token", "Host: x:$P\r\n", 403, "Host nicht erlaubt"},
        WacheFall{"leerer_origin", "Host: 127.0.0.1:$P\r\nOrigin:\r\nAuthorization: Bearer $T\r\n", 403,
                  "Anfragen mit Origin sind nicht erlaubt"},
        WacheFall{"tab", "Host: 127.0.0.1:$P\r\nAuthorization: Bearer\t$T\r\n", 401, "Nicht autorisiert"},
        WacheFall{"basic", "Host: 127.0.0.1:$P\r\nAuthorization: Basic $T\r\n", 401, "Nicht autorisiert"},
        WacheFall{"nackt", "Host: 127.0.0.1:$P\r\nAuthorization: $T\r\n", 401, "Nicht autorisiert"},
        WacheFall{"gross", "Host: 127.0.0.1:$P\r\nAuthorization: Bearer 0123456789ABCDEF0123456789abcdef\r\n", 401,
                  "Nicht autorisiert"},
        WacheFall{"ohne", "Host: 127.0.0.1:$P\r\n", 401, "Nicht autorisiert"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FassadeTest, AntwortKopfInFesterFolge) {
  auto a = eine(anfrage("GET /health"));
  EXPECT_EQ(a.status, 200);
  std::vector<std::string> namen;
  for (const auto& [k, _] : a.kopf) namen.push_back(k);
  EXPECT_EQ(namen, (std::vector<std::string>{"Server", "Date", "Content-Type", "Content-Length", "Cache-Control",
                                             "X-Content-Type-Options"}));
  EXPECT_EQ(a.feld("Server"), "QuorvelBot");
  EXPECT_EQ(a.feld("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(Json::parse(a.koerper),
            Json::parse(R"({"ok": true, "stt": {"model": "ggml-small.bin", "device": "auto", "loaded": true},
                            "tts": {"piper": false, "natural": false}, "voices": {"standard": true}})"));
  auto stimmen = Json::parse(eine(anfrage("GET /voices")).koerper);
  ASSERT_TRUE(stimmen.is_array());
  EXPECT_EQ(stimmen[0]["id"], "standard");
}

TEST_F(FassadeTest, MethodeUndPfad) {
  testing::RohKlient k(fassade_->port());
  k.senden(anfrage("HEAD /health"));
  k.naechste_ohne_koerper();
  auto head = k.antwort();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 405);
  EXPECT_NE(head->feld("Content-Length"), "0");
  EXPECT_EQ(head->koerper, "");
  EXPECT_EQ(eine(anfrage("PUT /tts")).status, 405);
  EXPECT_EQ(fehler(eine(anfrage("GET /health/"))), "Unbekannter Pfad");
  EXPECT_EQ(eine(anfrage("PATCH /health")).status, 501);
}

struct KoerperFall {
  const char* name;
  std::string kopf;
  std::string koerper;
  int status;
  const char* text;
  bool schliesst;
};

class Koerper : public FassadeTest, public ::testing::WithParamInterface<KoerperFall> {};

TEST_P(Koerper, WirdVorDemLesenBegrenzt) {
  testing::RohKlient k(fassade_->port());
  k.senden(anfrage("POST /tts", "Content-Type: application/json\r\n" + GetParam().kopf, "", true) + GetParam().koerper);
  auto a = k.antwort();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, GetParam().status);
  if (GetParam().text[0]) {
    EXPECT_EQ(fehler(*a), GetParam().text);
  }
  if (GetParam().schliesst) {
    EXPECT_TRUE(k.geschlossen());
  } else {
    k.senden(anfrage("GET /health"));
    auto weiter = k.antwort();
    ASSERT_TRUE(weiter);
    EXPECT_EQ(weiter->status, 200);
  }
}

std::string json_der_laenge(std::size_t n) {
  std::string s = "{\"text\": \"hallo\", \"x\": \"";
  s += std::string(n - s.size() - 2, 'y');
  return s + "\"}";
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, Koerper,
    ::testing::Values(
        KoerperFall{"genau_65536", "Content-Length: 65536\r\n", json_der_laenge(65536), 200, "", false},
        KoerperFall{"65537", "Content-Length: 65537\r\n", json_der_laenge(65537), 413, "Körper zu groß", true},
        KoerperFall{"neun_millionen", "Content-Length: 9000000\r\n", "", 413, "Körper zu groß", true},
        KoerperFall{"chunked", "Transfer-Encoding: gzip, chunked\r\n", "", 411, "Content-Length erforderlich", true},
        KoerperFall{"buchstaben", "Content-Length: 12abc\r\n", "", 400, "Content-Length ungültig", true},
        KoerperFall{"minus", "Content-Length: -1\r\n", "", 400, "Content-Length ungültig", true},
        KoerperFall{"leer_kein_json", "", "", 400, "Körper ist kein gültiges JSON", false},
        KoerperFall{"liste", "Content-Length: 2\r\n", "[]", 400, "Körper muss ein JSON-Objekt sein", false},
        KoerperFall{"kein_utf8", "Content-Length: 13\r\n", "{\"text\": \"\xff\"}", 400, "Körper ist kein gültiges JSON",
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FassadeTest, KurzerKoerperUndFalscherTyp) {
  {
    testing::RohKlient k(fassade_->port());
    k.senden(anfrage("POST /tts", "Content-Type: application/json\r\nContent-Length: 100\r\n") +
             std::string(50, ' '));
    k.halb_schliessen();
    auto a = k.antwort();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 400);
    EXPECT_EQ(fehler(*a), "Körper unvollständig");
  }
  testing::RohKlient k(fassade_->port());
  k.senden(anfrage("POST /tts", "Content-Type: text/plain\r\n", "{\"text\": \"x\"}"));
  auto a = k.antwort();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 415);
  EXPECT_EQ(fehler(*a), "Content-Type muss application/json sein");
  k.senden(anfrage("GET /health"));
  ASSERT_TRUE(k.antwort());
}

TEST_F(FassadeTest, Erkennung) {
  auto stt = [&](const std::string& abfrage, std::size_t bytes, const std::string& typ = "application/octet-stream") {
    return eine(anfrage("POST /stt" + abfrage, "Content-Type: " + typ + "\r\n", std::string(bytes, '\0')));
  };
  auto a = stt("", 4);
  EXPECT_EQ(Json::parse(a.koerper), Json::parse(R"({"text": "hallo welt", "lang": "de", "ms": 12})"));
  EXPECT_EQ(stt("?lang=DE", 2).status, 200);
  EXPECT_EQ(backend_->sprache, "de");
  EXPECT_EQ(stt("?lang=auto", 2).status, 200);
  EXPECT_EQ(stt("?lang=deu&lang=x", 2).status, 200);
  EXPECT_EQ(stt("?lang=", 2).status, 200);
  EXPECT_EQ(backend_->sprache, "de");
  EXPECT_EQ(eine(anfrage("POST /stt", "Content-Type: application/octet-stream\r\n")).status, 200);
  EXPECT_EQ(backend_->pcm_bytes, 0u);
  EXPECT_EQ(stt("", 960000, "application/octet-stream; x=1").status, 200);
  EXPECT_EQ(backend_->pcm_bytes, 960000u);
  EXPECT_EQ(stt("", 960001).status, 413);
  EXPECT_EQ(fehler(stt("", 3)), "PCM-Länge muss gerade sein (s16le)");
  for (const char* falsch : {"?lang=d", "?lang=de-DE", "?lang=deut"}) {
    testing::RohKlient k(fassade_->port());
    k.senden(anfrage(std::string("POST /stt") + falsch, "Content-Type: application/octet-stream\r\n", "ab"));
    auto r = k.antwort();
    ASSERT_TRUE(r);
    EXPECT_EQ(fehler(*r), "lang ungültig") << falsch;
    EXPECT_TRUE(k.geschlossen());
  }
  testing::RohKlient k(fassade_->port());
  k.senden(anfrage("POST /stt", "Content-Type: audio/wav\r\n", "ab"));
  EXPECT_EQ(k.antwort()->status, 415);
  EXPECT_TRUE(k.geschlossen());
}

struct TtsFall {
  const char* name;
  std::string koerper;
  int status;
  std::string text;
};

class Tts : public FassadeTest, public ::testing::WithParamInterface<TtsFall> {};

TEST_P(Tts, PrueftInSeinerFolge) {
  auto a = eine(anfrage("POST /tts", "Content-Type: application/json\r\n", GetParam().koerper));
  EXPECT_EQ(a.status, GetParam().status);
  if (a.status == 200) {
    EXPECT_EQ(a.feld("Content-Type"), "audio/wav");
    EXPECT_EQ(a.koerper, "RIFF....WAVE");
    EXPECT_EQ(backend_->rufe.back(), "tts:" + GetParam().text);
  } else {
    EXPECT_EQ(fehler(a), GetParam().text);
  }
}

std::string zeichen(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "ä";
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, Tts,
    ::testing::Values(
        TtsFall{"nur_text", R"({"text": " hallo "})", 200, "hallo"},
        TtsFall{"600", "{\"text\": \"  " + zeichen(600) + " \\n\"}", 200, zeichen(600)},
        TtsFall{"601", "{\"text\": \"" + zeichen(601) + "\"}", 413, "text länger als 600 Zeichen"},
        TtsFall{"leer", R"({"text": "   "})", 400, "text ist leer"},
        TtsFall{"kein_text", R"({"text": 5})", 400, "text fehlt oder ist kein Text"},
        TtsFall{"Piper", R"({"text": "a", "engine": "Piper"})", 400, "engine muss piper sein"},
        TtsFall{"natural", R"({"text": "a", "engine": "natural"})", 503, "Die natürliche Stimme gibt es in Quorvel nicht"},
        TtsFall{"lang_null", R"({"text": "a", "lang": null})", 400, "engine, lang und voice müssen Text sein"},
        TtsFall{"englisch", R"({"text": "a", "lang": "en"})", 400, "Es gibt nur Deutsch"},
        TtsFall{"stimme", R"({"text": "a", "voice": "x"})", 400, "Die Stimme gibt es nicht"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FassadeTest, LadenEntladenUndAbschalten) {
  auto post = [&](const std::string& pfad, const std::string& k) {
    return eine(anfrage("POST " + pfad, "Content-Type: application/json\r\n", k));
  };
  EXPECT_EQ(post("/load", R"({"what": "piper"})").status, 200);
  EXPECT_EQ(backend_->rufe.back(), "laden:piper:auto:auto");
  EXPECT_EQ(fehler(post("/unload", R"({"what": "stt", "model": 5})")), "model muss Text sein");
  EXPECT_EQ(post("/unload", R"({"what": "natural"})").status, 503);
  EXPECT_EQ(fehler(post("/load", R"({"what": null})")), "what muss stt oder piper sein");
  auto a = post("/unload", R"({"what": "piper"})");
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(fehler(a), "Die Sprachausgabe läuft nicht");

  EXPECT_EQ(fehler(eine(anfrage("POST /shutdown", "Transfer-Encoding: chunked\r\n"))), "Content-Length erforderlich");
  EXPECT_EQ(Json::parse(eine(anfrage("POST /shutdown", "", "egal")).koerper), Json::parse(R"({"ok": true})"));
  EXPECT_EQ(eine(anfrage("GET /health")).status, 200);
}

TEST(EngineFassade, AbschaltenRuftDenRueckrufAufEigenemFaden) {
  std::mutex m;
  std::condition_variable cv;
  bool gerufen = false;
  EngineFassade f(std::make_shared<FakeBackend>(), TOKEN, 0, [&] {
    std::lock_guard lock(m);
    gerufen = true;
    cv.notify_all();
  });
  f.starten();
  testing::RohKlient k(f.port());
  k.senden("POST /shutdown HTTP/1.1\r\nHost: localhost:" + std::to_string(f.port()) + "\r\nAuthorization: Bearer " +
           TOKEN + "\r\n\r\n");
  EXPECT_EQ(k.antwort()->status, 200);
  std::unique_lock lock(m);
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return gerufen; }));
}

}  // namespace
}  // namespace quorvel::discord_bot::fassade
