// The room a search reads and copies lines into: bytes not cleared when it
// grows (a large buffer costs only the pages written into), page-aligned
// (the kernel copies a read into it fastest), and past 1 MiB grown by
// moving its pages, never by a copy beside the old room, so a buffer grown
// to its cap takes the cap's memory, not twice it. POSIX implementation in
// byte_buffer_posix.cc.
#pragma once

#include <cstddef>

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer();
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  unsigned char* data() { return data_; }
  const unsigned char* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  unsigned char& operator[](size_t i) { return data_[i]; }
  unsigned char operator[](size_t i) const { return data_[i]; }

  // Room for `n` bytes, those held kept; false when memory runs out (the
  // buffer is then as it was).
  bool reserve(size_t n);
  // `n` bytes held: the ones past the old size are whatever the room
  // holds. False when memory runs out.
  bool resize(size_t n);

 private:
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
