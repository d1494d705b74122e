// The file system as the enumerator needs it: directories opened relative to
// an open parent (so no path length limit applies), the entries of one
// directory, and what a name in a directory is. POSIX implementation in
// dir_listing_posix.cc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Paths from this length on are opened relative to an open directory (the
// walk's own frames), never by the whole path.
constexpr size_t kLongPath = 2048;

// The entries of one directory that a wildcard may return or "**" may step
// into: no name beginning with ".", only regular files and directories
// (after following symbolic links), sorted by name in byte order. Names are
// kept in one block of text, so a listing costs a few bytes per entry.
struct DirListing {
  struct Entry {
    uint32_t name;  // offset of the NUL-terminated name in `names`
    uint8_t is_regular;
    uint8_t is_dir;
    uint8_t is_link;  // the entry itself is a symbolic link
    uint8_t length;   // of the name; 255 for one of 255 bytes or more
  };
  std::string names;
  std::vector<Entry> entries;
  int error = 0;  // errno of a listing that failed; 0 when it was read
  // The directory is on a disk or memory file system, where a read of a
  // regular file comes back short only at the file's end (not /proc, /sys
  // or a network or user-space one, whose files may give a little at a
  // time).
  bool short_read_ends = false;

  const char* name_of(const Entry& e) const { return names.c_str() + e.name; }
  size_t length_of(const Entry& e) const {
    return e.length < 255 ? e.length : std::char_traits<char>::length(name_of(e));
  }
};

// The directory fd that stands for the current directory.
int dir_cwd();
// Opens the directory `name` relative to the open directory `at` (dir_cwd()
// or an fd from here); a name beginning with "/" is absolute. With
// `follow_link` false a symbolic link is not followed. A directory that can
// be searched but not read still opens (listing it then fails). Returns the
// fd, or -1 with *err set.
int dir_open(int at, const char* name, bool follow_link, int* err);
// Closes a directory from dir_open (nothing for a negative fd).
void dir_close(int fd);
// Asked once per entry a listing reads whether it is to go on (the keys,
// the run's stop).
class ListingPoll {
 public:
  virtual bool keep_going() = 0;

 protected:
  ~ListingPoll() = default;
};

// Reads the open directory `fd` whole into *out (out->error set on a
// failure). `poll`, when given, is asked once per entry read; when it says
// no the listing stops and false is returned. The directory is read through `fd`
// itself, which stays open. A listing that failed or stopped may be read
// again from its start.
bool dir_list(int fd, DirListing* out, ListingPoll* poll);
// The device and inode of an open directory; false when unknown.
bool dir_identity(int fd, uint64_t* dev, uint64_t* ino);

// How many more descriptors the process may open now: its limit less those
// open below it; INT_MAX when the limit is too large to matter (over 256).
int descriptors_free();

enum PathKind { kPathMissing, kPathDirectory, kPathOther };
// What `name` relative to the open directory `at` names, after following
// symbolic links.
PathKind path_kind_at(int at, const char* name);
