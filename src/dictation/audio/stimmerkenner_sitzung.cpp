#include <onnxruntime_cxx_api.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "dictation/audio/stimmerkenner.h"

// The one voice-activity session of the process: the Silero model run by
// ONNX Runtime on the calling thread only.
namespace quorvel::stimmerkenner {
namespace {

namespace fs = std::filesystem;

constexpr char DATEINAME[] = "silero_vad_v6.onnx";
constexpr std::int64_t ZUSTAND_SHAPE[] = {2, 1, 128};
constexpr std::int64_t EINGANG_SHAPE[] = {1, static_cast<std::int64_t>(EINGANG_SAMPLES)};
constexpr std::int64_t WAHRSCHEINLICHKEIT_SHAPE[] = {1, 1};
constexpr std::span<const std::int64_t> SKALAR{};

Ort::Env& umgebung() {
  static Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "stimmerkenner");
  return env;
}

struct Eingang {
  ONNXTensorElementDataType typ;
  std::vector<std::int64_t> form;
};

Eingang eingang_von(const Ort::TypeInfo& info) {
  const auto t = info.GetTensorTypeAndShapeInfo();
  return {t.GetElementType(), t.GetShape()};
}

// A tensor the runs can feed or read: the type and the rank match, and each
// declared dimension is either open (-1) or the one the runs use.
bool passt(const Eingang& e, ONNXTensorElementDataType typ, std::span<const std::int64_t> form) {
  return e.typ == typ && std::equal(e.form.begin(), e.form.end(), form.begin(), form.end(),
                                    [](std::int64_t deklariert, std::int64_t gefuettert) {
                                      return deklariert < 0 || deklariert == gefuettert;
                                    });
}

// The published file's contract: audio [1, n] float, recurrent state
// [2, batch, 128] float and the sample rate as an int64 scalar; outputs the
// probability [batch, 1] and the new state. The check holds the model to the
// shapes the runs feed, so a model the runs would refuse never loads.
class OnnxModell final : public Stimmmodell {
 public:
  explicit OnnxModell(const fs::path& datei) {
    Ort::SessionOptions opt;
    opt.SetIntraOpNumThreads(1);
    opt.SetInterOpNumThreads(1);
    opt.AddConfigEntry("session.intra_op.allow_spinning", "0");
    opt.AddConfigEntry("session.inter_op.allow_spinning", "0");
    sess_ = Ort::Session(umgebung(), datei.c_str(), opt);
    pruefen();
  }

  std::size_t zustand_groesse() const override { return 2 * 128; }

  double wahrscheinlichkeit(std::span<const float> eingabe, std::vector<float>& zustand) const override {
    const auto mem = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    std::int64_t sr = SAMPLERATE;
    std::array<Ort::Value, 3> werte{
        Ort::Value::CreateTensor<float>(mem, const_cast<float*>(eingabe.data()), eingabe.size(), EINGANG_SHAPE, 2),
        Ort::Value::CreateTensor<float>(mem, zustand.data(), zustand.size(), ZUSTAND_SHAPE, 3),
        Ort::Value::CreateTensor<std::int64_t>(mem, &sr, 1, nullptr, 0)};
    std::lock_guard l(sitzung_lock());
    auto aus = const_cast<Ort::Session&>(sess_).Run(Ort::RunOptions{nullptr}, ein_namen_.data(), werte.data(), 3,
                                                    aus_namen_.data(), 2);
    const auto neu = aus[1].GetTensorTypeAndShapeInfo().GetElementCount();
    if (aus[0].GetTensorTypeAndShapeInfo().GetElementCount() < 1 || neu != zustand.size()) {
      throw std::runtime_error("unexpected model output");
    }
    const float* z = aus[1].GetTensorData<float>();
    std::copy(z, z + neu, zustand.begin());
    return aus[0].GetTensorData<float>()[0];
  }

 private:
  void pruefen() {
    if (sess_.GetInputCount() != 3 || sess_.GetOutputCount() < 2) throw std::runtime_error("model contract");
    Ort::AllocatorWithDefaultOptions alloc;
    std::array<int, 3> platz{-1, -1, -1};  // audio, state, rate
    for (std::size_t i = 0; i < 3; ++i) {
      const Eingang e = eingang_von(sess_.GetInputTypeInfo(i));
      if (passt(e, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, EINGANG_SHAPE)) platz[0] = static_cast<int>(i);
      if (passt(e, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, ZUSTAND_SHAPE)) platz[1] = static_cast<int>(i);
      if (passt(e, ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, SKALAR)) platz[2] = static_cast<int>(i);
    }
    for (int p : platz) {
      if (p < 0) throw std::runtime_error("model contract");
    }
    for (int p : platz) namen_.push_back(sess_.GetInputNameAllocated(static_cast<std::size_t>(p), alloc).get());
    const std::span<const std::int64_t> ausgaben[] = {WAHRSCHEINLICHKEIT_SHAPE, ZUSTAND_SHAPE};
    for (std::size_t i = 0; i < 2; ++i) {
      if (!passt(eingang_von(sess_.GetOutputTypeInfo(i)), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, ausgaben[i])) {
        throw std::runtime_error("model contract");
      }
      namen_.push_back(sess_.GetOutputNameAllocated(i, alloc).get());
    }
    for (std::size_t i = 0; i < 3; ++i) ein_namen_.push_back(namen_[i].c_str());
    for (std::size_t i = 3; i < 5; ++i) aus_namen_.push_back(namen_[i].c_str());
  }

  Ort::Session sess_{nullptr};
  std::vector<std::string> namen_;
  std::vector<const char*> ein_namen_;
  std::vector<const char*> aus_namen_;
};

std::optional<fs::path> exe_ordner() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.parent_path();
}

}  // namespace

std::mutex& sitzung_lock() {
  static std::mutex m;
  return m;
}

std::optional<fs::path> _modellpfad() {
  try {
    const auto ordner = exe_ordner();
    if (!ordner) return std::nullopt;
    for (const fs::path& p :
         {*ordner / DATEINAME, *ordner / "assets" / DATEINAME, *ordner / "_internal" / "assets" / DATEINAME}) {
      if (fs::exists(p)) return p;
    }
  } catch (...) {
  }
  return std::nullopt;
}

std::shared_ptr<const Stimmmodell> modell_aus_datei(const fs::path& datei) noexcept {
  try {
    return std::make_shared<OnnxModell>(datei);
  } catch (...) {
    return nullptr;
  }
}

std::shared_ptr<const Stimmmodell> _sitzung_laden() {
  static std::atomic<std::shared_ptr<const Stimmmodell>*> fertig{nullptr};
  static std::shared_ptr<const Stimmmodell> sitzung;
  static bool versucht = false;
  if (auto* s = fertig.load(std::memory_order_acquire)) return *s;
  std::lock_guard l(sitzung_lock());
  if (!versucht) {
    versucht = true;
    if (const auto pfad = _modellpfad()) sitzung = modell_aus_datei(*pfad);
    fertig.store(&sitzung, std::memory_order_release);
  }
  return sitzung;
}

Stimmerkenner holen(int samplerate_quelle) { return Stimmerkenner(_sitzung_laden(), samplerate_quelle); }

}  // namespace quorvel::stimmerkenner
