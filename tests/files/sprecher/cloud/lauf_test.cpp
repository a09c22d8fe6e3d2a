#include "files/sprecher/cloud/lauf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "core/cancel_event.h"
#include "data_folders.h"
#include "files/sprecher/fehler.h"
#include "test_files.h"

namespace quorvel::sprecher::cloud {
namespace {

namespace fs = std::filesystem;
using fehler::SprecherFehler;
using Json = nlohmann::ordered_json;

// A consent whose answers the test sets one by one; the last one repeats.
class Antworten : public Zustimmung {
 public:
  explicit Antworten(std::vector<bool> a) : a_(std::move(a)) {}
  bool erteilt() const noexcept override {
    const std::size_t i = std::min(gefragt.fetch_add(1), a_.size() - 1);
    return a_[i];
  }
  void erteilen(std::string_view) override {}
  void widerrufen() override {}
  mutable std::atomic<std::size_t> gefragt{0};

 private:
  std::vector<bool> a_;
};

std::vector<float> ton(double sekunden, double hz = 440.0) {
  std::vector<float> s(static_cast<std::size_t>(sekunden * 16000));
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.3F * static_cast<float>(std::sin(2 * M_PI * hz * i / 16000.0));
  return s;
}

struct Fake {
  Gesendet antwort{200, R"({"segments": [{"start": 0, "end": 1, "speaker": "A", "text": "Hallo"}]})"};
  std::function<void()> waehrend;
  int aufrufe = 0;
  Kopf kopf;
  std::string koerper;
  double zeitlimit = 0;
  Senden senden() {
    return [this](const Kopf& k, const std::string& b, double z, std::function<bool()>) {
      ++aufrufe;
      kopf = k;
      koerper = b;
      zeitlimit = z;
      if (waehrend) waehrend();
      return antwort;
    };
  }
};

std::string code_von(const std::function<void()>& f) {
  try {
    f();
  } catch (const SprecherFehler& e) {
    return e.code + (e.detail.empty() ? "" : "/" + e.detail);
  }
  return "ok";
}

Schluessel key(const char* k = "sk-test") {
  return [k]() -> std::optional<std::string> { return k ? std::optional<std::string>(k) : std::nullopt; };
}

TEST(SprecherCloudLauf, RequestByteForByte) {
  Fake fake;
  const auto z = std::make_shared<Antworten>(std::vector<bool>{true});
  const CloudSprecher c(key(), z, fake.senden());
  const auto audio = ton(1.0);
  TrennOptionen o;
  o.sprache = "de-DE-x";
  o.anzahl = 5;
  const auto [e, saetze] = c.trenne(audio, o);
  ASSERT_EQ(fake.aufrufe, 1);
  EXPECT_EQ(fake.zeitlimit, 600.0);
  ASSERT_EQ(fake.kopf.size(), 3U);
  EXPECT_EQ(fake.kopf[0], (std::pair<std::string, std::string>{"Authorization", "Bearer sk-test"}));
  std::smatch m;
  const std::string typ = fake.kopf[1].second;
  ASSERT_TRUE(std::regex_match(typ, m, std::regex("multipart/form-data; boundary=(----quorvel[0-9a-f]{32})")));
  EXPECT_EQ(fake.kopf[1].first, "Content-Type");
  EXPECT_EQ(fake.kopf[2], (std::pair<std::string, std::string>{"Content-Length", std::to_string(fake.koerper.size())}));
  const std::string g = m[1];
  const std::string mp3 = _mp3(audio);
  auto teil = [&](const char* name, const char* wert) {
    return "--" + g + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + wert + "\r\n";
  };
  EXPECT_EQ(fake.koerper, teil("model", "gpt-4o-transcribe-diarize") + teil("response_format", "diarized_json") +
                              teil("chunking_strategy", "auto") + teil("language", "de-DE") + "--" + g +
                              "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"ton.mp3\"\r\n"
                              "Content-Type: audio/mpeg\r\n\r\n" +
                              mp3 + "\r\n--" + g + "--\r\n");
  EXPECT_EQ(e.anzahl, 1);
  EXPECT_DOUBLE_EQ(e.dauer_s, 1.0);
  EXPECT_EQ(saetze, Json::parse(R"([{"spur": "datei", "start_s": 0.0, "ende_s": 1.0, "text": "Hallo", "sprecher": "S1"}])"));

  // No language, or an empty one, sends no language part; a new boundary each time.
  for (const std::optional<std::string>& sprache : {std::optional<std::string>(), std::optional<std::string>("")}) {
    TrennOptionen ohne;
    ohne.sprache = sprache;
    c.trenne(audio, ohne);
    EXPECT_EQ(fake.koerper.find("name=\"language\""), std::string::npos);
    EXPECT_EQ(fake.koerper.find(g), std::string::npos);
  }
}

TEST(SprecherCloudLauf, ChecksBeforeSending) {
  struct Fall {
    std::vector<bool> zustimmung;
    const char* schluessel;
    std::size_t samples;
    const char* code;
    bool gesendet;
  } faelle[] = {
      {{false}, "sk", 16000, "keine_zustimmung", false},
      // Withdrawn while the MP3 was made: nothing leaves the machine.
      {{true, false}, "sk", 16000, "keine_zustimmung", false},
      {{true}, nullptr, 16000, "kein_schluessel", false},
      {{true}, "", 16000, "kein_schluessel", false},
      {{true}, "sk", 4799, "zu_kurz", false},
      {{true}, "sk", 4800, "ok", true},
  };
  for (const auto& f : faelle) {
    Fake fake;
    int key_gefragt = 0;
    const char* k = f.schluessel;
    const Schluessel s = [&key_gefragt, k]() -> std::optional<std::string> {
      ++key_gefragt;
      return k ? std::optional<std::string>(k) : std::nullopt;
    };
    const CloudSprecher c(s, std::make_shared<Antworten>(f.zustimmung), fake.senden());
    const std::vector<float> audio(f.samples, 0.1F);
    EXPECT_EQ(code_von([&] { c.trenne(audio); }), f.code) << f.code << " " << f.samples;
    EXPECT_EQ(fake.aufrufe, f.gesendet ? 1 : 0) << f.code;
    if (!f.zustimmung[0]) {
      EXPECT_EQ(key_gefragt, 0);
    }
  }
  const CloudSprecher wirft([]() -> std::optional<std::string> { throw std::runtime_error("kaputt"); },
                            std::make_shared<Antworten>(std::vector<bool>{true}), Fake().senden());
  EXPECT_EQ(wirft.bereit(), (std::pair<bool, std::string>{false, "kein_schluessel"}));
  EXPECT_EQ(code_von([&] { wirft.trenne(ton(1)); }), "kein_schluessel");
  int gefragt = 0;
  const CloudSprecher ohne([&]() -> std::optional<std::string> { return ++gefragt, "sk"; },
                           std::make_shared<Antworten>(std::vector<bool>{false}), Fake().senden());
  EXPECT_EQ(ohne.bereit(), (std::pair<bool, std::string>{false, "keine_zustimmung"}));
  EXPECT_EQ(gefragt, 0);
  EXPECT_EQ(CloudSprecher(key(), std::make_shared<Antworten>(std::vector<bool>{true}), Fake().senden()).bereit(),
            (std::pair<bool, std::string>{true, ""}));
}

TEST(SprecherCloudLauf, TheUploadLimitIsInclusive) {
  const auto audio = ton(2.0);
  const std::size_t groesse = _mp3(audio).size();
  for (const auto& [grenze, code] : {std::pair{groesse, "ok"}, std::pair{groesse - 1, "zu_gross"}}) {
    Fake fake;
    const CloudSprecher c(key(), std::make_shared<Antworten>(std::vector<bool>{true}), fake.senden(), grenze);
    EXPECT_EQ(code_von([&] { c.trenne(audio); }), code);
    EXPECT_EQ(fake.aufrufe, std::string(code) == "ok" ? 1 : 0);
  }
}

TEST(SprecherCloudLauf, AnswersAndTransportFailures) {
  struct Fall {
    long status;
    const char* code;
  } faelle[] = {{200, "ok"}, {401, "kein_schluessel/401"}, {500, "cloud_antwort/http 500"}, {201, "cloud_antwort/http 201"}};
  for (const auto& f : faelle) {
    Fake fake;
    fake.antwort.status = f.status;
    const CloudSprecher c(key(), std::make_shared<Antworten>(std::vector<bool>{true}), fake.senden());
    EXPECT_EQ(code_von([&] { c.trenne(ton(1)); }), f.code);
  }
  auto mit = [](Senden s) {
    return code_von([&] { CloudSprecher(key(), std::make_shared<Antworten>(std::vector<bool>{true}), s).trenne(ton(1)); });
  };
  EXPECT_EQ(mit([](const Kopf&, const std::string&, double, std::function<bool()>) -> Gesendet {
              throw SprecherFehler("zu_gross", "eigen");
            }),
            "zu_gross/eigen");
  EXPECT_EQ(mit([](const Kopf&, const std::string&, double, std::function<bool()>) -> Gesendet {
              throw std::runtime_error("sk-test at host");
            }),
            "netz/Fehler");
}

TEST(SprecherCloudLauf, ACancelDuringTheRequestDiscardsALateSuccess) {
  core::CancelEvent abbruch;
  Fake fake;
  fake.waehrend = [&] { abbruch.set(); };
  const CloudSprecher c(key(), std::make_shared<Antworten>(std::vector<bool>{true}), fake.senden());
  TrennOptionen o;
  o.abbrechen = &abbruch;
  std::vector<double> anteile;
  o.fortschritt = [&](double a, std::string_view) {
    anteile.push_back(a);
    throw std::runtime_error("Anzeige kaputt");
  };
  EXPECT_EQ(code_von([&] { c.trenne(ton(1), o); }), "abgebrochen");
  EXPECT_EQ(fake.aufrufe, 1);
  EXPECT_EQ(anteile, std::vector<double>{0.05});
  // Set before: nothing is encoded or sent.
  Fake zweiter;
  const CloudSprecher d(key(), std::make_shared<Antworten>(std::vector<bool>{true}), zweiter.senden());
  EXPECT_EQ(code_von([&] { d.trenne(ton(1), o); }), "abgebrochen");
  EXPECT_EQ(zweiter.aufrufe, 0);
  // A throwing progress display never ends a run.
  TrennOptionen p;
  p.fortschritt = o.fortschritt;
  anteile.clear();
  EXPECT_EQ(code_von([&] { d.trenne(ton(1), p); }), "ok");
  EXPECT_EQ(anteile, (std::vector<double>{0.05, 0.95}));
}

TEST(SprecherCloudAuswerten, PiecesBecomeSegmentsAndSentences) {
  const auto [e, saetze] = auswerten(R"({"segments": [
      {"start": 5, "end": 6, "speaker": "B", "text": " zwei "},
      {"start": "1.5", "end": 1.23456, "speaker": "A", "text": "eins"},
      {"start": 1.23456, "end": 2, "speaker": "B", "text": "   "},
      {"start": 3, "speaker": "C", "text": "ohne Ende"},
      {"start": 7, "end": 8, "text": "ohne Sprecher"},
      {"start": 9, "end": 10, "speaker": null, "text": null},
      {"start": 0, "end": 1, "speaker": 7},
      "kein Stueck", {"start": true, "end": 2, "speaker": "D"}]})",
                                     12.5);
  EXPECT_EQ(e.als_liste(), Json::parse(R"([[0.0, 1.0, "S5"], [1.235, 2.0, "S1"], [5.0, 6.0, "S1"], [7.0, 8.0, "S3"],
                                           [9.0, 10.0, "S4"]])"));
  EXPECT_EQ(e.anzahl, 5);
  EXPECT_EQ(e.dauer_s, 12.5);
  EXPECT_EQ(e.modell, "gpt-4o-transcribe-diarize");
  EXPECT_EQ(saetze, Json::parse(R"([{"spur": "datei", "start_s": 5.0, "ende_s": 6.0, "text": "zwei", "sprecher": "S1"},
      {"spur": "datei", "start_s": 1.5, "ende_s": 1.235, "text": "eins", "sprecher": "S2"},
      {"spur": "datei", "start_s": 7.0, "ende_s": 8.0, "text": "ohne Sprecher", "sprecher": "S3"}])"));
}

TEST(SprecherCloudAuswerten, UnusableBodiesAndTheHundredthLabel) {
  for (const char* body : {"kein json", "[1]", R"({"segments": {"a": 1}})", "", "\xEF\xBB\xBF{}"})
    EXPECT_EQ(code_von([&] { auswerten(body, 1); }), "cloud_antwort/json") << body;
  const auto [leer, keine] = auswerten("{}", 3);
  EXPECT_TRUE(leer.segmente.empty());
  EXPECT_EQ(leer.anzahl, 0);
  EXPECT_EQ(leer.rechenzeit_s, 0.0);
  EXPECT_TRUE(keine.empty());

  Json stuecke = Json::array();
  for (int i = 0; i < 100; ++i) stuecke.push_back({{"start", i}, {"end", i + 1}, {"speaker", "L" + std::to_string(i)}, {"text", "t"}});
  stuecke.push_back({{"start", 200}, {"end", 201}, {"speaker", "L0"}, {"text", "wieder"}});
  const auto [e, saetze] = auswerten(Json({{"segments", stuecke}}).dump(), 300);
  EXPECT_EQ(e.anzahl, 99);
  EXPECT_EQ(e.segmente.size(), 100U);
  EXPECT_EQ(e.segmente.back(), (trennung::Segment{200, 201, "S1"}));
  EXPECT_EQ(saetze.size(), 100U);
}

class SprecherMp3 : public quorvel::testing::DataFolderTest {};

// Decoded back: 16 kHz mono, the length of the input, about 32 kbit/s.
TEST_F(SprecherMp3, DecodesBackAsSixteenKilohertzMono) {
  const auto audio = ton(31.0);
  const std::string mp3 = _mp3(audio);
  EXPECT_NEAR(static_cast<double>(mp3.size()), 31 * 4000.0, 31 * 4000.0 * 0.1);
  fs::create_directories(work());
  const fs::path datei = work() / "ton.mp3";
  quorvel::testing::write_file(datei, mp3);
  AVFormatContext* fc = nullptr;
  ASSERT_EQ(avformat_open_input(&fc, datei.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(fc, nullptr), 0);
  ASSERT_EQ(fc->nb_streams, 1U);
  const AVCodecParameters* par = fc->streams[0]->codecpar;
  EXPECT_EQ(par->codec_id, AV_CODEC_ID_MP3);
  EXPECT_EQ(par->sample_rate, 16000);
  EXPECT_EQ(par->ch_layout.nb_channels, 1);
  EXPECT_EQ(par->bit_rate, 32000);
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, par);
  ASSERT_EQ(avcodec_open2(dec, codec, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* fr = av_frame_alloc();
  long long samples = 0;
  auto ziehen = [&] {
    while (avcodec_receive_frame(dec, fr) == 0) samples += fr->nb_samples;
  };
  while (av_read_frame(fc, pkt) >= 0) {
    avcodec_send_packet(dec, pkt);
    av_packet_unref(pkt);
    ziehen();
  }
  avcodec_send_packet(dec, nullptr);
  ziehen();
  // The encoder's delay and its last frame add at most two frames.
  EXPECT_GE(samples, static_cast<long long>(audio.size()));
  EXPECT_LE(samples, static_cast<long long>(audio.size()) + 2 * 1152 + 576);
  av_frame_free(&fr);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fc);
}

}  // namespace
}  // namespace quorvel::sprecher::cloud
