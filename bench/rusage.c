/* Runs one command and reports its peak memory: the benchmark starts every
 * timed command through this small program, because a child forked straight
 * from the Python harness would inherit the harness's own resident size into
 * its ru_maxrss.
 *
 *   rusage FD COMMAND [ARG...]
 *
 * writes "MAXRSS SIGNAL\n" to the open file descriptor FD: COMMAND's maximum
 * resident set size in KiB and the number of the signal that ended it (0 when
 * it exited), and exits with COMMAND's exit status (128 + the signal number
 * after a signal). FD is closed in COMMAND.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static pid_t child = -1;

static void forward(int sig) {
  if (child > 0) kill(child, sig);
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: rusage FD COMMAND [ARG...]\n");
    return 127;
  }
  int fd = atoi(argv[1]);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  signal(SIGTERM, forward);
  signal(SIGINT, forward);
  child = fork();
  if (child < 0) {
    perror("fork");
    return 127;
  }
  if (child == 0) {
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    execvp(argv[2], argv + 2);
    fprintf(stderr, "rusage: %s: %s\n", argv[2], strerror(errno));
    _exit(127);
  }
  int status = 0;
  struct rusage ru;
  while (wait4(child, &status, 0, &ru) < 0) {
    if (errno != EINTR) {
      perror("wait4");
      return 127;
    }
  }
  char text[48];
  int n = snprintf(text, sizeof text, "%ld %d\n", ru.ru_maxrss,
                   WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  if (write(fd, text, (size_t)n) != n) return 127;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
