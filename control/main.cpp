// sonabrik: the excitation pattern of a steady sound.
#include "control/runseq.hpp"
#include "recio/units.hpp"

int main(int argc, char **argv) {
  INSTALL_INTERRUPT();
  CONNECT_STANDARD();
  int status = STATUS_NORMAL;
  try {
    MAIN(argc, argv);
  } catch (const STOP_RUN &stop) {
    status = stop.status;
  }
  RELEASE_FILES();
  return status;
}
