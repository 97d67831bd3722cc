"""tools/check-notices against the launcher's real link map, with components
planted into it the way the linker writes them.

    check_notices_test.py TOOL LINK_MAP NOTICES
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

TOOL, MAP, NOTICES = sys.argv[1:4]
MINGW = "/usr/lib/gcc/x86_64-w64-mingw32/12-posix/../../../../x86_64-w64-mingw32/lib"
GCC = "/usr/lib/gcc/x86_64-w64-mingw32/12-posix"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def planted(map_text, output_section, lines):
    """The map with input-section lines added under an output section."""
    start = map_text.index("Linker script and memory map")
    at = re.compile(r"\n" + re.escape(output_section) + r"[ \n]").search(map_text, start).start()
    at = map_text.index("\n", at + 1)
    return map_text[:at + 1] + "".join(line + "\n" for line in lines) + map_text[at + 1:]


class CheckNotices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.map = read(MAP)
        cls.notices = read(NOTICES)
        cls.dir = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def run_tool(self, map_text, notices_text=None):
        map_path = os.path.join(self.dir.name, "vestral.map")
        notices_path = os.path.join(self.dir.name, "THIRD-PARTY-NOTICES.txt")
        with open(map_path, "w", encoding="utf-8") as f:
            f.write(map_text)
        with open(notices_path, "w", encoding="utf-8") as f:
            f.write(self.notices if notices_text is None else notices_text)
        r = subprocess.run([TOOL, map_path, notices_path], capture_output=True, text=True, timeout=60)
        return r.returncode, r.stdout + r.stderr

    def test_the_launcher_as_built_is_covered(self):
        status, out = self.run_tool(self.map)
        self.assertEqual(status, 0, out)
        # The pieces the launcher really links today.
        self.assertIn("MinGW-w64 runtime, libgcc;", out)

    def test_a_planted_component_without_a_notice_fails(self):
        cases = [
            # (output section, planted lines, component the failure names)
            (".text", [f" .text          0x0000000140009000      0x120 {GCC}/libstdc++.a(cow-string-inst.o)"],
             "libstdc++"),
            # A long input-section name puts the address on the next line.
            (".text", [" .text$pthread_create_wrapper",
                       f"                0x0000000140009200       0x60 {MINGW}/libpthread.a(libwinpthread_la-thread.o)"],
             "winpthreads"),
            (".text", [f" .text          0x0000000140009300      0x900 {MINGW}/libmingwex.a(lib64_libmingwex_a-gdtoa.o)"],
             "gdtoa"),
            (".rdata", [f" .rdata         0x0000000140010000       0x40 {MINGW}/libmingwex.a(lib64_libmingwex_a-mingw_pformat.o)"],
             "MinGW-w64 printf and path functions"),
        ]
        for section, lines, component in cases:
            with self.subTest(component=component):
                status, out = self.run_tool(planted(self.map, section, lines))
                self.assertEqual(status, 1, out)
                self.assertIn(f"{component} is linked in", out)
                self.assertIn("has no notice for it", out)

    def test_a_file_of_no_known_component_fails(self):
        lines = [" .text          0x0000000140009000       0x80 /opt/vendor/lib/libtelemetry.a(send.o)"]
        status, out = self.run_tool(planted(self.map, ".text", lines))
        self.assertEqual(status, 1, out)
        self.assertIn("/opt/vendor/lib/libtelemetry.a(send.o) is linked in, but belongs to no known component", out)

    def test_input_that_is_not_shipped_does_not_count(self):
        cases = [
            ("empty", ".text", [f" .text          0x0000000140009000        0x0 {GCC}/libstdc++.a(eh_alloc.o)"]),
            ("discarded", "/DISCARD/", [f" .text          0x0000000000000000      0x200 {GCC}/libstdc++.a(eh_alloc.o)"]),
        ]
        for name, section, lines in cases:
            with self.subTest(name):
                status, out = self.run_tool(planted(self.map, section, lines))
                self.assertEqual(status, 0, out)
                self.assertNotIn("libstdc++", out)

    def test_a_notice_counts_only_as_a_heading(self):
        bar = "=" * 78
        heading = f"{bar}\nMinGW-w64 runtime\n{bar}\n"
        self.assertIn(heading, self.notices)
        cases = [
            ("removed", self.notices.replace(heading, "")),
            ("only in prose", self.notices.replace(heading, "Parts of the MinGW-w64 runtime\n")),
        ]
        for name, notices in cases:
            with self.subTest(name):
                status, out = self.run_tool(self.map, notices)
                self.assertEqual(status, 1, out)
                self.assertIn("MinGW-w64 runtime is linked in", out)

    def test_a_file_that_is_no_link_map_is_an_error(self):
        status, out = self.run_tool("not a map\n")
        self.assertEqual(status, 2, out)
        self.assertIn("is not a GNU ld link map", out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
