// Each string is its length, seven bits a byte with the high bit set on
// all but the last, then its bytes.
#include "base/text_list.h"

namespace {

// The length written at `at` in `bytes`, and where the text after it begins.
size_t length_at(const std::string& bytes, size_t at, size_t* text) {
  size_t len = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char b = static_cast<unsigned char>(bytes[at++]);
    len |= static_cast<size_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) break;
  }
  *text = at;
  return len;
}

}  // namespace

void TextList::push_back(std::string_view s) {
  last_ = bytes_.size();
  for (size_t len = s.size();; len >>= 7) {
    const unsigned char low = static_cast<unsigned char>(len & 0x7f);
    if (len < 0x80) {
      bytes_.push_back(static_cast<char>(low));
      break;
    }
    bytes_.push_back(static_cast<char>(low | 0x80));
  }
  bytes_.append(s);
  count_ += 1;
}

std::string_view TextList::view_at(size_t at) const {
  if (at >= bytes_.size()) return {};
  size_t text = 0;
  const size_t len = length_at(bytes_, at, &text);
  return std::string_view(bytes_.data() + text, len);
}

size_t TextList::after(size_t at) const {
  size_t text = 0;
  const size_t len = length_at(bytes_, at, &text);
  return text + len;
}

std::vector<std::string> TextList::all() const {
  std::vector<std::string> out;
  out.reserve(count_);
  for (std::string_view s : *this) out.emplace_back(s);
  return out;
}
