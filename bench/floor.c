/* The speed floor for scanning one file: read() it into 256 KiB blocks and run
 * memchr over each block, counting one byte value. Nothing a search tool does
 * per byte can be cheaper than this. The other ways: the whole file mapped and
 * memchr run over the mapping, and the file cut into one share per thread,
 * each thread reading (pread into a block of its own) or mapping its share.
 *
 *   floor FILE BYTE                 read(), one thread
 *   floor FILE BYTE read|mmap [N]   read() or mmap, on N threads (default 1)
 *
 * prints how often BYTE (0-255) occurs in FILE.
 */
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum { BLOCK = 256 * 1024, MAX_THREADS = 256 };

static unsigned char block[BLOCK] __attribute__((aligned(64)));

static unsigned long long count_in(const unsigned char *p, const unsigned char *end, int byte) {
  unsigned long long count = 0;
  while ((p = memchr(p, byte, (size_t)(end - p))) != NULL) {
    ++count;
    ++p;
  }
  return count;
}

struct share {
  int fd, byte, mapped;
  off_t from, to;
  unsigned long long count;
  int failed;
};

static void *scan_share(void *arg) {
  struct share *s = arg;
  if (s->mapped) {
    long page = sysconf(_SC_PAGESIZE);
    off_t start = s->from & ~(off_t)(page - 1);
    size_t len = (size_t)(s->to - start);
    if (len == 0) return NULL;
    unsigned char *m = mmap(NULL, len, PROT_READ, MAP_PRIVATE, s->fd, start);
    if (m == MAP_FAILED) {
      s->failed = 1;
      return NULL;
    }
    s->count = count_in(m + (s->from - start), m + len, s->byte);
    munmap(m, len);
    return NULL;
  }
  unsigned char *buf = aligned_alloc(4096, BLOCK);
  if (!buf) {
    s->failed = 1;
    return NULL;
  }
  for (off_t at = s->from; at < s->to;) {
    size_t want = (size_t)(s->to - at) < BLOCK ? (size_t)(s->to - at) : BLOCK;
    ssize_t n = pread(s->fd, buf, want, at);
    if (n <= 0) {
      s->failed = n < 0;
      break;
    }
    s->count += count_in(buf, buf + n, s->byte);
    at += n;
  }
  free(buf);
  return NULL;
}

static int threaded(int fd, int byte, int mapped, int threads) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    perror("fstat");
    return 2;
  }
  static struct share shares[MAX_THREADS];
  static pthread_t ids[MAX_THREADS];
  for (int i = 0; i < threads; ++i) {
    shares[i] = (struct share){fd, byte, mapped, st.st_size * i / threads,
                               st.st_size * (i + 1) / threads, 0, 0};
    if (pthread_create(&ids[i], NULL, scan_share, &shares[i]) != 0) {
      perror("pthread_create");
      return 2;
    }
  }
  unsigned long long count = 0;
  int failed = 0;
  for (int i = 0; i < threads; ++i) {
    pthread_join(ids[i], NULL);
    count += shares[i].count;
    failed |= shares[i].failed;
  }
  if (failed) {
    fprintf(stderr, "floor: a share could not be read\n");
    return 2;
  }
  printf("%llu\n", count);
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 3 || argc > 5 || (argc >= 4 && strcmp(argv[3], "read") && strcmp(argv[3], "mmap"))) {
    fprintf(stderr, "usage: floor FILE BYTE [read|mmap [THREADS]]\n");
    return 2;
  }
  int byte = atoi(argv[2]) & 0xFF;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 2;
  }
  const int mapped = argc >= 4 && strcmp(argv[3], "mmap") == 0;
  const int threads = argc == 5 ? atoi(argv[4]) : 1;
  if (threads < 1 || threads > MAX_THREADS) {
    fprintf(stderr, "floor: THREADS must be 1 to %d\n", MAX_THREADS);
    return 2;
  }
  if (mapped || threads > 1) return threaded(fd, byte, mapped, threads);
  unsigned long long count = 0;
  for (;;) {
    ssize_t n = read(fd, block, BLOCK);
    if (n < 0) {
      perror("read");
      return 2;
    }
    if (n == 0) break;
    count += count_in(block, block + n, byte);
  }
  close(fd);
  printf("%llu\n", count);
  return 0;
}
