// A list of strings kept one after another in one block of bytes, each
// after its length: millions of short ones (the file names of a parameter
// file) cost a byte or two apiece besides their text, not a string
// object's 32 and a block of its own. Read in order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TextList {
 public:
  // Walks the strings in order.
  class Iterator {
   public:
    Iterator(const TextList* list, size_t at) : list_(list), at_(at) {}
    std::string_view operator*() const { return list_->view_at(at_); }
    Iterator& operator++() {
      at_ = list_->after(at_);
      return *this;
    }
    bool operator!=(const Iterator& o) const { return at_ != o.at_; }
    bool operator==(const Iterator& o) const { return at_ == o.at_; }

   private:
    const TextList* list_;
    size_t at_;
  };

  void push_back(std::string_view s);
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string_view front() const { return view_at(0); }
  std::string_view back() const { return view_at(last_); }
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, bytes_.size()); }
  // Every string, each as a string of its own.
  std::vector<std::string> all() const;

 private:
  // The string whose length is written at `at`, and where the next begins.
  std::string_view view_at(size_t at) const;
  size_t after(size_t at) const;

  std::string bytes_;
  size_t count_ = 0;
  size_t last_ = 0;  // where the last one begins
};
