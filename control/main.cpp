// sonabrik: the excitation pattern of a steady sound.
#include "control/runseq.hpp"
#include "excitation/workpool.hpp"
#include "recio/units.hpp"

int main(int argc, char **argv) {
  INSTALL_INTERRUPT();
  // Nowhere to report it: without /dev/null a closed standard stream could
  // only be taken by the first file opened.
  if (!GUARD_STANDARD()) return STATUS_FAILURE;
  CONNECT_STANDARD();
  int status = STATUS_NORMAL;
  try {
    MAIN(argc, argv);
  } catch (const STOP_RUN &stop) {
    status = stop.status;
  }
  RELEASE_FILES();
  // The pool's threads, if any, end with the process.
  POOLLEAVE();
  return status;
}
