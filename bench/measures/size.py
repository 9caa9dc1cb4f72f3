"""4. Size of OCTA.COM, with its sections from the link map."""
import os
import re

from measures.common import fail


def com_sections(map_path):
    sections = {}
    with open(map_path) as f:
        for line in f:
            m = re.match(r"^(\.text|\.rodata|\.data|\.bss)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", line)
            if m:
                sections[m.group(1)] = int(m.group(3), 16)
    return sections


def map_symbol(map_path, name):
    with open(map_path) as f:
        for line in f:
            m = re.match(r"^\s+0x([0-9a-f]+)\s+" + re.escape(name) + r" = ", line)
            if m:
                return int(m.group(1), 16)
    fail(f"no {name} in {map_path}")


def rows(row, build, args):
    com = os.path.join(build, "platform", "dos", "OCTA.COM")
    size = os.path.getsize(com)
    sections = com_sections(com + ".map")
    row("4 size", "OCTA.COM", f"{size:,} bytes (code {sections.get('.text', 0):,}, constant data "
        f"{sections.get('.rodata', 0):,}, data {sections.get('.data', 0):,})", "<= 4096", size <= 4096)

