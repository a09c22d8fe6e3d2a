#include "platform/onnx.h"
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "dictation/audio/stimmerkenner.h"

// The one voice-activity session of the process: the Silero model run by
// ONNX Runtime on the calling thread only.
namespace quorvel::stimmerkenner {
namespace {

namespace fs = std::filesystem;

constexpr char DATEINAME[] = "silero_vad_v6.onnx";
constexpr std::int64_t ZUSTAND_SHAPE[] = {2, 1, 128};
constexpr std::int64_t EINGANG_SHAPE[] = {1, static_cast<std::int64_t>(EINGANG_SAMPLES)};
constexpr std::int64_t TEIL_SHAPE[] = {1, 1, 128};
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
// probability [batch, 1] and the new state. The older form takes the audio,
// h and c ([1, 1, 128] each) in that order and no rate, and gives the
// probability, h and c. The check holds the model to the shapes the runs
// feed, so a model the runs would refuse never loads.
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
    if (eingabe.size() != EINGANG_SAMPLES || zustand.size() != zustand_groesse()) {
      throw std::invalid_argument("voice model input of the wrong size");
    }
    const auto mem = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    std::int64_t sr = SAMPLERATE;
    std::array<Ort::Value, 3> werte{
        Ort::Value::CreateTensor<float>(mem, const_cast<float*>(eingabe.data()), eingabe.size(), EINGANG_SHAPE, 2),
        getrennt_ ? Ort::Value::CreateTensor<float>(mem, zustand.data(), 128, TEIL_SHAPE, 3)
                  : Ort::Value::CreateTensor<float>(mem, zustand.data(), zustand.size(), ZUSTAND_SHAPE, 3),
        getrennt_ ? Ort::Value::CreateTensor<float>(mem, zustand.data() + 128, 128, TEIL_SHAPE, 3)
                  : Ort::Value::CreateTensor<std::int64_t>(mem, &sr, 1, nullptr, 0)};
    std::lock_guard l(sitzung_lock());
    auto aus = const_cast<Ort::Session&>(sess_).Run(Ort::RunOptions{nullptr}, ein_namen_.data(), werte.data(), 3,
                                                    aus_namen_.data(), aus_namen_.size());
    if (aus[0].GetTensorTypeAndShapeInfo().GetElementCount() < 1) throw std::runtime_error("unexpected model output");
    std::size_t pos = 0;
    for (std::size_t i = 1; i < aus.size(); ++i) {
      const auto n = aus[i].GetTensorTypeAndShapeInfo().GetElementCount();
      if (pos + n > zustand.size()) throw std::runtime_error("unexpected model output");
      const float* z = aus[i].GetTensorData<float>();
      std::copy(z, z + n, zustand.begin() + static_cast<std::ptrdiff_t>(pos));
      pos += n;
    }
    if (pos != zustand.size()) throw std::runtime_error("unexpected model output");
    return aus[0].GetTensorData<float>()[0];
  }

 private:
  void pruefen() {
    if (sess_.GetInputCount() != 3) throw std::runtime_error("model contract");
    std::array<Eingang, 3> ein{eingang_von(sess_.GetInputTypeInfo(0)), eingang_von(sess_.GetInputTypeInfo(1)),
                               eingang_von(sess_.GetInputTypeInfo(2))};
    const bool mit_rate = std::any_of(ein.begin(), ein.end(), [](const Eingang& e) {
      return passt(e, ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, SKALAR);
    });
    getrennt_ = !mit_rate;
    std::array<int, 3> platz{-1, -1, -1};  // audio, state, rate — or audio, h, c
    if (getrennt_) {
      const std::span<const std::int64_t> formen[] = {EINGANG_SHAPE, TEIL_SHAPE, TEIL_SHAPE};
      for (std::size_t i = 0; i < 3; ++i) {
        if (passt(ein[i], ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, formen[i])) platz[i] = static_cast<int>(i);
      }
    } else {
      for (std::size_t i = 0; i < 3; ++i) {
        if (passt(ein[i], ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, EINGANG_SHAPE)) platz[0] = static_cast<int>(i);
        if (passt(ein[i], ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, ZUSTAND_SHAPE)) platz[1] = static_cast<int>(i);
        if (passt(ein[i], ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, SKALAR)) platz[2] = static_cast<int>(i);
      }
    }
    for (int p : platz) {
      if (p < 0) throw std::runtime_error("model contract");
    }
    Ort::AllocatorWithDefaultOptions alloc;
    for (int p : platz) namen_.push_back(sess_.GetInputNameAllocated(static_cast<std::size_t>(p), alloc).get());
    std::vector<std::span<const std::int64_t>> ausgaben{WAHRSCHEINLICHKEIT_SHAPE};
    if (getrennt_) {
      ausgaben.push_back(TEIL_SHAPE);
      ausgaben.push_back(TEIL_SHAPE);
    } else {
      ausgaben.push_back(ZUSTAND_SHAPE);
    }
    if (sess_.GetOutputCount() < ausgaben.size()) throw std::runtime_error("model contract");
    for (std::size_t i = 0; i < ausgaben.size(); ++i) {
      const Eingang a = eingang_von(sess_.GetOutputTypeInfo(i));
      if (!passt(a, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, ausgaben[i])) throw std::runtime_error("model contract");
      namen_.push_back(sess_.GetOutputNameAllocated(i, alloc).get());
    }
    for (std::size_t i = 0; i < 3; ++i) ein_namen_.push_back(namen_[i].c_str());
    for (std::size_t i = 3; i < namen_.size(); ++i) aus_namen_.push_back(namen_[i].c_str());
  }

  Ort::Session sess_{nullptr};
  bool getrennt_ = false;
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

void Ticketsperre::lock() {
  std::unique_lock l(m_);
  const std::uint64_t mein = gezogen_++;
  cv_.wait(l, [&] { return dran_ == mein; });
}

void Ticketsperre::unlock() {
  {
    std::lock_guard l(m_);
    ++dran_;
  }
  cv_.notify_all();
}

std::uint64_t Ticketsperre::wartende() {
  std::lock_guard l(m_);
  return gezogen_ - dran_ - (gezogen_ > dran_ ? 1 : 0);
}

Ticketsperre& sitzung_lock() {
  static Ticketsperre m;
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
    // Without the runtime there is no model, as with a file it cannot read.
    if (!platform::onnx_bereit()) return nullptr;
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
