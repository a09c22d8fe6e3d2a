// libavif is loaded on its first use, not with the program: only the
// converter reads and writes AVIF pictures, and the library brings some
// twenty libraries of its own (four AV1 codecs, libyuv, Abseil...), whose
// relocated pages stayed resident for the whole run. The converter calls
// the functions under their own names; each one here loads the library once
// and forwards to it. When it cannot be loaded, each answers the way libavif
// answers a failure (a null pointer, no codec available).
#include <cstddef>
#include <cstdint>

#include <avif/avif.h>

#include "platform/nachladen.h"

#ifndef QUORVEL_LIBAVIF
#error "QUORVEL_LIBAVIF names the library file (set by the build)"
#endif

#define QUORVEL_AVIF(name) QUORVEL_NACHGELADEN(QUORVEL_LIBAVIF, name)

namespace {

constexpr avifResult NICHT_GELADEN = AVIF_RESULT_NO_CODEC_AVAILABLE;

}  // namespace

extern "C" {

const char* avifCodecName(avifCodecChoice choice, avifCodecFlags requiredFlags) {
  QUORVEL_AVIF(avifCodecName);
  return echt ? echt(choice, requiredFlags) : nullptr;
}

const char* avifResultToString(avifResult result) {
  QUORVEL_AVIF(avifResultToString);
  return echt ? echt(result) : "libavif cannot be loaded";
}

avifDecoder* avifDecoderCreate(void) {
  QUORVEL_AVIF(avifDecoderCreate);
  return echt ? echt() : nullptr;
}

// Without the library nothing can have been made by it, so the freeing
// functions have nothing of the caller's to free.
void avifDecoderDestroy(avifDecoder* decoder) {
  QUORVEL_AVIF(avifDecoderDestroy);
  if (echt) echt(decoder);
}

avifResult avifDecoderSetIOFile(avifDecoder* decoder, const char* filename) {
  QUORVEL_AVIF(avifDecoderSetIOFile);
  return echt ? echt(decoder, filename) : NICHT_GELADEN;
}

avifResult avifDecoderSetIOMemory(avifDecoder* decoder, const uint8_t* data, size_t size) {
  QUORVEL_AVIF(avifDecoderSetIOMemory);
  return echt ? echt(decoder, data, size) : NICHT_GELADEN;
}

avifResult avifDecoderParse(avifDecoder* decoder) {
  QUORVEL_AVIF(avifDecoderParse);
  return echt ? echt(decoder) : NICHT_GELADEN;
}

avifResult avifDecoderNextImage(avifDecoder* decoder) {
  QUORVEL_AVIF(avifDecoderNextImage);
  return echt ? echt(decoder) : NICHT_GELADEN;
}

avifEncoder* avifEncoderCreate(void) {
  QUORVEL_AVIF(avifEncoderCreate);
  return echt ? echt() : nullptr;
}

void avifEncoderDestroy(avifEncoder* encoder) {
  QUORVEL_AVIF(avifEncoderDestroy);
  if (echt) echt(encoder);
}

avifResult avifEncoderWrite(avifEncoder* encoder, const avifImage* image, avifRWData* output) {
  QUORVEL_AVIF(avifEncoderWrite);
  return echt ? echt(encoder, image, output) : NICHT_GELADEN;
}

avifImage* avifImageCreate(uint32_t width, uint32_t height, uint32_t depth, avifPixelFormat yuvFormat) {
  QUORVEL_AVIF(avifImageCreate);
  return echt ? echt(width, height, depth, yuvFormat) : nullptr;
}

void avifImageDestroy(avifImage* image) {
  QUORVEL_AVIF(avifImageDestroy);
  if (echt) echt(image);
}

avifResult avifImageRGBToYUV(avifImage* image, const avifRGBImage* rgb) {
  QUORVEL_AVIF(avifImageRGBToYUV);
  return echt ? echt(image, rgb) : NICHT_GELADEN;
}

avifResult avifImageYUVToRGB(const avifImage* image, avifRGBImage* rgb) {
  QUORVEL_AVIF(avifImageYUVToRGB);
  return echt ? echt(image, rgb) : NICHT_GELADEN;
}

void avifImageSetMetadataExif(avifImage* image, const uint8_t* exif, size_t exifSize) {
  QUORVEL_AVIF(avifImageSetMetadataExif);
  if (echt) echt(image, exif, exifSize);
}

void avifImageSetProfileICC(avifImage* image, const uint8_t* icc, size_t iccSize) {
  QUORVEL_AVIF(avifImageSetProfileICC);
  if (echt) echt(image, icc, iccSize);
}

void avifRGBImageSetDefaults(avifRGBImage* rgb, const avifImage* image) {
  QUORVEL_AVIF(avifRGBImageSetDefaults);
  if (echt) echt(rgb, image);
}

void avifRWDataFree(avifRWData* raw) {
  QUORVEL_AVIF(avifRWDataFree);
  if (echt) echt(raw);
}

}  // extern "C"
