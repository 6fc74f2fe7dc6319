#!/usr/bin/env python3
"""Writes tools/headless/code-order.ld: the functions a run executes, packed together.

The kernel maps a program's code in blocks of 64 KB around each page a run touches,
so the code a run executes, if spread over the whole program, costs the memory of the
whole program. This runs the headless runner on our GBA and GB programs under valgrind's
callgrind, finds the function (one section each) of every instruction executed, and
lists those sections in three groups: GBA runs only, both machines, GB runs only. The
build's linker script (tools/headless/CMakeLists.txt) places them in that order at the
start of .text, ahead of everything else, so a GBA run touches the first two groups and
a GB run the last two.

  tools/headless/make-code-order.py BUILD_DIR [ROM [ROM...]]

BUILD_DIR is a Release build (its link map brindlecast-headless.map is written by the
build). Without ROMs it takes our programs of BUILD_DIR/roms/gbadev and
BUILD_DIR/bench/roms, and cpu_instrs.gb from ../shared/testroms when it is there.
A name missing from the list (a function added or renamed since) only means that
function lies among the rest: nothing breaks. Needs valgrind.
"""
import bisect
import collections
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "code-order.ld")
FRAMES = "120"


def code_sections(map_path):
    """(start, size, section name) of every code input section in the link map."""
    text = open(map_path).read()
    text = text[text.index("Linker script and memory map"):]
    sections, pending = [], None
    for line in text.splitlines():
        m = re.match(r"^ (\.text\S*)\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+\S+$", line)
        if m:
            sections.append((int(m.group(2), 16), int(m.group(3), 16), m.group(1)))
            pending = None
            continue
        m = re.match(r"^ (\.text\S*)$", line)  # a long name: the numbers follow on the next line
        if m:
            pending = m.group(1)
            continue
        if pending:
            m = re.match(r"^\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+\S+$", line)
            if m:
                sections.append((int(m.group(1), 16), int(m.group(2), 16), pending))
            pending = None
    return sorted(s for s in sections if s[1] > 0)


def executed_costs(callgrind_out, program):
    """Instructions executed at each of the program's addresses that ran (callgrind
    --dump-instr=yes): its own cost, not that of the calls made from there."""
    objects, current, last, costs, after_call = {}, "", 0, collections.Counter(), False
    for line in open(callgrind_out):
        if line.startswith(("ob=", "cob=")):
            # An object's name comes with its first mention, in either kind of line.
            m = re.match(r"c?ob=\((\d+)\)(?: (.*))?", line.strip())
            if m.group(2):
                objects[m.group(1)] = m.group(2)
            if line.startswith("ob="):
                current = objects.get(m.group(1), "")
            continue
        if line.startswith("calls="):
            after_call = True  # the next line is the call's site, with the callee's cost
            continue
        if not line or line[0] not in "0123456789+-*":
            continue
        fields = line.split()
        token = fields[0]
        if token.startswith("0x"):
            last = int(token, 16)
        elif token[0] in "+-":
            last += int(token)
        elif token != "*":
            continue
        if current.endswith(program):
            own = 0 if after_call or len(fields) < 3 else int(fields[2])
            costs[last] += own
        after_call = False
    return costs


def default_roms(build):
    roms = []
    for name in ("scene", "picture", "cpubound", "armbound", "busywait", "dsound"):
        roms.append([os.path.join(build, "roms", "gbadev", name + ".gba")])
    for name in ("cpu_bound", "gbc_stat_dma", "sound_busy"):
        roms.append([os.path.join(build, "bench", "roms", name + ".gb")])
    cpu_instrs = os.path.join(HERE, "..", "..", "..", "shared", "testroms", "gb", "blargg", "cpu_instrs.gb")
    roms.append([cpu_instrs])
    roms.append([cpu_instrs, "--hardware", "GBC"])
    return [r for r in roms if os.path.exists(r[0])]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    program = os.path.join(build, "brindlecast-headless")
    sections = code_sections(os.path.join(build, "brindlecast-headless.map"))
    starts = [s[0] for s in sections]
    roms = [[r] for r in sys.argv[2:]] or default_roms(build)
    machines = collections.defaultdict(set)  # section name -> "gba" / "gb"
    cost = collections.Counter()  # section name -> instructions executed in it
    with tempfile.TemporaryDirectory() as tmp:
        for n, rom in enumerate(roms):
            out = os.path.join(tmp, "callgrind.%d" % n)
            subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=yes", "--callgrind-out-file=" + out,
                            program] + rom + ["--frames", FRAMES, "--quiet"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            machine = "gba" if rom[0].lower().endswith(".gba") else "gb"
            for address, count in executed_costs(out, "brindlecast-headless").items():
                i = bisect.bisect_right(starts, address) - 1
                if i >= 0 and address < sections[i][0] + sections[i][1]:
                    machines[sections[i][2]].add(machine)
                    cost[sections[i][2]] += count
            print("%-40s %d functions so far" % (" ".join(os.path.basename(a) for a in rom), len(machines)))
    # A plain ".text" is an object built without a section per function: not ours to place.
    names = {k: v for k, v in machines.items() if k != ".text"}
    group = lambda ms: "both" if len(ms) == 2 else next(iter(ms))
    lines = ["/* Written by tools/headless/make-code-order.py: the code our programs run, packed",
             "   at the start of .text so that a run maps as few 64 KB blocks of the program as it",
             "   can (GBA runs: the first two groups, GB runs: the last two). */"]
    for g in ("gba", "both", "gb"):
        lines.append("/* %s */" % {"gba": "GBA runs", "both": "both machines", "gb": "GB runs"}[g])
        # The busiest first within each group, so that the inner loops sit together
        # in the instruction cache as well.
        members = sorted((name for name in names if group(names[name]) == g), key=lambda n: (-cost[n], n))
        lines += ["*(%s)" % name for name in members]
        if g == "both":
            # Start-up code from objects without a section per function.
            lines += ["*crt1.o(.text)", "*crtbeginS.o(.text)", "*libgcc.a:*(.text)"]
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote %s: %d functions" % (OUT, len(names)))


if __name__ == "__main__":
    main()
