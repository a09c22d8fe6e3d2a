#include "dictation/engines/parakeet/runner.h"

#include "platform/onnx.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/json_text.h"
#include "dictation/engines/parakeet/frist.h"
#include "dictation/engines/parakeet/konstanten.h"
#include "dictation/engines/parakeet/tdt.h"

namespace quorvel::parakeet {
namespace fs = std::filesystem;

namespace {

std::atomic<bool> umgebung_erstellt{false};

// The process's one ONNX environment. Runs still computing in it are ended
// before it goes away; one that does not end in time keeps it for as long as
// the process lives.
struct Umgebung {
  Umgebung() {
    laeufe_einrichten();
    umgebung_erstellt = true;
  }
  ~Umgebung() {
    if (!laeufe_beenden()) (void)env.release();
  }
  std::unique_ptr<Ort::Env> env = std::make_unique<Ort::Env>(ORT_LOGGING_LEVEL_ERROR, "quorvel-parakeet");
};

Ort::Env& umgebung() {
  if (!platform::onnx_bereit()) {
    throw std::runtime_error("ONNX Runtime ist nicht ladbar oder hat eine andere API-Version.");
  }
  static Umgebung u;
  return *u.env;
}

std::runtime_error formfehler(const std::string& datei, const std::string& was) {
  return std::runtime_error("Die Modelldatei " + datei + " der zweiten Spracherkennung hat nicht die erwartete Form (" +
                            was + ").");
}

struct Netz {
  std::string datei;
  std::unique_ptr<Ort::Session> session;
  std::vector<std::string> eingaenge;
  std::vector<std::string> ausgaenge;

  void erwarte(const std::vector<std::string>& ein, const std::vector<std::string>& aus) const {
    for (const auto& name : ein) {
      if (std::find(eingaenge.begin(), eingaenge.end(), name) == eingaenge.end()) {
        throw formfehler(datei, "Eingang " + name + " fehlt");
      }
    }
    for (const auto& name : aus) {
      if (std::find(ausgaenge.begin(), ausgaenge.end(), name) == ausgaenge.end()) {
        throw formfehler(datei, "Ausgang " + name + " fehlt");
      }
    }
  }

  std::vector<std::int64_t> form(const std::string& eingang) const {
    auto i = std::find(eingaenge.begin(), eingaenge.end(), eingang) - eingaenge.begin();
    return session->GetInputTypeInfo(static_cast<std::size_t>(i)).GetTensorTypeAndShapeInfo().GetShape();
  }

  std::vector<Ort::Value> rechnen(Ort::RunOptions& lauf, const std::vector<const char*>& ein,
                                  std::vector<Ort::Value>& werte, const std::vector<const char*>& aus) {
    return session->Run(lauf, ein.data(), werte.data(), werte.size(), aus.data(), aus.size());
  }
};

Netz oeffnen(const fs::path& pfad, const Ort::SessionOptions& optionen) {
  Netz netz;
  netz.datei = pfad.filename().string();
  try {
    netz.session = std::make_unique<Ort::Session>(umgebung(), pfad.c_str(), optionen);
  } catch (const Ort::Exception& e) {
    throw std::runtime_error("Die Modelldatei " + netz.datei + " der zweiten Spracherkennung lässt sich nicht laden (" +
                             e.what() + ").");
  }
  Ort::AllocatorWithDefaultOptions alloc;
  for (std::size_t i = 0; i < netz.session->GetInputCount(); ++i) {
    netz.eingaenge.emplace_back(netz.session->GetInputNameAllocated(i, alloc).get());
  }
  for (std::size_t i = 0; i < netz.session->GetOutputCount(); ++i) {
    netz.ausgaenge.emplace_back(netz.session->GetOutputNameAllocated(i, alloc).get());
  }
  return netz;
}

// Far above any real vocabulary; a corrupt number must not size the table.
constexpr std::size_t kHoechsteTokenNummer = 1'000'000;

std::vector<std::string> vokabular_lesen(const fs::path& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  std::vector<std::string> vokabeln;
  std::string zeile;
  while (std::getline(in, zeile)) {
    if (!zeile.empty() && zeile.back() == '\r') {
      zeile.pop_back();
    }
    auto trenner = zeile.rfind(' ');
    if (trenner == std::string::npos) {
      throw formfehler("vocab.txt", "Zeile ohne Nummer");
    }
    std::size_t id = 0;
    auto nummer = zeile.substr(trenner + 1);
    auto [ende, fehler] = std::from_chars(nummer.data(), nummer.data() + nummer.size(), id);
    if (fehler != std::errc() || ende != nummer.data() + nummer.size() || id > kHoechsteTokenNummer) {
      throw formfehler("vocab.txt", "unlesbare Tokennummer");
    }
    if (id >= vokabeln.size()) {
      vokabeln.resize(id + 1);
    }
    vokabeln[id] = zeile.substr(0, trenner);
  }
  if (vokabeln.empty()) {
    throw formfehler("vocab.txt", "keine Einträge");
  }
  return vokabeln;
}

nlohmann::json konfiguration_lesen(const fs::path& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto wert = json_text::parse_unordered_or_discarded(text, {.reject_bom = false});
  if (!wert.is_object()) {
    throw formfehler("config.json", "kein JSON-Objekt");
  }
  return wert;
}

template <class T>
Ort::Value tensor(std::vector<T>& daten, const std::vector<std::int64_t>& form) {
  auto info = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  return Ort::Value::CreateTensor<T>(info, daten.data(), daten.size(), form.data(), form.size());
}

class OnnxModell : public Modell {
 public:
  OnnxModell(const LadeAuftrag& a) {
    Ort::SessionOptions optionen;
    optionen.SetIntraOpNumThreads(a.intra_threads);
    optionen.SetInterOpNumThreads(a.inter_threads);
    std::string q = a.quantisierung.empty() ? "" : "." + a.quantisierung;
    vorverarbeitung_ = oeffnen(a.modell_dir / "nemo128.onnx", optionen);
    encoder_ = oeffnen(a.modell_dir / ("encoder-model" + q + ".onnx"), optionen);
    decoder_ = oeffnen(a.modell_dir / ("decoder_joint-model" + q + ".onnx"), optionen);
    vorverarbeitung_.erwarte({"waveforms", "waveforms_lens"}, {"features", "features_lens"});
    encoder_.erwarte({"audio_signal", "length"}, {"outputs", "encoded_lengths"});
    decoder_.erwarte({"encoder_outputs", "targets", "target_length", "input_states_1", "input_states_2"},
                     {"outputs", "output_states_1", "output_states_2"});
    vokabeln_ = vokabular_lesen(a.modell_dir / "vocab.txt");
    regeln_einrichten(konfiguration_lesen(a.modell_dir / "config.json"));
    zustand_form_ = decoder_.form("input_states_1");
    if (zustand_form_.size() != 3 || zustand_form_[0] <= 0 || zustand_form_[2] <= 0 ||
        decoder_.form("input_states_2") != zustand_form_) {
      throw formfehler(decoder_.datei, "Zustände nicht von der Form [Schichten, 1, Breite]");
    }
    zustand_form_[1] = 1;
  }

  Antwort erkenne(std::span<const float> stueck, int /*abtastrate*/, Abbruch& abbruch) override {
    if (stueck.empty()) {
      return {};
    }
    // One set of run options for every network call of the piece: once
    // terminated, the call in flight stops and every later one fails at once.
    Ort::RunOptions lauf;
    Abbruch::Ender ender(abbruch, [&lauf] { lauf.SetTerminate(); });
    auto [merkmale, frames_merkmale] = merkmale_berechnen(lauf, stueck);
    auto [kodiert, breite, frames] = kodieren(lauf, merkmale, frames_merkmale);
    auto tokens = dekodieren(lauf, kodiert, breite, frames);
    if (tokens.empty()) {
      return {};
    }
    return {tokens_zu_text(tokens, vokabeln_)};
  }

 private:
  void regeln_einrichten(const nlohmann::json& konfig) {
    regeln_.vokabular = static_cast<int>(vokabeln_.size());
    auto blank = std::find(vokabeln_.begin(), vokabeln_.end(), "<blk>");
    regeln_.blank = static_cast<int>(blank == vokabeln_.end() ? vokabeln_.size() - 1 : blank - vokabeln_.begin());
    regeln_.dauern = konfig.value("durations", std::vector<int>{0, 1, 2, 3, 4});
    regeln_.hoechstens_je_schritt = konfig.value("max_tokens_per_step", 10);
    merkmale_ = konfig.value("features_size", 128);
    if (regeln_.dauern.empty() || regeln_.hoechstens_je_schritt < 1 || merkmale_ < 1) {
      throw formfehler("config.json", "Dauern, Merkmale oder Schrittgrenze unbrauchbar");
    }
  }

  std::pair<std::vector<float>, std::int64_t> merkmale_berechnen(Ort::RunOptions& lauf, std::span<const float> stueck) {
    std::vector<float> welle(stueck.begin(), stueck.end());
    std::vector<std::int64_t> laenge{static_cast<std::int64_t>(welle.size())};
    std::vector<Ort::Value> ein;
    ein.push_back(tensor(welle, {1, laenge[0]}));
    ein.push_back(tensor(laenge, {1}));
    auto aus = vorverarbeitung_.rechnen(lauf, {"waveforms", "waveforms_lens"}, ein, {"features", "features_lens"});
    auto form = aus[0].GetTensorTypeAndShapeInfo().GetShape();
    if (form.size() != 3 || form[0] != 1 || form[1] != merkmale_) {
      throw formfehler("nemo128.onnx", "Merkmale nicht von der Form [1, " + std::to_string(merkmale_) + ", Zeit]");
    }
    const float* p = aus[0].GetTensorData<float>();
    std::int64_t frames = std::min(form[2], aus[1].GetTensorData<std::int64_t>()[0]);
    return {std::vector<float>(p, p + form[1] * form[2]), std::max<std::int64_t>(0, frames)};
  }

  std::tuple<std::vector<float>, std::int64_t, std::int64_t> kodieren(Ort::RunOptions& lauf,
                                                                       std::vector<float>& merkmale,
                                                                       std::int64_t frames_merkmale) {
    std::int64_t zeit = static_cast<std::int64_t>(merkmale.size()) / merkmale_;
    std::vector<std::int64_t> laenge{frames_merkmale};
    std::vector<Ort::Value> ein;
    ein.push_back(tensor(merkmale, {1, merkmale_, zeit}));
    ein.push_back(tensor(laenge, {1}));
    auto aus = encoder_.rechnen(lauf, {"audio_signal", "length"}, ein, {"outputs", "encoded_lengths"});
    auto form = aus[0].GetTensorTypeAndShapeInfo().GetShape();
    if (form.size() != 3 || form[0] != 1) {
      throw formfehler(encoder_.datei, "Ausgabe nicht von der Form [1, Breite, Zeit]");
    }
    const float* p = aus[0].GetTensorData<float>();
    std::int64_t frames = std::clamp<std::int64_t>(aus[1].GetTensorData<std::int64_t>()[0], 0, form[2]);
    return {std::vector<float>(p, p + form[1] * form[2]), form[1], frames};
  }

  std::vector<int> dekodieren(Ort::RunOptions& lauf, const std::vector<float>& kodiert, std::int64_t breite,
                              std::int64_t frames) {
    const std::int64_t zeit = static_cast<std::int64_t>(kodiert.size()) / breite;
    const auto groesse = static_cast<std::size_t>(zustand_form_[0] * zustand_form_[2]);
    std::vector<float> zustand1(groesse, 0.0f), zustand2(groesse, 0.0f);
    std::vector<float> neu1, neu2;
    auto schritt = [&](std::size_t t, int letzter) {
      std::vector<float> frame(static_cast<std::size_t>(breite));
      for (std::int64_t d = 0; d < breite; ++d) {
        frame[static_cast<std::size_t>(d)] = kodiert[static_cast<std::size_t>(d * zeit) + t];
      }
      std::vector<std::int32_t> ziel{letzter}, ziel_laenge{1};
      std::vector<Ort::Value> ein;
      ein.push_back(tensor(frame, {1, breite, 1}));
      ein.push_back(tensor(ziel, {1, 1}));
      ein.push_back(tensor(ziel_laenge, {1}));
      ein.push_back(tensor(zustand1, zustand_form_));
      ein.push_back(tensor(zustand2, zustand_form_));
      auto aus = decoder_.rechnen(lauf,
                                  {"encoder_outputs", "targets", "target_length", "input_states_1", "input_states_2"},
                                  ein, {"outputs", "output_states_1", "output_states_2"});
      const auto n = aus[0].GetTensorTypeAndShapeInfo().GetElementCount();
      const float* p = aus[0].GetTensorData<float>();
      neu1 = zustand_lesen(aus[1], groesse);
      neu2 = zustand_lesen(aus[2], groesse);
      return Gelenk{std::vector<float>(p, p + n)};
    };
    auto annehmen = [&] {
      zustand1 = neu1;
      zustand2 = neu2;
    };
    return tdt_greedy(static_cast<std::size_t>(frames), regeln_, schritt, annehmen);
  }

  std::vector<float> zustand_lesen(const Ort::Value& wert, std::size_t groesse) const {
    if (wert.GetTensorTypeAndShapeInfo().GetElementCount() != groesse) {
      throw formfehler(decoder_.datei, "Ausgangszustand anderer Größe");
    }
    const float* p = wert.GetTensorData<float>();
    return std::vector<float>(p, p + groesse);
  }

  Netz vorverarbeitung_, encoder_, decoder_;
  std::vector<std::string> vokabeln_;
  TdtRegeln regeln_;
  std::int64_t merkmale_ = 128;
  std::vector<std::int64_t> zustand_form_;
};

}  // namespace

void laufzeit_laden() { (void)umgebung(); }

bool onnx_umgebung_da() noexcept { return umgebung_erstellt; }

std::shared_ptr<Modell> lade_onnx_modell(const LadeAuftrag& auftrag) {
  if (auftrag.modell_name != MODELL_NAME) {
    throw std::runtime_error("Unbekannter Modelltyp der zweiten Spracherkennung.");
  }
  (void)umgebung();  // before any Ort object of the model is made
  return std::make_shared<OnnxModell>(auftrag);
}

}  // namespace quorvel::parakeet
