#include "discord/bot/modelle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "data_folders.h"
#include "discord/bot_kern/lokal.h"
#include "platform/net/http_server.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::discord_bot::modelle {
namespace {

namespace fs = std::filesystem;

// A sparse file of `bytes` that begins with `kopf`: sizes of gigabytes
// without the disk space.
void duenn(const fs::path& pfad, std::int64_t bytes, const std::string& kopf = "GGUF") {
  testing::write_file(pfad, kopf);
  fs::resize_file(pfad, static_cast<std::uintmax_t>(bytes));
}

TEST(Stufen, KatalogUndEmpfehlung) {
  ASSERT_EQ(STUFEN().size(), 3u);
  EXPECT_EQ(STUFEN()[1].url,
            "https://huggingface.co/Qwen/Qwen3-8B-GGUF/resolve/a6adef130ffb23ddaf1a62fec9dced968c9bc482/"
            "Qwen3-8B-Q4_K_M.gguf");
  EXPECT_EQ(stufe("quatsch"), nullptr);
  struct Fall {
    double grafik, ram;
    const char* stufe;
  };
  for (auto f : {Fall{20.0, 8, "stark"}, Fall{19.9, 64, "mittel"}, Fall{7.5, 16, "mittel"}, Fall{7.5, 15.9, "leicht"},
                 Fall{0, 64, "leicht"}, Fall{-1, 64, "leicht"}, Fall{4.5, 64, "leicht"}}) {
    EXPECT_EQ(empfehlung(f.grafik, f.ram), f.stufe) << f.grafik << " " << f.ram;
  }
}

class ModelleTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    h_ = work() / "home";
    ::unsetenv("OLLAMA_MODELS");
  }
  void TearDown() override {
    lokal::set_attribut_leser({});
    set_uhr({});
    DataFolderTest::TearDown();
  }
  // An Ollama model of the default registry with its blob.
  fs::path ollama(const std::string& modell, const std::string& tag, std::int64_t bytes, const std::string& kopf = "GGUF",
                  std::int64_t manifest_bytes = -1) {
    const auto basis = h_ / ".ollama" / "models";
    const std::string digest = "sha256-" + modell + tag;
    duenn(basis / "blobs" / digest, bytes, kopf);
    testing::write_file(basis / "manifests" / std::string(OLLAMA_REGISTRY) / "library" / modell / tag,
                        R"({"layers": [{"mediaType": "application/vnd.ollama.image.license", "digest": "sha256:x"},
                            {"mediaType": "application/vnd.ollama.image.model", "digest": "sha256:)" +
                            modell + tag + R"(", "size": )" +
                            std::to_string(manifest_bytes < 0 ? bytes : manifest_bytes) + "}]}");
    return basis / "blobs" / digest;
  }
  fs::path h_;
};

TEST_F(ModelleTest, ManifesteUndIhreNamen) {
  ollama("qwen3", "8b", MIN_GGUF_BYTES);
  const auto basis = h_ / ".ollama" / "models" / "manifests";
  testing::write_file(basis / std::string(OLLAMA_REGISTRY) / "someone" / "mymodel" / "latest",
                      R"({"layers": [{"mediaType": "application/vnd.ollama.image.model", "digest": "sha256:a"}]})");
  testing::write_file(basis / "hf.co" / "x" / "y" / "q4", R"({"layers": [{"mediaType": "a.image.model", "digest": "b"}]})");
  testing::write_file(basis / std::string(OLLAMA_REGISTRY) / "library" / "kaputt" / "1", "{kein json");
  testing::write_file(basis / std::string(OLLAMA_REGISTRY) / "library" / "ohne" / "1", R"({"layers": []})");
  std::set<std::string> namen;
  for (const auto& m : ollama_manifeste(h_)) namen.insert(m.name);
  EXPECT_EQ(namen, (std::set<std::string>{"qwen3:8b", "someone/mymodel:latest", "hf.co/x/y:q4"}));

  testing::ScopedEnv verlegt("OLLAMA_MODELS", " \"" + (work() / "anders").string() + "\" ");
  EXPECT_EQ(ollama_ordner(h_), work() / "anders");
  EXPECT_TRUE(ollama_manifeste(h_).empty());
}

TEST_F(ModelleTest, StufeVorhandenOllamaZuerstDannDieOrdner) {
  const Stufe& mittel = *stufe("mittel");
  EXPECT_EQ(stufe_vorhanden(mittel, h_), std::nullopt);
  // 5.2 GB is more than 3 % above the tier.
  ollama("qwen3", "8b", 5200000000);
  ollama("qwen3", "8b-wolke", mittel.bytes);
  ollama("qwen3", "8b-kopf", mittel.bytes, "XXXX");
  lokal::set_attribut_leser([](const fs::path& p) {
    return p.filename().string().ends_with("wolke") ? lokal::FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS : 0u;
  });
  const auto lm = h_ / ".lmstudio" / "models" / "qwen" / "sub" / "qwen3-8b-q4_k_m.gguf";
  duenn(lm, mittel.bytes - 1);
  EXPECT_EQ(stufe_vorhanden(mittel, h_), std::nullopt);
  duenn(lm, mittel.bytes);
  EXPECT_EQ(stufe_vorhanden(mittel, h_), lm);
  const auto blob = ollama("qwen3", "8b-q4_K_M", mittel.bytes);
  EXPECT_EQ(stufe_vorhanden(mittel, h_), blob);
  // Tags of no tier.
  EXPECT_EQ(stufe_vorhanden(*stufe("leicht"), h_), std::nullopt);
}

struct DateiFall {
  const char* name;
  std::string datei;  // below work(); empty: the typed text alone
  std::int64_t bytes;
  std::string kopf;
  const char* satz;
};

class DateiFehler : public ModelleTest, public ::testing::WithParamInterface<DateiFall> {};

TEST_P(DateiFehler, InSeinerFolge) {
  const auto& f = GetParam();
  std::string text = f.datei;
  if (f.bytes >= 0) {
    duenn(work() / f.datei, f.bytes, f.kopf);
    text = " \"" + (work() / f.datei).string() + "\" ";
  }
  lokal::set_attribut_leser([](const fs::path& p) {
    return p.filename() == "wolke.gguf" ? lokal::FILE_ATTRIBUTE_OFFLINE : 0u;
  });
  EXPECT_EQ(datei_fehler(text), f.satz);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, DateiFehler,
    ::testing::Values(DateiFall{"leer", "", -1, "", "Gib den Pfad zu einer GGUF-Datei ein."},
                      DateiFall{"quotes", "  \"\" ", -1, "", "Gib den Pfad zu einer GGUF-Datei ein."},
                      DateiFall{"unc", "\\\\server\\x.gguf", -1, "", "Nur Dateien auf diesem PC."},
                      DateiFall{"slashes", "//server/x.gguf", -1, "", "Nur Dateien auf diesem PC."},
                      DateiFall{"relativ", "x.gguf", -1, "", "Gib den ganzen Pfad an."},
                      DateiFall{"fehlt", "/gibt/es/nicht.gguf", -1, "", "Diese Datei gibt es nicht."},
                      DateiFall{"klein", "klein.gguf", 200000000, "GGUF", "Zu klein für ein Sprachmodell."},
                      DateiFall{"kein_kopf", "gross.gguf", 2000000000, "GGUX", "Das ist keine GGUF-Datei."},
                      DateiFall{"drei_bytes", "drei.gguf", 3, "GGU", "Das ist keine GGUF-Datei."},
                      DateiFall{"embed", "nomic-embed-text.Q8_0.gguf", 400000000, "GGUF", "Das ist kein Sprachmodell."},
                      DateiFall{"bge", "bge-m3.gguf", 400000000, "GGUF", "Das ist kein Sprachmodell."},
                      DateiFall{"whisper", "whisper-large.gguf", 400000000, "GGUF", "Das ist kein Sprachmodell."},
                      DateiFall{"eclipse", "eclipse-7b.gguf", 400000000, "GGUF", ""},
                      DateiFall{"xtts", "xtts-base.gguf", 400000000, "GGUF", ""},
                      DateiFall{"wolke", "wolke.gguf", 400000000, "GGUF", "Die Datei liegt nur in der Cloud."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelleTest, OrdnerIstKeineDatei) {
  fs::create_directories(work() / "ordner.gguf");
  EXPECT_EQ(datei_fehler((work() / "ordner.gguf").string()), "Diese Datei gibt es nicht.");
}

TEST_F(ModelleTest, GefundeneEinmalJeQuelleSortiertUndGemerkt) {
  double uhr = 100.0;
  set_uhr([&] { return uhr; });
  ollama("qwen3", "8b", MIN_GGUF_BYTES);
  duenn(h_ / ".lmstudio" / "models" / "b" / "Zeta.gguf", MIN_GGUF_BYTES);
  duenn(h_ / ".lmstudio" / "models" / "a" / "alpha.GGUF", MIN_GGUF_BYTES);
  duenn(h_ / ".lmstudio" / "models" / "klein.gguf", MIN_GGUF_BYTES - 1);
  duenn(h_ / ".lmstudio" / "models" / "mmproj-x.gguf", MIN_GGUF_BYTES);
  // A link to a folder is not walked: the hub's own links point at blobs.
  fs::create_directories(h_ / ".cache" / "huggingface" / "hub");
  fs::create_directory_symlink(h_ / ".lmstudio" / "models", h_ / ".cache" / "huggingface" / "hub" / "link");
  auto funde = gefundene(h_);
  std::vector<std::string> namen;
  for (const auto& e : funde) namen.push_back(e.quelle + ":" + e.name);
  EXPECT_EQ(namen, (std::vector<std::string>{"Ollama:qwen3:8b", "LM Studio:alpha", "LM Studio:Zeta"}));
  EXPECT_EQ(funde[1].mb, MIN_GGUF_BYTES / 1048576);
  EXPECT_EQ(funde[1].id, "datei:" + funde[1].pfad);

  duenn(h_ / ".lmstudio" / "models" / "neu.gguf", MIN_GGUF_BYTES);
  funde[0].name = "verändert";
  uhr += 29.9;
  EXPECT_EQ(gefundene(h_).size(), 3u);
  EXPECT_EQ(gefundene(h_)[0].name, "qwen3:8b");
  uhr += 0.1;
  EXPECT_EQ(gefundene(h_).size(), 4u);
}

TEST_F(ModelleTest, HubCacheEndetBeiVierzig) {
  set_uhr([] { return 0.0; });
  for (int i = 0; i < 50; ++i) duenn(h_ / ".cache" / "huggingface" / "hub" / ("m" + std::to_string(i) + ".gguf"), MIN_GGUF_BYTES);
  EXPECT_EQ(gefundene(h_).size(), MAX_FUNDE);
}

class OllamaLaeuft : public ::testing::Test {
 protected:
  void starten(std::function<std::string()> antwort) {
    server_ = std::make_unique<platform::net::HttpServer>(
        platform::net::ServerOptionen{}, [antwort](const platform::net::Anfrage& a, platform::net::Verbindung& v) {
          const auto body = a.pfad() == "/api/tags" ? antwort() : std::string("404");
          v.schreiben(body);
          v.schliessen_danach();
        });
    server_->starten();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_->port()) + "/"; }
  std::unique_ptr<platform::net::HttpServer> server_;
};

std::string ok(const std::string& json) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json;
}

TEST_F(OllamaLaeuft, ModelleOhneEinbettungen) {
  starten([] {
    return ok(R"({"models": [{"name": "Qwen3:8b", "size": 5242880000, "details": {"family": "qwen3"}},
                             {"name": "", "model": "alpha:1"}, {"name": "nomic-embed-text"},
                             {"name": "x", "details": {"family": "nomic-bert"}}, 5]})");
  });
  auto m = ollama_modelle(url());
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size(), 2u);
  EXPECT_EQ((*m)[0], (Eintrag{"ollama:alpha:1", "alpha:1", "Ollama läuft", "", 0}));
  EXPECT_EQ((*m)[1].mb, 5000);
}

TEST_F(OllamaLaeuft, UnbrauchbareAntwortHeisstLaeuftNicht) {
  for (std::string antwort : {std::string("HTTP/1.1 500 X\r\nContent-Length: 2\r\n\r\n{}"), ok("kein json"),
                              ok("{\"models\": [" + std::string(2000000, ' ') + "]}")}) {
    starten([antwort] { return antwort; });
    EXPECT_EQ(ollama_modelle(url()), std::nullopt);
    server_->stoppen();
  }
  starten([] { return ok("{\"models\": []}"); });
  EXPECT_EQ(ollama_modelle(url()), std::vector<Eintrag>{});
  EXPECT_EQ(ollama_modelle("http://127.0.0.1:9", 1.5), std::nullopt);
}

// The same list through an opener of the caller's: it is asked once with the
// list's address and the time limit, and whatever it gives or raises is read
// as the program's own client's answer would be.
TEST(OllamaOeffner, DieAntwortDesOeffnersWirdWieDieDesServersGelesen) {
  struct Fall {
    const char* wozu;
    std::function<GetAntwort()> antwort;
    std::optional<std::vector<std::string>> namen;
  } faelle[] = {
      {"a list", [] { return GetAntwort{200, R"({"models":[{"name":"b:1"},{"name":"A:2"},{"name":"all-minilm"}]})"}; },
       std::vector<std::string>{"A:2", "b:1"}},
      {"an empty list", [] { return GetAntwort{200, R"({"models":[]})"}; }, std::vector<std::string>{}},
      {"no list in it", [] { return GetAntwort{200, R"({"x":1})"}; }, std::vector<std::string>{}},
      {"status 500", [] { return GetAntwort{500, R"({"models":[]})"}; }, std::nullopt},
      {"status 0", [] { return GetAntwort{0, ""}; }, std::nullopt},
      {"not JSON", [] { return GetAntwort{200, "<html>"}; }, std::nullopt},
      {"raises", []() -> GetAntwort { throw std::runtime_error("refused"); }, std::nullopt},
      // Read only up to the cap, so a valid list past it is cut and refused.
      {"past the cap", [] { return GetAntwort{200, "{\"models\": [" + std::string(OLLAMA_MAX_BYTES, ' ') + "]}"}; },
       std::nullopt},
      {"just under the cap",
       [] { return GetAntwort{200, "{\"models\": [" + std::string(OLLAMA_MAX_BYTES - 14, ' ') + "]}"}; },
       std::vector<std::string>{}},
  };
  for (const auto& f : faelle) {
    std::vector<std::pair<std::string, double>> gefragt;
    const auto m = ollama_modelle("http://127.0.0.1:11434//", 0.7, [&](const std::string& url, double zeit) {
      gefragt.emplace_back(url, zeit);
      return f.antwort();
    });
    ASSERT_EQ(gefragt.size(), 1u) << f.wozu;
    EXPECT_EQ(gefragt[0].first, "http://127.0.0.1:11434/api/tags") << f.wozu;
    EXPECT_EQ(gefragt[0].second, 0.7) << f.wozu;
    ASSERT_EQ(m.has_value(), f.namen.has_value()) << f.wozu;
    if (!m) continue;
    std::vector<std::string> namen;
    for (const auto& e : *m) namen.push_back(e.name);
    EXPECT_EQ(namen, *f.namen) << f.wozu;
  }
}

}  // namespace
}  // namespace quorvel::discord_bot::modelle
