#include "app/start/einstieg.h"
#include "audio/ducking/waechter.h"

int main(int argc, char** argv) {
  // Only this executable can watch over itself after a crash.
  quorvel::daempfung::waechter_erlauben();
  return quorvel::start::einstieg(argc, argv);
}
