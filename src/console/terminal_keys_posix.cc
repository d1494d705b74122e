// Keys from the real terminal (/dev/tty, never standard input), read
// without waiting and at most about every millisecond, and the waits for a
// key or for a file that may keep zelk waiting.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

#include "console/key_decoder.h"
#include "base/interrupt.h"
#include "console/terminal_posix.h"

namespace tty {

namespace {

constexpr int kEscWaitMs = 30;          // a lone Esc: no next byte within this
constexpr long kLookEveryNs = 1000000;  // the keyboard is looked at this seldom
constexpr int kWaitSliceMs = 100;       // one wait for a key at a prompt
constexpr int kReplyWaitMs = 200;       // the terminal's answer to "where is the cursor"

}  // namespace

int TerminalConsole::kbd_read() {
  if (layout_seen_ != g_resizes) note_resize();
  if (drawn_resumes_ != g_resumes) redraw_after_resume();
  if (interrupt_pending()) return kKeyCtrlC;
  if (in_pos_ == in_end_) {
    if (dead_) return kKeyNone;
    long now = now_ns();
    if (now - last_look_ < kLookEveryNs) return kKeyNone;
    last_look_ = now;
    if (now - last_owner_look_ >= kForegroundEveryNs) {
      last_owner_look_ = now;
      look_at_owner();
    }
    if (!g_foreground || !fill()) return kKeyNone;
  }
  return decode();
}

bool TerminalConsole::kbd_wait() {
  bool ready = false;
  return wait_slice(-1, kWaitSliceMs, &ready);
}

bool TerminalConsole::kbd_wait_input(int fd, int timeout_ms) {
  bool ready = false;
  // A search of the terminal itself (/dev/stdin): its bytes are the
  // file's, not keys.
  if (isatty(fd)) return fd_readable(fd, timeout_ms);
  if (!wait_slice(fd, timeout_ms, &ready) && !ready) return fd_readable(fd, timeout_ms);
  return ready;
}

// One wait for a key, or for `fd` as well when it is not -1; false when
// no key can ever come.
bool TerminalConsole::wait_slice(int fd, int timeout_ms, bool* fd_ready) {
  if (layout_seen_ != g_resizes) note_resize();
  if (drawn_resumes_ != g_resumes) redraw_after_resume();
  if (in_pos_ < in_end_) return true;
  if (dead_) return false;
  if (!g_foreground) {
    // Nothing drawn or read until zelk has the terminal again.
    if (fd >= 0)
      *fd_ready = fd_readable(fd, timeout_ms);
    else
      poll(nullptr, 0, timeout_ms);
    look_at_owner();
    if (drawn_resumes_ != g_resumes) redraw_after_resume();
    return true;
  }
  struct pollfd p[2] = {{g_tty_fd, POLLIN, 0}, {fd, POLLIN, 0}};
  int r = poll(p, fd >= 0 ? 2 : 1, timeout_ms);
  long now = now_ns();
  if (now - last_owner_look_ >= kForegroundEveryNs || r == 0) {
    last_owner_look_ = now;
    look_at_owner();
  }
  if (r > 0) {
    if (fd >= 0 && p[1].revents) *fd_ready = true;
    if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      dead_ = true;
      return false;
    }
    if (p[0].revents & POLLIN) fill();
  }
  return true;
}

// Asks the terminal where its cursor is ("ESC [ 6 n", answered with
// "ESC [ row ; col R"); the keys typed meanwhile are kept. -1 when no
// answer came.
int TerminalConsole::cursor_column(int* row_out) {
  write_terminal(g_tty_fd, pending_.data(), pending_.size());
  pending_.clear();
  write_terminal(g_tty_fd, "\x1b[6n", 4);
  long until = now_ns() + kReplyWaitMs * 1000000L;
  size_t scan_from = in_end_;
  for (;;) {
    // Look for the answer in what has been read.
    for (size_t i = scan_from; i + 1 < in_end_; ++i) {
      if (in_[i] != 27 || in_[i + 1] != '[') continue;
      size_t j = i + 2;
      int row = 0, col = 0;
      bool semi = false;
      while (j < in_end_ && ((in_[j] >= '0' && in_[j] <= '9') || in_[j] == ';')) {
        if (in_[j] == ';') semi = true;
        else if (semi) col = col * 10 + (in_[j] - '0');
        else row = row * 10 + (in_[j] - '0');
        ++j;
      }
      if (j < in_end_ && in_[j] == 'R' && semi && row > 0) {
        std::memmove(in_ + i, in_ + j + 1, in_end_ - j - 1);
        in_end_ -= j + 1 - i;
        if (row_out) *row_out = row - 1;
        return col - 1;
      }
    }
    long left = (until - now_ns()) / 1000000;
    if (left <= 0 || in_end_ == sizeof in_) return -1;
    if (in_pos_ > 0) {  // room at the end for the answer
      std::memmove(in_, in_ + in_pos_, in_end_ - in_pos_);
      in_end_ -= in_pos_;
      scan_from = scan_from > in_pos_ ? scan_from - in_pos_ : 0;
      in_pos_ = 0;
    }
    struct pollfd p = {g_tty_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    ssize_t n = read(g_tty_fd, in_ + in_end_, sizeof in_ - in_end_);
    if (n > 0) in_end_ += static_cast<size_t>(n);
  }
}

// Reads what is waiting, without waiting.
bool TerminalConsole::fill() {
  if (in_pos_ == in_end_) in_pos_ = in_end_ = 0;
  if (in_end_ == sizeof in_) return true;
  ssize_t n = read(g_tty_fd, in_ + in_end_, sizeof in_ - in_end_);
  if (n > 0) {
    in_end_ += static_cast<size_t>(n);
    return true;
  }
  if (n < 0 && errno != EINTR && errno != EAGAIN) dead_ = true;
  return false;
}

// Waits up to kEscWaitMs for more bytes after those not yet handed out
// (the rest of a sequence); whether any came.
bool TerminalConsole::next_byte_soon() {
  if (dead_ || !g_foreground) return false;
  std::memmove(in_, in_ + in_pos_, in_end_ - in_pos_);  // room after them
  in_end_ -= in_pos_;
  in_pos_ = 0;
  if (in_end_ == sizeof in_) return false;
  struct pollfd p = {g_tty_fd, POLLIN, 0};
  if (poll(&p, 1, kEscWaitMs) <= 0 || !(p.revents & POLLIN)) return false;
  ssize_t n = read(g_tty_fd, in_ + in_end_, sizeof in_ - in_end_);
  if (n <= 0) return false;
  in_end_ += static_cast<size_t>(n);
  return true;
}

// One key from the bytes read: a sequence cut across two reads is waited
// for, a lone Esc told from one by the short wait.
int TerminalConsole::decode() {
  DecodedKey k = decode_key(in_ + in_pos_, in_end_ - in_pos_, false);
  while (k.used == 0) {
    const bool more = next_byte_soon();
    k = decode_key(in_ + in_pos_, in_end_ - in_pos_, !more);
  }
  in_pos_ += k.used;
  return k.key;
}

}  // namespace tty
