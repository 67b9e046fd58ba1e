#include "interrupts.h"

#include <pthread.h>
#include <signal.h>

#include "temporary_files.h"

namespace {

sigset_t interrupt_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void* interrupt_main(void*) {
  const sigset_t set = interrupt_signals();
  int signal_number = 0;
  while (sigwait(&set, &signal_number) != 0) {
  }
  // The list stays locked: no output is put in place from here on.
  (void)temporary_files::of_process().remove_all_and_hold();
  signal(signal_number, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  return nullptr;
}

}  // namespace

void take_interrupts() {
  const sigset_t set = interrupt_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, &interrupt_main, nullptr) == 0) pthread_detach(thread);
}
