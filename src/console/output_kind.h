// What an output descriptor is: a terminal, the /dev/null device, the very
// terminal another descriptor is. Asked once at start-up and by messages.
#pragma once

// Whether `fd` is a terminal.
bool fd_is_terminal(int fd);
// Whether `fd` is the /dev/null device.
bool fd_is_dev_null(int fd);
// Whether `b` is a terminal and the very one `a` is.
bool fd_same_terminal(int a, int b);
