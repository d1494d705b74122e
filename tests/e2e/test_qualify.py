"""End-to-end runs of the match tests and the lines shown after a match.

Usage: python3 test_qualify.py path/to/zelk
"""
import textwrap

import zelk_e2e
from zelk_e2e import ZelkCase


def numbered(number, text):
    return "%6d: %s\n" % (number, text)


class QualifyEndToEnd(ZelkCase):
    def write(self, name, text):
        return super().write(name, textwrap.dedent(text).lstrip("\n"))

    def zelk(self, *args):
        out, status = super().zelk(*args)
        return status, out.decode("latin-1")

    def test_whole_word_with_three_lines(self):
        self.write("main.c", """
            #include <stdio.h>
            int counter;

            int main(void)
            {
                /* the tally */
            int count = 0;
                counter = 1;
                return 0;
            }
            int recount(void) { return 1; }
            """)
        status, out = self.zelk("/w", "/l3", "count", "*.c")
        self.assertEqual(
            "\n**** main.c ****\n"
            + numbered(7, "int count = 0;")
            + numbered(8, "    counter = 1;")
            + numbered(9, "    return 0;"),
            out)
        self.assertEqual(1, status)

    def test_find_procedure_header_not_its_calls(self):
        self.write("clock.c", """
            #include "clock.h"
            static int ticks;
            // ShowTime(x) draws the clock
            void ShowTime(int t);

            void ShowTime(int t)
            {
                ticks = t;
            }

            int main(void)
            {
                ShowTime(3);
                int r = showtime(4)
                    + 1;
                /* ShowTime(5) */
                if (ShowTimes(6))
                    return r;
            }
            """)
        self.write("other.c", """
            #include "clock.h"
            static void showtime (void)
            {
            }
            """)
        status, out = self.zelk("ShowTime", "*.c", "/g", "/w", "/xc", "/e0=", "/e1;", "/i1(")
        self.assertEqual(
            "\n**** clock.c ****\n" + numbered(6, "void ShowTime(int t)")
            + "\n**** other.c ****\n" + numbered(2, "static void showtime (void)"),
            out)
        self.assertEqual(2, status)

    def test_find_class_from_declaration_to_its_end(self):
        self.write("base.hpp", """
            // BCObject: the root of every object
            class BCObject;

            class BCObject
            {
            public:
                BCObject();
                virtual ~BCObject();
                struct Link {
                    int n;
                } link;
            };

            class BCView : public BCObject
            {
            };
            """)
        status, out = self.zelk("BCObject", "*.h*", "/g", "/w", "/xc", "/e0:", "/e1;()",
                                "/i0class", "/l333", "/l0};")
        lines = textwrap.dedent("""
            class BCObject
            {
            public:
                BCObject();
                virtual ~BCObject();
                struct Link {
                    int n;
                } link;
            };
            """).strip("\n").split("\n")
        self.assertEqual(
            "\n**** base.hpp ****\n"
            + "".join(numbered(4 + i, text) for i, text in enumerate(lines)),
            out)
        self.assertEqual(1, status)


if __name__ == "__main__":
    zelk_e2e.main()
