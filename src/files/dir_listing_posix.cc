// The enumerator's view of the file system, on POSIX directory fds.
#include "files/dir_listing.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

int dir_cwd() { return AT_FDCWD; }

int dir_open(int at, const char* name, bool follow_link, int* err) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  int fd = openat(at, name, flags);
  if (fd < 0 && errno == EACCES) {
    // Searchable but not readable: names in it can still be looked up.
    fd = openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
    if (fd >= 0) return fd;
    errno = EACCES;
  }
  if (fd < 0) *err = errno;
  return fd;
}

void dir_close(int fd) {
  if (fd >= 0) close(fd);
}

namespace {

// File systems whose regular files are read whole up to their end: a read
// that comes back short has met the end.
bool short_read_ends_file(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool dir_list(int fd, DirListing* out, ListingPoll* poll) {
  out->names.clear();
  out->entries.clear();
  out->error = 0;
  out->short_read_ends = short_read_ends_file(fd);
  // Read by the descriptor itself, a block of entries at a time: a stream
  // would cost a status call, a flags call and a buffer per directory.
  alignas(8) char block[32768];
  bool completed = true;
  for (bool more = true; more && completed;) {
    const ssize_t got = getdents64(fd, block, sizeof block);
    if (got <= 0) {
      // An O_PATH fd (a directory without read permission) cannot be read.
      if (got < 0) out->error = errno == EBADF ? EACCES : errno;
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const struct dirent64* e = reinterpret_cast<const struct dirent64*>(block + at);
      at += e->d_reclen;
      if (poll && !poll->keep_going()) {
        completed = false;
        more = false;
        break;
      }
      const char* name = e->d_name;
      if (name[0] == '.') continue;  // hidden, and "." and ".."
      DirListing::Entry entry = {};
      switch (e->d_type) {
        case DT_REG:
          entry.is_regular = 1;
          break;
        case DT_DIR:
          entry.is_dir = 1;
          break;
        case DT_LNK:
        case DT_UNKNOWN: {
          struct stat st;
          if (e->d_type == DT_UNKNOWN) {
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            entry.is_link = S_ISLNK(st.st_mode);
            if (!entry.is_link) {
              entry.is_regular = S_ISREG(st.st_mode);
              entry.is_dir = S_ISDIR(st.st_mode);
              break;
            }
          } else {
            entry.is_link = 1;
          }
          // A link counts as what it points to; a dangling one as neither.
          if (fstatat(fd, name, &st, 0) == 0) {
            entry.is_regular = S_ISREG(st.st_mode);
            entry.is_dir = S_ISDIR(st.st_mode);
          }
          break;
        }
        default:  // FIFOs, sockets, devices
          break;
      }
      if (!entry.is_regular && !entry.is_dir) continue;
      entry.name = static_cast<uint32_t>(out->names.size());
      const size_t length = std::strlen(name);
      entry.length = static_cast<uint8_t>(length < 255 ? length : 255);
      out->names.append(name, length + 1);
      out->entries.push_back(entry);
    }
  }
  if (!completed || out->error) {
    // A listing read again (after a shortage) starts from the first entry.
    lseek(fd, 0, SEEK_SET);
    out->names.clear();
    out->entries.clear();
    out->names.shrink_to_fit();
    out->entries.shrink_to_fit();
    return completed;
  }
  // Byte order: string_view compares as unsigned bytes.
  const DirListing& l = *out;
  std::sort(out->entries.begin(), out->entries.end(),
            [&l](const DirListing::Entry& a, const DirListing::Entry& b) {
              return std::string_view(l.name_of(a), l.length_of(a)) <
                     std::string_view(l.name_of(b), l.length_of(b));
            });
  // The names laid out in that order too: the walk reads them one after
  // another, not from all over the block.
  std::string sorted;
  sorted.reserve(out->names.size());
  for (DirListing::Entry& e : out->entries) {
    const size_t length = l.length_of(e);
    const uint32_t at = static_cast<uint32_t>(sorted.size());
    sorted.append(l.name_of(e), length + 1);
    e.name = at;
  }
  out->names.swap(sorted);
  out->entries.shrink_to_fit();
  return true;
}

bool dir_identity(int fd, uint64_t* dev, uint64_t* ino) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *dev = static_cast<uint64_t>(st.st_dev);
  *ino = static_cast<uint64_t>(st.st_ino);
  return true;
}

PathKind path_kind_at(int at, const char* name) {
  if (!*name) return kPathMissing;
  struct stat st;
  if (fstatat(at, name, &st, 0) != 0) return kPathMissing;
  return S_ISDIR(st.st_mode) ? kPathDirectory : kPathOther;
}

int descriptors_free() {
  // Past this limit the descriptors open at start are not worth counting.
  constexpr rlim_t kCounted = 256;
  struct rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY ||
      lim.rlim_cur > kCounted)
    return INT_MAX;
  int free = 0;
  for (int fd = 0; fd < static_cast<int>(lim.rlim_cur); ++fd)
    if (fcntl(fd, F_GETFD) < 0) ++free;
  return free;
}
