#!/usr/bin/env python3
"""Makes the one self-contained page: the core (WebAssembly inlined in its glue) and the worker
go into page.html's worker-source script.

usage: assemble.py PAGE CORE_JS WORKER_JS OUTPUT
"""
import sys

page, core, worker, output = sys.argv[1:5]
source = open(core, encoding="utf-8").read() + "\n" + open(worker, encoding="utf-8").read()
if "</script" in source.lower():
    sys.exit("the worker's source holds </script, which would end its element")
html = open(page, encoding="utf-8").read()
if html.count("/*KESTROM_WORKER*/") != 1:
    sys.exit("the page has no one place for the worker")
open(output, "w", encoding="utf-8").write(html.replace("/*KESTROM_WORKER*/", source))
