#include <algorithm>
#include <cstring>

#include "platform/media/media.h"

namespace quorvel::platform::media {

template <class T>
HRESULT Attributes::put(const GUID& key, T value) {
  for (auto& [k, v] : items_) {
    if (k == key) {
      v = std::move(value);
      return S_OK;
    }
  }
  items_.emplace_back(key, std::move(value));
  return S_OK;
}

template <class T>
HRESULT Attributes::take(const GUID& key, T* value) const {
  for (const auto& [k, v] : items_) {
    if (k != key) continue;
    const T* p = std::get_if<T>(&v);
    if (!p) return MF_E_INVALIDTYPE;
    if (value) *value = *p;
    return S_OK;
  }
  return MF_E_ATTRIBUTENOTFOUND;
}

HRESULT Attributes::SetUINT32(const GUID& key, std::uint32_t value) { return put(key, value); }
HRESULT Attributes::SetUINT64(const GUID& key, std::uint64_t value) { return put(key, value); }
HRESULT Attributes::SetGUID(const GUID& key, const GUID& value) { return put(key, value); }
HRESULT Attributes::SetString(const GUID& key, const std::u16string& value) { return put(key, value); }
HRESULT Attributes::SetBlob(const GUID& key, const std::vector<std::uint8_t>& value) { return put(key, value); }
HRESULT Attributes::SetUnknown(const GUID& key, std::shared_ptr<void> value) {
  if (!value) return E_INVALIDARG;
  return put(key, std::move(value));
}
HRESULT Attributes::GetUINT32(const GUID& key, std::uint32_t* value) const { return take(key, value); }
HRESULT Attributes::GetUINT64(const GUID& key, std::uint64_t* value) const { return take(key, value); }
HRESULT Attributes::GetGUID(const GUID& key, GUID* value) const { return take(key, value); }
HRESULT Attributes::GetAllocatedString(const GUID& key, std::u16string* value) const { return take(key, value); }
HRESULT Attributes::GetBlob(const GUID& key, std::vector<std::uint8_t>* value) const { return take(key, value); }
HRESULT Attributes::GetUnknown(const GUID& key, std::shared_ptr<void>* value) const { return take(key, value); }
bool Attributes::has(const GUID& key) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& item) { return item.first == key; });
}

HRESULT MediaBuffer::Lock(std::uint8_t** data, std::uint32_t* max_length, std::uint32_t* current_length) {
  if (!data) return E_INVALIDARG;
  locked_ = true;
  *data = bytes_.data();
  if (max_length) *max_length = static_cast<std::uint32_t>(bytes_.size());
  if (current_length) *current_length = current_;
  return S_OK;
}

HRESULT MediaBuffer::Unlock() {
  if (!locked_) return MF_E_INVALIDREQUEST;
  locked_ = false;
  return S_OK;
}

HRESULT MediaBuffer::SetCurrentLength(std::uint32_t length) {
  if (length > bytes_.size()) return E_INVALIDARG;
  current_ = length;
  return S_OK;
}

HRESULT MediaBuffer::GetCurrentLength(std::uint32_t* length) const {
  if (!length) return E_INVALIDARG;
  *length = current_;
  return S_OK;
}

HRESULT Sample::AddBuffer(std::shared_ptr<MediaBuffer> buffer) {
  if (!buffer) return E_INVALIDARG;
  buffers_.push_back(std::move(buffer));
  return S_OK;
}
HRESULT Sample::SetSampleTime(std::int64_t time) {
  time_ = time;
  return S_OK;
}
HRESULT Sample::GetSampleTime(std::int64_t* time) const {
  if (!time) return E_INVALIDARG;
  *time = time_;
  return S_OK;
}
HRESULT Sample::SetSampleDuration(std::int64_t duration) {
  duration_ = duration;
  return S_OK;
}
HRESULT Sample::GetSampleDuration(std::int64_t* duration) const {
  if (!duration) return E_INVALIDARG;
  *duration = duration_;
  return S_OK;
}

HRESULT Sample::ConvertToContiguousBuffer(std::shared_ptr<MediaBuffer>* buffer) const {
  if (!buffer) return E_INVALIDARG;
  if (buffers_.size() == 1) {
    *buffer = buffers_.front();
    return S_OK;
  }
  std::uint64_t gesamt = 0;
  for (const auto& b : buffers_) {
    std::uint32_t n = 0;
    b->GetCurrentLength(&n);
    gesamt += n;
  }
  if (gesamt > 0xFFFFFFFFu) return E_OUTOFMEMORY;
  auto eins = std::make_shared<MediaBuffer>(static_cast<std::uint32_t>(gesamt));
  std::uint8_t* ziel = nullptr;
  eins->Lock(&ziel, nullptr, nullptr);
  for (const auto& b : buffers_) {
    std::uint32_t n = 0;
    b->GetCurrentLength(&n);
    if (n) std::memcpy(ziel, b->data(), n);
    ziel += n;
  }
  eins->Unlock();
  eins->SetCurrentLength(static_cast<std::uint32_t>(gesamt));
  *buffer = std::move(eins);
  return S_OK;
}

}  // namespace quorvel::platform::media
