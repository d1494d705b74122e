// The help screen: the usage text, paged by the rows it takes on the screen
// (24 one-row texts on 25 rows) on a terminal of our own, written whole
// otherwise.
#include "cli/help.h"

#include <algorithm>
#include <cstring>

#include "console/columns.h"
#include "console/console.h"
#include "console/output.h"
#include "console/pager.h"
#include "console/writer.h"
#include "console/signals.h"

// Backslashes and quotes are shown as the user types them.
const char* const help_lines[kHelpLineCount] = {
    "======= ZELK UTILITY Version 1.10          by zelk contributors =======",
    "",
    "zelk pattern filename {filenames} {switches}",
    "e.g.",
    "zelk \"main (argc, \" '*.c'           # use \"..\" when include SP, <, > or",
    "                                           # other special character(s)",
    "zelk 'main\\b(argc,\\b' '*.c'                             # same as above",
    "zelk '\\-g' zelk.c                                   # search pattern -g",
    "zelk '\\t\\twhile' '*'",
    "zelk \"for|while\" '*.c'                           # search for and while",
    "zelk TextOut ~/sdk30/samples/'*.c' /xc /w /pp '/l;{' /s",
    "                                # collect the sample of calling TextOut",
    "zelk ShowTime '*.c' /g /w /xc /e0= '/e1;' '/i1('       # find procedure",
    "zelk BCObject '*.h*' /g /w /xc /e0: '/e1;()' /i0class /l333 '/l0};'",
    "                                                           # find class",
    "zelk BCObject '*.h*' /g /w /xc /i0: '/e1;()' /i0class",
    "zelk +zelk.cfg '*.c*'",
    "      zelk.cfg:",
    "           SetTextColor|SetBitmapBits|SetRectRgn",
    "           /w /xc",
    "           /g",
    "",
    "switch:                               (-x is equals to /x, case ignore)",
    "  -g       case ignore (in text file)",
    "  -w       pattern matches a word",
    "  -w0/1/2  pattern matches beginning/middle/ending of a word",
    "  -z       pattern equals the whole line",
    "  -z0/1/2  pattern matches beginning/middle/ending of a line",
    "  -v       same as -z but skipping beginning & ending space",
    "  -v0/1/2  same as -z0/1/2 but skipping beginning & ending space",
    "  -l##     display ## lines after pattern found",
    "  -l0??    after pattern found, continuously display lines until",
    "           string matches ?? or 20 lines displayed",
    "  -l???    after pattern found, continuously display lines until",
    "           any character ? found or 20 lines displayed",
    "  -m       show information e.g. # of pattern found",
    "  -x       skip C comment for C program, ASM comment for ASM program",
    "  -xc      skip ASM comment for ASM program, C comment for others",
    "  -xa      skip C comment for C program, ASM comment for others",
    "  -f       output display fitting screen width",
    "  -nl      disable line number displaying",
    "  -nf      disable filename displaying",
    "  -nt      skip binary file, e.g. .o, .so, ELF, ... (default auto)",
    "  -p       pause at first pattern found",
    "  -ps      pause when pattern found",
    "  -pp      pause every screen",
    "  -b       search as binary (default auto)",
    "  -t##     tab size (default C program: 4, others: 8)",
    "  -a##     add ## space line(s) after each display line(s)",
    "  -all     search *.H *.DEF *.C *.ASM ...",
    "  -i0??    include some character(s) before pattern",
    "  -i1??    include some character(s)",
    "  -i2??    include some character(s) after pattern",
    "  -e0??    exclude some character(s) before pattern",
    "  -e1??    exclude some character(s)",
    "  -e2??    exclude some character(s) after pattern",
    "  -s       search one sub-directory ('**/' for a whole tree)",
    "  -q       disable screen output, return 1 when found any",
    "  +file    assign parameters in file",
    "  --help --version --vimgrep --color=WHEN --status=grep  (man zelk)",
};

namespace {

const char kPrompt[] = "   -- Continue -- ";
const char kPromptEraser[] = "\r                      \r";  // CR, 22 blanks, CR

// Waits for one key at the prompt. Ctrl-C delivered as a signal counts as
// the key 3.
int wait_for_key(Zelk& z) {
  for (;;) {
    int key = z.console->kbd_read();
    if (key != 0) return key;
    if (interrupt_pending()) return kKeyCtrlC;
    // A terminal that can give no more keys (hung up) ends the listing.
    if (!z.console->kbd_wait()) return kKeyEsc;
  }
}

// The prompt at the end of a page: waits for a key, then blanks it, so that
// the next text starts where it stood. Esc or Ctrl-C end the listing.
void prompt(Zelk& z, bool plain) {
  const ShowSide s = show_side(z);
  if (!z.console->con_in_foreground()) return;  // a background job waits for no key
  out_text(s, kPrompt);
  if (plain) {
    // A terminal that cannot go back over a line gets the prompt as a
    // line of its own.
    out_bytes(s, "\n", 1);
    out_end_write(s);
  } else {
    out_end_write(s);
    // The prompt is the console's while it waits: a stop takes it off the
    // screen and going on puts it back.
    z.console->con_note_text(kPrompt, sizeof kPrompt - 1);
  }
  int key = wait_for_key(z);
  if (key == kKeyEsc || key == kKeyCtrlC) z.flags.abort_requested = true;
  if (!plain) {
    z.console->con_forget_text();
    out_bytes(s, kPromptEraser, sizeof kPromptEraser - 1);
  }
}

}  // namespace

void show_help(Zelk& z) {
  const ShowSide s = show_side(z);
  // Only a terminal of our own is paged: without one nobody could answer
  // the prompt.
  bool paged = !z.flags.output_redirected && z.console != nullptr && z.console->interactive();
  bool plain = paged && z.console->con_plain();
  z.flags.abort_requested = false;
  int64_t on_page = 0;  // rows written since the last prompt
  for (int i = 0; i < kHelpLineCount && !z.flags.abort_requested; ++i) {
    const char* text = help_lines[i];
    const size_t len = std::strlen(text);
    // The screen's size is read again for every text: a resize at the
    // prompt pages the rest by the new size.
    const int64_t rows =
        paged ? text_rows(reinterpret_cast<const unsigned char*>(text), len,
                          z.console->con_columns(), false)
              : 1;
    if (paged && on_page > 0 && on_page + rows > page_rows(s)) {
      // This text would push the first of the page off the screen.
      prompt(z, plain);
      on_page = 0;
      if (z.flags.abort_requested) break;
    }
    out_bytes(s, text, len);
    on_page += rows;
    if (i == kHelpLineCount - 1) break;
    out_bytes(s, "\n", 1);
    out_end_write(s);
    if (paged && on_page >= page_rows(s) && i + 1 < kHelpLineCount) {
      prompt(z, plain);
      on_page = 0;
    }
  }
  out_bytes(s, "\n", 1);
  out_end_write(s);
}
