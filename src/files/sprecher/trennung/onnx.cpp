// The engine's models on ONNX Runtime, on the processor only.

#include "platform/onnx.h"

#include "files/sprecher/fehler.h"
#include "files/sprecher/trennung/trennung.h"

namespace quorvel::sprecher::trennung {

namespace {

Ort::Env& umgebung() {
  static Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "sprechertrennung");
  return env;
}

class OrtNetz final : public Netz {
 public:
  OrtNetz(const std::string& pfad, int faeden) {
    Ort::SessionOptions o;
    o.SetIntraOpNumThreads(faeden);
    o.SetInterOpNumThreads(1);
    o.SetLogSeverityLevel(3);
    sess_ = Ort::Session(umgebung(), pfad.c_str(), o);
    Ort::AllocatorWithDefaultOptions alloc;
    eingang_ = sess_.GetInputNameAllocated(0, alloc).get();
    for (std::size_t i = 0; i < sess_.GetOutputCount(); ++i)
      ausgaenge_.emplace_back(sess_.GetOutputNameAllocated(i, alloc).get());
  }

  std::string eingang() const override { return eingang_; }

  std::vector<Tensor> laufen(const std::string& name, const Tensor& ein) override {
    const auto mem = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    Ort::Value wert = Ort::Value::CreateTensor<float>(mem, const_cast<float*>(ein.werte.data()), ein.werte.size(),
                                                      ein.form.data(), ein.form.size());
    const char* ein_name = name.c_str();
    std::vector<const char*> aus_namen;
    for (const auto& a : ausgaenge_) aus_namen.push_back(a.c_str());
    auto aus = sess_.Run(Ort::RunOptions{nullptr}, &ein_name, &wert, 1, aus_namen.data(), aus_namen.size());
    std::vector<Tensor> t;
    for (auto& v : aus) {
      const auto info = v.GetTensorTypeAndShapeInfo();
      Tensor x;
      x.form = info.GetShape();
      const float* p = v.GetTensorData<float>();
      x.werte.assign(p, p + info.GetElementCount());
      t.push_back(std::move(x));
    }
    return t;
  }

 private:
  Ort::Session sess_{nullptr};
  std::string eingang_;
  std::vector<std::string> ausgaenge_;
};

}  // namespace

SitzungsFabrik onnx_fabrik(int faeden) {
  return [faeden](const std::string& pfad) -> std::unique_ptr<Netz> {
    if (!platform::onnx_bereit()) throw fehler::SprecherFehler("paket_fehlt", "ONNX Runtime nicht ladbar");
    return std::make_unique<OrtNetz>(pfad, faeden);
  };
}

}  // namespace quorvel::sprecher::trennung
