#pragma once

#include <cstdint>

#include "platform/com_api.h"

// The system media transport controls of the Windows Runtime: the players
// that announce music or video, their playback state, and pause and play
// requests that complete asynchronously.
namespace quorvel::platform::com {

inline constexpr std::int32_t PlaybackStatusClosed = 0;
inline constexpr std::int32_t PlaybackStatusOpened = 1;
inline constexpr std::int32_t PlaybackStatusChanging = 2;
inline constexpr std::int32_t PlaybackStatusStopped = 3;
inline constexpr std::int32_t PlaybackStatusPlaying = 4;
inline constexpr std::int32_t PlaybackStatusPaused = 5;

// Windows' answer to a request to a player that has gone away.
inline constexpr HRESULT COM_RPC_S_SERVER_UNAVAILABLE = hr(0x800706BAu);

class IGlobalSystemMediaTransportControlsSessionPlaybackControls : public IInspectable {
 public:
  virtual HRESULT get_IsPauseEnabled(std::uint8_t* value) = 0;

 protected:
  ~IGlobalSystemMediaTransportControlsSessionPlaybackControls() = default;
};

class IGlobalSystemMediaTransportControlsSessionPlaybackInfo : public IInspectable {
 public:
  virtual HRESULT get_Controls(IGlobalSystemMediaTransportControlsSessionPlaybackControls** out) = 0;
  virtual HRESULT get_PlaybackStatus(std::int32_t* status) = 0;

 protected:
  ~IGlobalSystemMediaTransportControlsSessionPlaybackInfo() = default;
};

class IGlobalSystemMediaTransportControlsSession : public IInspectable {
 public:
  virtual HRESULT get_SourceAppUserModelId(HSTRING* out) = 0;
  virtual HRESULT GetPlaybackInfo(IGlobalSystemMediaTransportControlsSessionPlaybackInfo** out) = 0;
  virtual HRESULT TryPlayAsync(IAsyncOperation<std::uint8_t>** out) = 0;
  virtual HRESULT TryPauseAsync(IAsyncOperation<std::uint8_t>** out) = 0;

 protected:
  ~IGlobalSystemMediaTransportControlsSession() = default;
};

class IGlobalSystemMediaTransportControlsSessionManager : public IInspectable {
 public:
  virtual HRESULT GetSessions(IVectorView<IGlobalSystemMediaTransportControlsSession*>** out) = 0;

 protected:
  ~IGlobalSystemMediaTransportControlsSessionManager() = default;
};

class IGlobalSystemMediaTransportControlsSessionManagerStatics : public IInspectable {
 public:
  virtual HRESULT RequestAsync(IAsyncOperation<IGlobalSystemMediaTransportControlsSessionManager*>** out) = 0;

 protected:
  ~IGlobalSystemMediaTransportControlsSessionManagerStatics() = default;
};

}  // namespace quorvel::platform::com
