// A buffer whose room up to kHeapMost comes from the heap and beyond it
// is a mapping of anonymous pages, grown with mremap, which moves the
// pages to a larger range instead of copying them. The heap's room is
// reused by the next buffer that asks for it; a mapping of its own for
// every reader's buffer cost a system call each to make and to drop, and
// a drop while other threads run costs them too. ThreadSanitizer does not
// see mremap: the range the pages move to keeps the accesses of whatever
// was there before (another thread's mapping of a file, since unmapped),
// so that build grows a mapping by a fresh one and a copy, which it does
// see.
#include "search/byte_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

#include "base/thread_sanitizer.h"


namespace {

// The largest room taken from the heap. A buffer that grows past it is
// copied once into a mapping, which then grows in place.
constexpr size_t kHeapMost = size_t{1} << 20;
constexpr std::align_val_t kPageAlign{4096};

size_t whole_pages(size_t n) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (n + page - 1) / page * page;
}

void* take_room(size_t room) {
  if (room <= kHeapMost) return ::operator new(room, kPageAlign, std::nothrow);
  void* p = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void drop_room(unsigned char* data, size_t room) {
  if (!data) return;
  if (room <= kHeapMost)
    ::operator delete(data, kPageAlign);
  else
    munmap(data, room);
}

}  // namespace

ByteBuffer::~ByteBuffer() { drop_room(data_, capacity_); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    drop_room(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool ByteBuffer::reserve(size_t n) {
  if (n <= capacity_) return true;
  const size_t room = whole_pages(n);
  if (room < n) return false;
  void* p = nullptr;
#if !defined(ZELK_THREAD_SANITIZER)
  if (data_ && capacity_ > kHeapMost) {
    p = mremap(data_, capacity_, room, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return false;
  }
#endif
  if (!p) {
    p = take_room(room);
    if (!p) return false;
    if (data_) {
      std::memcpy(p, data_, size_);
      drop_room(data_, capacity_);
    }
  }
  data_ = static_cast<unsigned char*>(p);
  capacity_ = room;
  return true;
}

bool ByteBuffer::resize(size_t n) {
  if (!reserve(n)) return false;
  size_ = n;
  return true;
}
