#!/usr/bin/env python3
"""Makes the one self-contained page: the core (WebAssembly inlined in its glue) and the worker
go into page.html's worker-source script, the reading worker into its reader-source script.

usage: assemble.py PAGE CORE_JS WORKER_JS READER_JS OUTPUT
"""
import sys

page, core, worker, reader, output = sys.argv[1:6]
html = open(page, encoding="utf-8").read()
sources = {
    "/*KESTROM_WORKER*/": open(core, encoding="utf-8").read() + "\n" + open(worker, encoding="utf-8").read(),
    "/*KESTROM_READER*/": open(reader, encoding="utf-8").read(),
}
for mark, source in sources.items():
    if "</script" in source.lower():
        sys.exit(f"the source for {mark} holds </script, which would end its element")
    if html.count(mark) != 1:
        sys.exit(f"the page has no one place for {mark}")
    html = html.replace(mark, source)
open(output, "w", encoding="utf-8").write(html)
