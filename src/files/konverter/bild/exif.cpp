#include "files/konverter/bild/exif.h"

#include <libexif/exif-data.h>

#include <cstdlib>
#include <memory>

namespace quorvel::konverter::bild {
namespace {

using Daten = std::unique_ptr<ExifData, void (*)(ExifData*)>;

// Loaded as it is: libexif's own repairs (added mandatory tags, dropped
// unknown ones) would change what the photo carried.
Daten laden(const std::string& tiff) {
  Daten d(exif_data_new(), exif_data_unref);
  if (!d || tiff.empty()) return Daten(nullptr, exif_data_unref);
  exif_data_unset_option(d.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_unset_option(d.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  const std::string mit_kopf = std::string("Exif\0\0", 6) + tiff;
  exif_data_load_data(d.get(), reinterpret_cast<const unsigned char*>(mit_kopf.data()),
                      static_cast<unsigned int>(mit_kopf.size()));
  return d;
}

ExifEntry* finden(ExifData* d, int tag) {
  for (int i = 0; i < EXIF_IFD_COUNT; ++i) {
    if (ExifEntry* e = exif_content_get_entry(d->ifd[i], static_cast<ExifTag>(tag))) return e;
  }
  return nullptr;
}

}  // namespace

int orientierung(const std::string& tiff) {
  const Daten d = laden(tiff);
  if (!d) return 1;
  ExifEntry* e = exif_content_get_entry(d->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (!e || e->format != EXIF_FORMAT_SHORT || e->components < 1 || !e->data) return 1;
  const int o = exif_get_short(e->data, exif_data_get_byte_order(d.get()));
  return o >= 1 && o <= 8 ? o : 1;
}

bool hat_tag(const std::string& tiff, int tag) {
  const Daten d = laden(tiff);
  return d && finden(d.get(), tag) != nullptr;
}

std::string ohne_orientierung(const std::string& tiff) {
  const Daten d = laden(tiff);
  if (!d) return {};
  while (ExifEntry* e = finden(d.get(), EXIF_ORIENTIERUNG)) exif_content_remove_entry(e->parent, e);
  bool leer = true;
  for (int i = 0; i < EXIF_IFD_COUNT; ++i) leer = leer && d->ifd[i]->count == 0;
  if (leer) return {};
  unsigned char* roh = nullptr;
  unsigned int n = 0;
  exif_data_save_data(d.get(), &roh, &n);
  if (!roh) return {};
  std::string aus(reinterpret_cast<const char*>(roh), n);
  std::free(roh);
  return aus.size() > 6 && aus.compare(0, 6, std::string("Exif\0\0", 6)) == 0 ? aus.substr(6) : aus;
}

}  // namespace quorvel::konverter::bild
