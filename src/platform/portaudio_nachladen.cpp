// PortAudio is loaded on its first use, not with the program: with the
// sound servers' client libraries behind it, its symbol lookups sat between
// process start and the splash. The start's warm-up thread loads it beside
// the start, so the recorder still finds it mapped. Each function here loads
// the library once and forwards; without it each answers as PortAudio
// answers a failure.
#include <portaudio.h>

#include "platform/nachladen.h"

namespace {

constexpr const char* LIBPORTAUDIO = "libportaudio.so.2";

}  // namespace

#define QUORVEL_PA(name) QUORVEL_NACHGELADEN(LIBPORTAUDIO, name)

extern "C" {

PaError Pa_Initialize(void) {
  QUORVEL_PA(Pa_Initialize);
  return echt ? echt() : paInternalError;
}

PaError Pa_Terminate(void) {
  QUORVEL_PA(Pa_Terminate);
  return echt ? echt() : paNotInitialized;
}

const char* Pa_GetErrorText(PaError fehler) {
  QUORVEL_PA(Pa_GetErrorText);
  return echt ? echt(fehler) : "PortAudio (libportaudio.so.2) cannot be loaded";
}

PaHostApiIndex Pa_GetHostApiCount(void) {
  QUORVEL_PA(Pa_GetHostApiCount);
  return echt ? echt() : paNotInitialized;
}

const PaHostApiInfo* Pa_GetHostApiInfo(PaHostApiIndex api) {
  QUORVEL_PA(Pa_GetHostApiInfo);
  return echt ? echt(api) : nullptr;
}

PaHostApiIndex Pa_GetDefaultHostApi(void) {
  QUORVEL_PA(Pa_GetDefaultHostApi);
  return echt ? echt() : paNotInitialized;
}

PaDeviceIndex Pa_GetDeviceCount(void) {
  QUORVEL_PA(Pa_GetDeviceCount);
  return echt ? echt() : paNotInitialized;
}

PaDeviceIndex Pa_GetDefaultInputDevice(void) {
  QUORVEL_PA(Pa_GetDefaultInputDevice);
  return echt ? echt() : paNoDevice;
}

const PaDeviceInfo* Pa_GetDeviceInfo(PaDeviceIndex geraet) {
  QUORVEL_PA(Pa_GetDeviceInfo);
  return echt ? echt(geraet) : nullptr;
}

PaError Pa_OpenStream(PaStream** strom, const PaStreamParameters* eingang, const PaStreamParameters* ausgang,
                      double rate, unsigned long bloecke, PaStreamFlags flags, PaStreamCallback* rueckruf,
                      void* daten) {
  QUORVEL_PA(Pa_OpenStream);
  return echt ? echt(strom, eingang, ausgang, rate, bloecke, flags, rueckruf, daten) : paNotInitialized;
}

PaError Pa_StartStream(PaStream* strom) {
  QUORVEL_PA(Pa_StartStream);
  return echt ? echt(strom) : paNotInitialized;
}

PaError Pa_StopStream(PaStream* strom) {
  QUORVEL_PA(Pa_StopStream);
  return echt ? echt(strom) : paNotInitialized;
}

PaError Pa_CloseStream(PaStream* strom) {
  QUORVEL_PA(Pa_CloseStream);
  return echt ? echt(strom) : paNotInitialized;
}

PaError Pa_IsStreamActive(PaStream* strom) {
  QUORVEL_PA(Pa_IsStreamActive);
  return echt ? echt(strom) : paNotInitialized;
}

const PaStreamInfo* Pa_GetStreamInfo(PaStream* strom) {
  QUORVEL_PA(Pa_GetStreamInfo);
  return echt ? echt(strom) : nullptr;
}

}  // extern "C"
