// Runs a command and prints how long it took and the most memory it held:
//   bench_time_command [--stdout FILE] COMMAND [ARGS...]
//   -> wall_seconds=S peak_kb=K exit_status=N
// The command's own output passes through, or with --stdout goes into FILE,
// made anew by the command's process as a shell's redirection makes it
// (cat IN > FILE), inside the time. Its peak resident size comes from
// wait4, for that process alone.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* out_file = nullptr;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--stdout") == 0) {
    out_file = argv[2];
    first = 3;
  }
  if (argc <= first) {
    std::fprintf(stderr, "usage: bench_time_command [--stdout FILE] COMMAND [ARGS...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 2;
  }
  if (pid == 0) {
    if (out_file != nullptr) {
      const int fd = open(out_file, O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
        std::perror(out_file);
        _exit(127);
      }
      close(fd);
    }
    execvp(argv[first], argv + first);
    std::perror(argv[first]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("wait4");
    return 2;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("wall_seconds=%.6f peak_kb=%ld exit_status=%d\n", seconds, usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
