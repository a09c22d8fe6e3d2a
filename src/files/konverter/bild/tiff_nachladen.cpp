// libtiff is loaded on its first use, not with the program: only the
// converter reads TIFF pictures, and the library brings some of its own
// (LERC, JBIG, libdeflate), whose relocated pages stayed resident for the
// whole run. The converter calls the functions under their own names; each
// one here loads the library once and forwards to it. When it cannot be
// loaded, each answers the way libtiff answers a failure (no file, no field,
// no pixels), and no TIFF can have been opened by it.
#include <cstdarg>
#include <cstdint>

#include <tiffio.h>

#include "platform/nachladen.h"

#ifndef QUORVEL_LIBTIFF
#error "QUORVEL_LIBTIFF names the library file (set by the build)"
#endif

#define QUORVEL_TIFF(name) QUORVEL_NACHGELADEN(QUORVEL_LIBTIFF, name)

extern "C" {

TIFFErrorHandler TIFFSetErrorHandler(TIFFErrorHandler handler) {
  QUORVEL_TIFF(TIFFSetErrorHandler);
  return echt ? echt(handler) : nullptr;
}

TIFFErrorHandler TIFFSetWarningHandler(TIFFErrorHandler handler) {
  QUORVEL_TIFF(TIFFSetWarningHandler);
  return echt ? echt(handler) : nullptr;
}

TIFF* TIFFOpen(const char* name, const char* mode) {
  QUORVEL_TIFF(TIFFOpen);
  return echt ? echt(name, mode) : nullptr;
}

void TIFFClose(TIFF* tif) {
  QUORVEL_TIFF(TIFFClose);
  if (echt) echt(tif);
}

// The variadic readers go through the library's va_list forms.
int TIFFGetField(TIFF* tif, uint32_t tag, ...) {
  QUORVEL_TIFF(TIFFVGetField);
  if (!echt) return 0;
  va_list ap;
  va_start(ap, tag);
  const int gefunden = echt(tif, tag, ap);
  va_end(ap);
  return gefunden;
}

int TIFFGetFieldDefaulted(TIFF* tif, uint32_t tag, ...) {
  QUORVEL_TIFF(TIFFVGetFieldDefaulted);
  if (!echt) return 0;
  va_list ap;
  va_start(ap, tag);
  const int gefunden = echt(tif, tag, ap);
  va_end(ap);
  return gefunden;
}

int TIFFIsTiled(TIFF* tif) {
  QUORVEL_TIFF(TIFFIsTiled);
  return echt ? echt(tif) : 0;
}

tdir_t TIFFNumberOfDirectories(TIFF* tif) {
  QUORVEL_TIFF(TIFFNumberOfDirectories);
  return echt ? echt(tif) : 0;
}

int TIFFReadScanline(TIFF* tif, void* buf, uint32_t row, uint16_t sample) {
  QUORVEL_TIFF(TIFFReadScanline);
  return echt ? echt(tif, buf, row, sample) : -1;
}

int TIFFReadRGBAImageOriented(TIFF* tif, uint32_t w, uint32_t h, uint32_t* raster, int orientation, int stop) {
  QUORVEL_TIFF(TIFFReadRGBAImageOriented);
  return echt ? echt(tif, w, h, raster, orientation, stop) : 0;
}

}  // extern "C"
