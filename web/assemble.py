#!/usr/bin/env python3
"""Makes the one self-contained page: the core (WebAssembly inlined in its glue) and the worker
go into page.html's worker-source script, the reading worker into its reader-source script, the
programs' texts and the licence into their places.

The WebAssembly binary is handed to the core's loader as bytes (worker.js), so the loader never
tries to fetch its data: URL first, which a page that allows no connections would log as refused.

usage: assemble.py PAGE CORE_JS WORKER_JS READER_JS TEXTS_JS LICENSE OUTPUT
"""
import html as html_lib
import re
import sys

page, core, worker, reader, texts, licence, output = sys.argv[1:8]
html = open(page, encoding="utf-8").read()
core_js = open(core, encoding="utf-8").read()
uri = re.compile(r'"data:application/octet-stream;base64,([A-Za-z0-9+/=]+)"')
found = uri.findall(core_js)
if len(found) != 1:
    sys.exit("the core's glue has no one inlined binary")
core_js = uri.sub('"data:application/octet-stream;base64,"+KESTROM_WASM', core_js)
sources = {
    "/*KESTROM_WORKER*/": f'const KESTROM_WASM = "{found[0]}";\n' + core_js + "\n" +
                          open(worker, encoding="utf-8").read(),
    "/*KESTROM_READER*/": open(reader, encoding="utf-8").read(),
    "/*KESTROM_TEXTS*/": open(texts, encoding="utf-8").read(),
    "KESTROM_LICENCE": html_lib.escape(open(licence, encoding="utf-8").read().strip()),
}
for mark, source in sources.items():
    if "</script" in source.lower():
        sys.exit(f"the source for {mark} holds </script, which would end its element")
    if html.count(mark) != 1:
        sys.exit(f"the page has no one place for {mark}")
    html = html.replace(mark, source)
open(output, "w", encoding="utf-8").write(html)
