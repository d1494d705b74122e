/* The open/read/close floor of a tree: N threads take paths from a list
 * (one per line, NUL-free) in turn and each opens its file, reads it whole
 * in 256 KiB blocks and closes it. No search: what the reads cost alone,
 * with many of them in flight when the page cache is cold.
 *
 *   readers N LIST
 *
 * prints the number of bytes read. */
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char **paths;
static size_t count;
static atomic_size_t next_path;
static atomic_ullong total;

static void *reader(void *arg) {
  (void)arg;
  char *buf = malloc(256 * 1024);
  unsigned long long got = 0;
  for (;;) {
    size_t i = atomic_fetch_add(&next_path, 1);
    if (i >= count) break;
    int fd = open(paths[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n;
    while ((n = read(fd, buf, 256 * 1024)) > 0) got += (unsigned long long)n;
    close(fd);
  }
  atomic_fetch_add(&total, got);
  free(buf);
  return NULL;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: readers N LIST\n");
    return 2;
  }
  int n = atoi(argv[1]);
  FILE *f = fopen(argv[2], "r");
  if (n < 1 || !f) return 2;
  size_t cap = 1024;
  paths = malloc(cap * sizeof *paths);
  char *line = NULL;
  size_t len = 0;
  ssize_t r;
  while ((r = getline(&line, &len, f)) > 0) {
    if (line[r - 1] == '\n') line[r - 1] = 0;
    if (count == cap) paths = realloc(paths, (cap *= 2) * sizeof *paths);
    paths[count++] = strdup(line);
  }
  fclose(f);
  pthread_t *t = malloc((size_t)n * sizeof *t);
  for (int i = 0; i < n; ++i) pthread_create(&t[i], NULL, reader, NULL);
  for (int i = 0; i < n; ++i) pthread_join(t[i], NULL);
  printf("%llu\n", (unsigned long long)atomic_load(&total));
  return 0;
}
