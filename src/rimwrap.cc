// rimwrap: carries every ship that has left the rim through the centre to the
// far side of the rim, rewriting both of its records in place.
//
//   rimwrap DIR X Y RADIUS       wrap the ships of DIR about (X, Y)
//   rimwrap DIR A B C D          read every slot and change nothing
//
// The outcome goes to DIR/rimwrap.log (and to standard error when the log
// cannot take it) and the exit code; nothing is written to standard output.
// The run itself is rimwrap_run (pass.h); this is only the process.
#include "disk.h"
#include "pass.h"

int main(int argc, char** argv) {
  disk_start_process(true);
  return rimwrap_run(disk_platform(), argc, argv);
}
