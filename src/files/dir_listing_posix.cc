// The enumerator's view of the file system, on POSIX directories and stat.
#include "files/dir_listing.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

bool list_directory(const std::string& dir, std::vector<DirEntry>* out) {
  out->clear();
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  const int fd = dirfd(d);
  bool ok = true;
  for (;;) {
    errno = 0;
    struct dirent* e = readdir(d);
    if (!e) {
      if (errno != 0) ok = false;
      break;
    }
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    DirEntry entry;
    entry.name = name;
    switch (e->d_type) {
      case DT_REG:
        entry.is_regular = true;
        break;
      case DT_DIR:
        entry.is_dir = true;
        break;
      case DT_LNK:
      case DT_UNKNOWN: {
        // A link counts as what it points to; a dangling one as neither.
        struct stat st;
        if (fstatat(fd, name, &st, 0) == 0) {
          entry.is_regular = S_ISREG(st.st_mode);
          entry.is_dir = S_ISDIR(st.st_mode);
        }
        break;
      }
      default:  // FIFOs, sockets, devices
        break;
    }
    out->push_back(std::move(entry));
  }
  closedir(d);
  if (!ok) out->clear();
  return ok;
}

PathKind path_kind(const std::string& path) {
  if (path.empty()) return kPathMissing;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return kPathMissing;
  if (S_ISDIR(st.st_mode)) return kPathDirectory;
  return S_ISREG(st.st_mode) ? kPathRegular : kPathOther;
}
