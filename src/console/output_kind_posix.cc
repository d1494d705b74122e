// isatty(3) and fstat(2) of the output descriptors.
#include "console/output_kind.h"

#include <sys/stat.h>
#include <unistd.h>

bool fd_is_terminal(int fd) { return isatty(fd) != 0; }

bool fd_is_dev_null(int fd) {
  struct stat st, null_st;
  // st_rdev names the device itself, so another node for it matches too; it means something only
  // for device files, hence S_ISCHR first.
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && stat("/dev/null", &null_st) == 0 &&
         st.st_rdev == null_st.st_rdev;
}

bool fd_same_terminal(int a, int b) {
  struct stat sa, sb;
  // A closed descriptor fails isatty or fstat, so the answer is false.
  return isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}
