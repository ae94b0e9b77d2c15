#!/usr/bin/env python3
"""CPU time of compiling every translation unit of a build that includes a given header.

    python3 scripts/compile_cost.py build platform/core/template_library.h [JOBS]

Reads the build's dependency log (ninja -t deps) and compile_commands.json, compiles each such
unit again into a scratch folder (the build itself is left alone) and prints the units' summed
user+system CPU seconds, which depends little on how many run at once."""
import concurrent.futures
import json
import os
import resource
import shlex
import subprocess
import sys
import tempfile

build, header = sys.argv[1], sys.argv[2]
jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 4
deps = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True, check=True).stdout
objects, current = set(), None
for line in deps.splitlines():
    if line and not line.startswith(" "):
        current = line.split(":")[0]
    elif line.strip().endswith(header) and current:
        objects.add(current)

scratch = tempfile.mkdtemp(prefix="compile-cost-")
units = []
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    args = shlex.split(entry["command"])
    if args[args.index("-o") + 1] not in objects:
        continue
    args[args.index("-o") + 1] = os.path.join(scratch, f"{len(units)}.o")
    if "-MF" in args:
        del args[args.index("-MF"):args.index("-MF") + 2]
    units.append((entry["directory"], [a for a in args if a != "-MD"]))


def compile_unit(unit):
    directory, args = unit
    subprocess.run(args, cwd=directory, check=True)


before = resource.getrusage(resource.RUSAGE_CHILDREN)
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    list(pool.map(compile_unit, units))
after = resource.getrusage(resource.RUSAGE_CHILDREN)
subprocess.run(["rm", "-rf", scratch])
total = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
print(f"{len(units)} translation units include {header}: {total:.1f} s CPU")
