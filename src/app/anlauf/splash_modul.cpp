// The splash as a module of its own: the start program maps Qt only on the
// road that shows one, and hands the application it made to the program.
#include "app/anlauf/anwendung.h"
#include "app/anlauf/modul.h"
#include "app/anlauf/splash.h"

using quorvel::anlauf::Uebergabe;

extern "C" __attribute__((visibility("default"))) void quorvel_splash_zeigen(int* argc, char** argv,
                                                                             const char* bild,
                                                                             Uebergabe* aus) noexcept {
  try {
    auto* app = new quorvel::anlauf::StartApplication(*argc, argv);
    aus->app = app;
    aus->splash = quorvel::anlauf::start_splash(*app, bild);
  } catch (...) {
    // The start goes on without a splash; the program makes its own
    // application where none was handed over.
  }
}

extern "C" __attribute__((visibility("default"))) void quorvel_splash_ende(Uebergabe* uebergabe) noexcept {
  delete uebergabe->splash;
  uebergabe->splash = nullptr;
  delete uebergabe->app;
  uebergabe->app = nullptr;
}
