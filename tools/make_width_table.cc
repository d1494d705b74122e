// Writes the table of console/width_table.h on standard output: the ranges
// of code points from U+0080 on that the C.UTF-8 locale's wcwidth() gives
// 0 or 2 columns (its -1 counts as one, as zelk counts it). Run at build
// time; fails when no UTF-8 locale of the C library can be opened.
#include <locale.h>
#include <wchar.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>

int main() {
  locale_t loc = static_cast<locale_t>(0);
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    loc = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
    if (loc) break;
  }
  if (!loc) {
    std::fprintf(stderr, "make_width_table: no C.UTF-8 locale to take the widths from\n");
    return 1;
  }
  uselocale(loc);
  std::printf("// Made at build time by tools/make_width_table.cc: do not edit.\n"
              "#include \"console/width_table.h\"\n\n"
              "const WidthRange kWidthRanges[] = {\n");
  size_t count = 0;
  int run = 1;
  uint32_t first = 0;
  auto end_run = [&](uint32_t last) {
    if (run == 1) return;
    std::printf("    {0x%X, 0x%X, %d},\n", static_cast<unsigned>(first),
                static_cast<unsigned>(last), run);
    ++count;
  };
  for (uint32_t cp = 0x80; cp <= 0x110000; ++cp) {
    int w = 1;
    if (cp < 0x110000 && (cp < 0xD800 || cp > 0xDFFF)) {
      w = wcwidth(static_cast<wchar_t>(cp));
      if (w != 0 && w != 2) w = 1;
    }
    if (w != run) {
      end_run(cp - 1);
      run = w;
      first = cp;
    }
  }
  std::printf("};\nconst size_t kWidthRangeCount = %zu;\n", count);
  uselocale(LC_GLOBAL_LOCALE);
  freelocale(loc);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
