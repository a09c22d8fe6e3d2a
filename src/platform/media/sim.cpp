#include "platform/media/sim.h"

#include <algorithm>
#include <mutex>

namespace quorvel::platform::media::sim {

namespace {

class SimWriter final : public SinkWriter {
 public:
  SimWriter(std::shared_ptr<Simulation> s, std::shared_ptr<SinkWriter> real, bool hardware, const MediaType* stream0)
      : s_(std::move(s)), real_(std::move(real)), hardware_(hardware) {
    if (stream0) ausgaben_.push_back(*stream0);
  }

  HRESULT AddStream(const MediaType& output, std::uint32_t* index) override {
    if (const HRESULT h = step(*s_, "AddStream"); h < 0) return h;
    const HRESULT h = real_->AddStream(output, index);
    if (h >= 0 && index) ausgaben_.resize(std::max<std::size_t>(ausgaben_.size(), *index + 1));
    if (h >= 0 && index) ausgaben_[*index] = output;
    return h;
  }

  HRESULT SetInputMediaType(std::uint32_t index, const MediaType& input, const Attributes* encoding) override {
    if (const HRESULT h = step(*s_, "SetInputMediaType"); h < 0) return h;
    if (encoding && encoding->GetCount() > 0 && s_->refuse_rate_control) return MF_E_INVALIDMEDIATYPE;
    if (index < ausgaben_.size()) {
      std::uint32_t stufe = 0;
      GUID unter;
      ausgaben_[index].GetGUID(MF_MT_SUBTYPE, &unter);
      ausgaben_[index].GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, &stufe);
      const auto& weg = s_->refused_aac;
      if (unter == MFAudioFormat_AAC && std::find(weg.begin(), weg.end(), stufe) != weg.end()) {
        return MF_E_INVALIDMEDIATYPE;
      }
    }
    return real_->SetInputMediaType(index, input, encoding);
  }

  HRESULT BeginWriting() override {
    if (const HRESULT h = step(*s_, "BeginWriting"); h < 0) return h;
    return real_->BeginWriting();
  }
  HRESULT WriteSample(std::uint32_t index, const Sample& sample) override {
    if (const HRESULT h = step(*s_, "WriteSample"); h < 0) return h;
    const HRESULT h = real_->WriteSample(index, sample);
    std::int64_t zeit = 0;
    sample.GetSampleTime(&zeit);
    if (h >= 0 && s_->written) s_->written->push_back({"WriteSample", index, zeit});
    return h;
  }
  HRESULT SendStreamTick(std::uint32_t index, std::int64_t time) override {
    if (const HRESULT h = step(*s_, "SendStreamTick"); h < 0) return h;
    if (s_->written) s_->written->push_back({"SendStreamTick", index, time});
    return real_->SendStreamTick(index, time);
  }
  HRESULT Finalize() override {
    if (const HRESULT h = step(*s_, "Finalize"); h < 0) return h;
    return real_->Finalize();
  }

  HRESULT GetServiceForStream(std::uint32_t index, std::shared_ptr<Attributes>* encoder) override {
    if (const HRESULT h = step(*s_, "GetServiceForStream"); h < 0) return h;
    const HRESULT h = real_->GetServiceForStream(index, encoder);
    if (h < 0 || index >= ausgaben_.size()) return h;
    GUID haupt;
    ausgaben_[index].GetGUID(MF_MT_MAJOR_TYPE, &haupt);
    if (haupt != MFMediaType_Video) return h;
    auto a = std::make_shared<Attributes>();
    const bool karte = hardware_ && s_->hardware_encoder;
    const std::u16string& name = karte ? s_->hardware_name : s_->software_name;
    if (!name.empty()) a->SetString(MFT_FRIENDLY_NAME_Attribute, name);
    if (karte && !s_->hardware_url.empty()) a->SetString(MFT_ENUM_HARDWARE_URL_Attribute, s_->hardware_url);
    *encoder = std::move(a);
    return h;
  }

 private:
  std::shared_ptr<Simulation> s_;
  std::shared_ptr<SinkWriter> real_;
  bool hardware_;
  std::vector<MediaType> ausgaben_;
};

class SimReader final : public SourceReader {
 public:
  SimReader(std::shared_ptr<Simulation> s, std::shared_ptr<SourceReader> real)
      : s_(std::move(s)), real_(std::move(real)) {}

  HRESULT GetPresentationAttribute(std::uint32_t index, const GUID& key, std::uint64_t* value) override {
    if (const HRESULT h = step(*s_, "GetPresentationAttribute"); h < 0) return h;
    return real_->GetPresentationAttribute(index, key, value);
  }
  HRESULT GetNativeMediaType(std::uint32_t index, std::uint32_t type_index,
                             std::shared_ptr<MediaType>* type) override {
    if (const HRESULT h = step(*s_, "GetNativeMediaType"); h < 0) return h;
    return real_->GetNativeMediaType(index, type_index, type);
  }
  HRESULT SetCurrentMediaType(std::uint32_t index, const MediaType& type) override {
    if (const HRESULT h = step(*s_, "SetCurrentMediaType"); h < 0) return h;
    return real_->SetCurrentMediaType(index, type);
  }
  HRESULT GetCurrentMediaType(std::uint32_t index, std::shared_ptr<MediaType>* type) override {
    if (const HRESULT h = step(*s_, "GetCurrentMediaType"); h < 0) return h;
    return real_->GetCurrentMediaType(index, type);
  }
  HRESULT ReadSample(std::uint32_t index, std::uint32_t control, std::uint32_t* actual, std::uint32_t* flags,
                     std::int64_t* time, std::shared_ptr<Sample>* sample) override {
    if (const HRESULT h = step(*s_, "ReadSample"); h < 0) return h;
    return real_->ReadSample(index, control, actual, flags, time, sample);
  }

 private:
  std::shared_ptr<Simulation> s_;
  std::shared_ptr<SourceReader> real_;
};

}  // namespace

HRESULT step(const Simulation& s, const std::string& name) {
  int gesamt = 0, je_name = 0;
  {
    std::lock_guard lock(s.counts->m);
    gesamt = ++s.counts->total;
    je_name = ++s.counts->by_name[name];
    if (s.trace) s.trace->push_back(name);
  }
  if (s.fail_at_step > 0 && gesamt == s.fail_at_step) return s.code;
  if (const auto it = s.fail_step.find(name); it != s.fail_step.end()) {
    if (it->second == 0 || it->second == je_name) return s.code;
  }
  return S_OK;
}

Attributes filtered(const Simulation& s, const Attributes* attributes) {
  Attributes aus;
  if (!attributes) return aus;
  std::uint32_t wert = 0;
  if (attributes->GetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, &wert) >= 0 && !s.hardware_encoder) {
    aus.SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, wert);
  }
  std::shared_ptr<void> verwalter;
  if (attributes->GetUnknown(MF_SINK_WRITER_D3D_MANAGER, &verwalter) >= 0 && !s.textures) {
    aus.SetUnknown(MF_SINK_WRITER_D3D_MANAGER, verwalter);
  }
  if (attributes->GetUINT32(MF_LOW_LATENCY, &wert) >= 0) aus.SetUINT32(MF_LOW_LATENCY, wert);
  return aus;
}

std::shared_ptr<SinkWriter> wrap(std::shared_ptr<Simulation> s, std::shared_ptr<SinkWriter> real,
                                 const Attributes* attributes, const MediaType* stream0) {
  std::uint32_t hardware = 0;
  if (attributes) attributes->GetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, &hardware);
  return std::make_shared<SimWriter>(std::move(s), std::move(real), hardware != 0, stream0);
}

std::shared_ptr<SourceReader> wrap(std::shared_ptr<Simulation> s, std::shared_ptr<SourceReader> real) {
  return std::make_shared<SimReader>(std::move(s), std::move(real));
}

}  // namespace quorvel::platform::media::sim
