// qvr2mat: QVR files to MAT level-4 files, from the command line.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "file_store.h"
#include "interrupts.h"
#include "program.h"

int main(int argc, char** argv) {
  take_interrupts();
  if (isatty(STDERR_FILENO) == 1) report_interrupts_to(stderr);
  file_store store;
  program_io io{stdout, stderr, isatty(STDOUT_FILENO) == 1, isatty(STDERR_FILENO) == 1, &store};
  const std::vector<std::string> args(argv + 1, argv + argc);
  return run_qvr2mat(args, io);
}
