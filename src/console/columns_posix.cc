// The C.UTF-8 locale as the source of widths: a locale object of its own,
// put on the calling thread only around wcwidth(), so that nothing else
// on any thread ever follows it.
#include <locale.h>
#include <wchar.h>

#include "console/columns.h"

namespace {

// Opened once at start-up, before any other thread runs, and never closed:
// every thread only reads it after that.
locale_t g_columns_locale = static_cast<locale_t>(0);

}  // namespace

void open_columns_locale() {
  if (g_columns_locale) return;
  g_columns_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
}

int locale_columns(uint32_t cp) {
  if (!g_columns_locale) return -2;
  const locale_t before = uselocale(g_columns_locale);
  const int w = wcwidth(static_cast<wchar_t>(cp));
  uselocale(before);
  return w;
}
