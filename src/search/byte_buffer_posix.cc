// A buffer of anonymous pages: grown with mremap, which moves the pages to
// a larger range instead of copying them. ThreadSanitizer does not see
// mremap: the range the pages move to keeps the accesses of whatever was
// there before (another thread's mapping of a file, since unmapped), so that
// build grows by a fresh mapping and a copy, which it does see.
#include "search/byte_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define ZELK_BUFFER_COPIES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELK_BUFFER_COPIES 1
#endif
#endif

namespace {

size_t whole_pages(size_t n) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (n + page - 1) / page * page;
}

}  // namespace

ByteBuffer::~ByteBuffer() {
  if (data_) munmap(data_, capacity_);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    if (data_) munmap(data_, capacity_);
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
#if defined(ZELK_BUFFER_COPIES)
  void* p = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  if (data_) {
    std::memcpy(p, data_, size_);
    munmap(data_, capacity_);
  }
#else
  void* p = data_ ? mremap(data_, capacity_, room, MREMAP_MAYMOVE)
                  : mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
#endif
  data_ = static_cast<unsigned char*>(p);
  capacity_ = room;
  return true;
}

bool ByteBuffer::resize(size_t n) {
  if (!reserve(n)) return false;
  size_ = n;
  return true;
}
