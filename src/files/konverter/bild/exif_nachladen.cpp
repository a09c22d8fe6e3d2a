// libexif is loaded on its first use, not with the program: only the
// converter reads and rewrites the EXIF block of photos, and its pages
// stayed resident for the whole run. The converter calls the functions
// under their own names; each one here loads the library once and forwards
// to it. When it cannot be loaded, no EXIF data can be made (exif_data_new
// answers null, as libexif does when it has no memory), so no other
// function is reached with data of the library's.
#include <libexif/exif-content.h>
#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include "platform/nachladen.h"

#ifndef QUORVEL_LIBEXIF
#error "QUORVEL_LIBEXIF names the library file (set by the build)"
#endif

#define QUORVEL_EXIF(name) QUORVEL_NACHGELADEN(QUORVEL_LIBEXIF, name)

extern "C" {

ExifData* exif_data_new(void) {
  QUORVEL_EXIF(exif_data_new);
  return echt ? echt() : nullptr;
}

void exif_data_unref(ExifData* data) {
  QUORVEL_EXIF(exif_data_unref);
  if (echt) echt(data);
}

void exif_data_unset_option(ExifData* d, ExifDataOption o) {
  QUORVEL_EXIF(exif_data_unset_option);
  if (echt) echt(d, o);
}

void exif_data_load_data(ExifData* data, const unsigned char* d, unsigned int size) {
  QUORVEL_EXIF(exif_data_load_data);
  if (echt) echt(data, d, size);
}

void exif_data_save_data(ExifData* data, unsigned char** d, unsigned int* ds) {
  QUORVEL_EXIF(exif_data_save_data);
  if (echt) {
    echt(data, d, ds);
    return;
  }
  if (d) *d = nullptr;
  if (ds) *ds = 0;
}

ExifByteOrder exif_data_get_byte_order(ExifData* data) {
  QUORVEL_EXIF(exif_data_get_byte_order);
  return echt ? echt(data) : EXIF_BYTE_ORDER_MOTOROLA;
}

ExifEntry* exif_content_get_entry(ExifContent* content, ExifTag tag) {
  QUORVEL_EXIF(exif_content_get_entry);
  return echt ? echt(content, tag) : nullptr;
}

void exif_content_remove_entry(ExifContent* c, ExifEntry* e) {
  QUORVEL_EXIF(exif_content_remove_entry);
  if (echt) echt(c, e);
}

ExifShort exif_get_short(const unsigned char* b, ExifByteOrder order) {
  QUORVEL_EXIF(exif_get_short);
  return echt ? echt(b, order) : 0;
}

}  // extern "C"
