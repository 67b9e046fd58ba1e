#include "interrupts.h"

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "console.h"

namespace {

std::atomic<std::FILE*> report_stream{nullptr};
std::atomic<std::size_t> progress_width{0};

// A writer that holds the stream's lock is in the middle of a line: the
// report waits for it, but not for good (a terminal stopped by ^S).
constexpr std::chrono::milliseconds longest_wait_for_the_stream{250};

sigset_t interrupt_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// Straight to the descriptor, with the stream's lock kept where it was
// taken: nothing the program prints comes after the report.
void report(std::FILE* terminal, const std::string& line) {
  const auto give_up = std::chrono::steady_clock::now() + longest_wait_for_the_stream;
  while (ftrylockfile(terminal) != 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::size_t width = progress_width.load();
  std::string text;
  if (width > 0) text = "\r" + std::string(width, ' ') + "\r";
  text += std::string(program_name) + ": " + line + "\n";
  const int fd = fileno(terminal);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n < 0 && errno != EINTR)
      break;
  }
}

void* interrupt_main(void*) {
  const sigset_t set = interrupt_signals();
  int signal_number = 0;
  while (sigwait(&set, &signal_number) != 0) {
  }
  // The list stays locked: no output is put in place from here on, so the
  // report stays true.
  const temporary_files::state found = temporary_files::of_process().remove_all_and_hold();
  if (std::FILE* terminal = report_stream.load()) report(terminal, interrupt_report(found));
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

void report_interrupts_to(std::FILE* terminal) { report_stream.store(terminal); }

void note_progress_width(std::size_t chars) { progress_width.store(chars); }

std::string interrupt_report(const temporary_files::state& found) {
  std::string unfinished;
  for (const std::string& name : found.unfinished) unfinished += (unfinished.empty() ? "" : ", ") + name;
  const char* after = found.unfinished.size() > 1 ? " and any after them" : " and any after it";
  if (found.written == 0)
    return "interrupted: " + (unfinished.empty() ? std::string("no output file written") : unfinished + " not written");
  std::string text = "interrupted: " + std::to_string(found.written) +
                     (found.written == 1 ? " output written (" + found.last_written + ")"
                                         : " outputs written, the last " + found.last_written);
  return text + "; " +
         (unfinished.empty() ? std::string("any after it not written") : unfinished + after + " not written");
}
