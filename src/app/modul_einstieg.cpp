// The program proper as the module the start program loads: its one
// exported symbol (the link keeps every other symbol local).
#include "app/anlauf/modul.h"
#include "app/start/einstieg.h"
#include "audio/ducking/waechter.h"

extern "C" __attribute__((visibility("default"))) int quorvel_programm_start(int* argc, char** argv,
                                                                            const quorvel::anlauf::Uebergabe* uebergabe) {
  // Only the program's own start can watch over itself after a crash.
  quorvel::daempfung::waechter_erlauben();
  return quorvel::start::einstieg(*argc, argv, uebergabe ? *uebergabe : quorvel::anlauf::Uebergabe{});
}

