/* The speed floor for scanning one file: read() it into 256 KiB blocks and run
 * memchr over each block, counting one byte value. Nothing a search tool does
 * per byte can be cheaper than this.
 *
 *   floor FILE BYTE      prints how often BYTE (0-255) occurs in FILE
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { BLOCK = 256 * 1024 };

static unsigned char block[BLOCK] __attribute__((aligned(64)));

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: floor FILE BYTE\n");
    return 2;
  }
  int byte = atoi(argv[2]) & 0xFF;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 2;
  }
  unsigned long long count = 0;
  for (;;) {
    ssize_t n = read(fd, block, BLOCK);
    if (n < 0) {
      perror("read");
      return 2;
    }
    if (n == 0) break;
    const unsigned char *p = block;
    const unsigned char *end = block + n;
    while ((p = memchr(p, byte, (size_t)(end - p))) != NULL) {
      ++count;
      ++p;
    }
  }
  close(fd);
  printf("%llu\n", count);
  return 0;
}
