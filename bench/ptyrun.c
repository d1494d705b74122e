/* Runs one command on a terminal of its own, as from an interactive shell:
 * a new session whose controlling terminal is a fresh pseudo-terminal, the
 * command in its foreground. What the command draws on the terminal is read
 * and dropped.
 *
 *   ptyrun [-n] COMMAND [ARG...]
 *
 * With -n the command's standard output is /dev/null (zelk then draws its
 * status line on the terminal); without it standard output is passed on as
 * given (a pipe: zelk leaves the terminal alone). Both ways pay the same for
 * the terminal, so the two runs differ only in what zelk does with it.
 * Exits with the command's exit status (128 + the signal number after a
 * signal).
 */
#define _XOPEN_SOURCE 700
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char **argv) {
  int devnull_out = argc > 1 && strcmp(argv[1], "-n") == 0;
  char **cmd = argv + 1 + devnull_out;
  if (!*cmd) {
    fprintf(stderr, "usage: ptyrun [-n] COMMAND [ARG...]\n");
    return 2;
  }
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    perror("ptyrun: pseudo-terminal");
    return 2;
  }
  const char *name = ptsname(master);
  struct winsize ws = {25, 80, 0, 0};
  pid_t child = fork();
  if (child < 0) {
    perror("ptyrun: fork");
    return 2;
  }
  if (child == 0) {
    setsid();
    int slave = open(name, O_RDWR);  /* the session's controlling terminal */
    if (slave < 0) _exit(127);
    ioctl(slave, TIOCSCTTY, 0);
    ioctl(slave, TIOCSWINSZ, &ws);
    close(master);
    dup2(slave, 0);
    if (devnull_out) {
      int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 1);
      close(null_fd);
    }
    if (slave > 2) close(slave);
    execvp(cmd[0], cmd);
    _exit(127);
  }
  /* Drain the terminal until the command has closed it (it has ended). */
  char buf[65536];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    break; /* EIO: the last holder of the terminal is gone */
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 2;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
