#!/usr/bin/env python3
"""Times the programs on a 75 MB text against the tools a user would pick instead.

usage: bench/whole_program.py [--rounds N] [--repeat K] [--mb MB] [--naive] [--dir DIR]
                              [--disk DIR] [--svg FILE] [--plot FILE] [--bin DIR]

Builds the programs (build-bench/, Release), makes a reproducible corpus, and runs, interleaved
in each round, with every file on a tmpfs: the encryptor on the corpus, base64 on it, cat copying
the cipher file (the bare cost of writing those bytes), the decryptor on the cipher file, and
base64 -d on the corpus's base64. The programs go through their real dialogue, names on standard
input. Prints medians, ratios and each program's peak resident memory. --repeat K makes the
corpus K times as large; --naive also times, once, the naive programs of bench/naive_programs.cpp
(one formatted read per byte, a power per stage, one write per character), on the corpus less
the empty lines and the long lines that they cannot take.

It also times, interleaved in the same rounds: the decryptor with -T 1 (the plain single-thread
path); the Windows programs under Wine, when build-windows/bin holds them; one line of 2^24
bytes through the encryptor, against cat of its output; and the encryptor writing to a disk
(--disk, an ext4 folder; by default one under the system's temporary folder) against
dd conv=fsync of the same bytes; and the decryptor on two processors (taskset), with its default
threads and with -T 1. At the end it prints a table of every figure beside its goal; --svg also
draws the time ratios as a bar chart (docs/speed.svg is one). --plot also times both programs
with -T 1, 2, 4 and 8, on Linux and under Wine, and draws with gnuplot the seconds per 100 MB of
text of each, beside cat, base64 and base64 -d, Linux and Wine side by side (docs/speed-threads.svg
is one). --mb makes a corpus of that size instead of 75 MB; --bin times the programs of a build
already made instead of building build-bench/.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build():
    build_dir = os.path.join(ROOT, "build-bench")
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                    "-DKESTROM_BENCH=ON", "-DKESTROM_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "bin")


TIME = "/usr/bin/time"


def run(argv, cwd, stdin=b"", stdout=None, remove=()):
    """Runs one command; returns (seconds, peak resident KiB).

    The files in `remove` (its outputs) go first, untimed, so that every run writes new files
    and none pays for freeing an old one. The peak memory comes from GNU time, since a child of
    this Python process would count the interpreter's pages as its own.
    """
    for name in remove:
        if os.path.exists(os.path.join(cwd, name)):
            os.remove(os.path.join(cwd, name))
    memory_file = os.path.join(cwd, "peak-memory")
    out = open(os.path.join(cwd, stdout), "wb") if stdout else subprocess.DEVNULL
    start = time.perf_counter()
    child = subprocess.Popen([TIME, "-f", "%M", "-o", memory_file] + argv, cwd=cwd,
                             stdin=subprocess.PIPE, stdout=out, stderr=subprocess.DEVNULL)
    child.stdin.write(stdin)
    child.stdin.close()
    child.wait()
    seconds = time.perf_counter() - start
    if stdout:
        out.close()
    if child.returncode != 0:
        sys.exit(f"{argv[0]} failed with status {child.returncode}")
    with open(memory_file) as f:
        return seconds, int(f.read().split()[-1])


def make_corpus(work, repeat, mb, without_empty_lines=False):
    name = "corpus-plain.txt" if without_empty_lines else "corpus.txt"
    path = os.path.join(work, name)
    one = os.path.join(work, f"corpus-1-{mb}.txt")
    if not os.path.exists(one):
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_corpus.py"), one, str(mb)],
                       check=True, stdout=subprocess.DEVNULL)
    with open(path, "wb") as out:
        for _ in range(repeat):
            with open(one, "rb") as src:
                if without_empty_lines:  # and without the long lines the naive programs cannot hold
                    out.writelines(line for line in src if 1 < len(line) <= 65537)
                else:
                    shutil.copyfileobj(src, out, 1 << 20)
    return name, os.path.getsize(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--naive", action="store_true")
    parser.add_argument("--dir", default="/dev/shm/kestrom-bench")
    parser.add_argument("--disk", default="", help="a folder on a disk, for the fsync figure")
    parser.add_argument("--svg", default="", help="a file for a bar chart of the time ratios")
    parser.add_argument("--plot", default="", help="a file for gnuplot's chart of the threads")
    parser.add_argument("--mb", type=int, default=75, help="the corpus's size in MB")
    parser.add_argument("--bin", default="", help="the programs of a build already made")
    args = parser.parse_args()

    bin_dir = os.path.abspath(args.bin) if args.bin else build()
    work = args.dir
    os.makedirs(work, exist_ok=True)
    corpus, size = make_corpus(work, args.repeat, args.mb)
    print(f"corpus: {size / 1e6:.1f} MB in {work}")
    with open(os.path.join(work, corpus), "rb") as src, open(os.path.join(work, "corpus.b64"), "wb") as dst:
        subprocess.run(["base64"], stdin=src, stdout=dst, check=True)

    encryptor = os.path.join(bin_dir, "encryptor")
    decryptor = os.path.join(bin_dir, "decryptor")
    with open(os.path.join(work, "long.txt"), "wb") as f:
        f.write(b"\xB0" * (1 << 24) + b"\n")
    disk = args.disk or tempfile.mkdtemp(prefix="kestrom-bench-disk-")
    os.makedirs(disk, exist_ok=True)
    shutil.copyfile(os.path.join(work, corpus), os.path.join(disk, corpus))
    steps = {
        "encryptor": lambda: run([encryptor], work, f"{corpus}\n".encode(), remove=["Kestrom"]),
        "base64": lambda: run(["base64", corpus], work, stdout="out.b64", remove=["out.b64"]),
        "cat Kestrom": lambda: run(["cat", "Kestrom"], work, stdout="Kestrom.copy",
                                   remove=["Kestrom.copy"]),
        "decryptor": lambda: run([decryptor], work, b"Kestrom\nout.txt\n", remove=["out.txt"]),
        "base64 -d": lambda: run(["base64", "-d", "corpus.b64"], work, stdout="out.bin",
                                 remove=["out.bin"]),
        "decryptor -T 1": lambda: run([decryptor, "-T", "1", "Kestrom", "out-1.txt"], work,
                                      remove=["out-1.txt"]),
        "encryptor long": lambda: run([encryptor, "long.txt", "long.kes"], work,
                                      remove=["long.kes"]),
        "cat long.kes": lambda: run(["cat", "long.kes"], work, stdout="long.copy",
                                    remove=["long.copy"]),
        "decryptor long": lambda: run([decryptor, "long.kes", "long.back"], work,
                                      remove=["long.back"]),
        "encryptor ext4": lambda: run([encryptor, corpus, "disk.kes"], disk, remove=["disk.kes"]),
        "dd conv=fsync": lambda: run(["dd", f"if={os.path.join(work, 'Kestrom')}", "of=dd.kes",
                                      "bs=1M", "conv=fsync"], disk, remove=["dd.kes"]),
    }
    two = two_processors()
    if two:
        steps["decryptor, 2 cores"] = lambda: run(
            ["taskset", "-c", two, decryptor, "Kestrom", "out-2c.txt"], work, remove=["out-2c.txt"])
        steps["decryptor -T 1, 2 cores"] = lambda: run(
            ["taskset", "-c", two, decryptor, "-T", "1", "Kestrom", "out-2c1.txt"], work,
            remove=["out-2c1.txt"])
    windows_bin = os.path.join(ROOT, "build-windows", "bin")
    wine = "/usr/lib/wine/wine64"
    if os.path.exists(os.path.join(windows_bin, "encryptor.exe")) and os.path.exists(wine):
        os.environ.setdefault("WINEDEBUG", "-all")
        os.environ.setdefault("WINEPREFIX", os.path.join(ROOT, "build", "wine-prefix"))
        subprocess.run(["/usr/lib/wine/wineserver", "-p"], check=False)
        steps["Windows encryptor"] = lambda: run(
            [wine, os.path.join(windows_bin, "encryptor.exe"), corpus, "windows.kes"], work,
            remove=["windows.kes"])
        steps["Windows decryptor"] = lambda: run(
            [wine, os.path.join(windows_bin, "decryptor.exe"), "windows.kes", "windows.txt"], work,
            remove=["windows.txt"])
        # What Wine takes to start a program and end it, converting nothing.
        steps["Windows start"] = lambda: run(
            [wine, os.path.join(windows_bin, "decryptor.exe"), "--version"], work,
            stdout="version.txt", remove=["version.txt"])
    if args.plot:
        for threads in PLOT_THREADS:
            t = str(threads)
            steps[f"threads: encryptor -T {t}"] = lambda t=t: run(
                [encryptor, "-T", t, corpus, "plot.kes"], work, remove=["plot.kes"])
            steps[f"threads: decryptor -T {t}"] = lambda t=t: run(
                [decryptor, "-T", t, "Kestrom", "plot.txt"], work, remove=["plot.txt"])
            if "Windows encryptor" in steps:
                steps[f"threads: Windows encryptor -T {t}"] = lambda t=t: run(
                    [wine, os.path.join(windows_bin, "encryptor.exe"), "-T", t, corpus, "plot.kes"],
                    work, remove=["plot.kes"])
                steps[f"threads: Windows decryptor -T {t}"] = lambda t=t: run(
                    [wine, os.path.join(windows_bin, "decryptor.exe"), "-T", t, "windows.kes",
                     "plot.txt"], work, remove=["plot.txt"])
    times = {name: [] for name in steps}
    memory = {name: 0 for name in steps}
    for round_ in range(args.rounds):
        for name, step in steps.items():
            seconds, kib = step()
            times[name].append(seconds)
            memory[name] = max(memory[name], kib)
    for back in ["out.txt", "out-1.txt"]:
        if not filecmp_equal(os.path.join(work, corpus), os.path.join(work, back)):
            sys.exit(f"the decrypted text {back} differs from the corpus")
    if not filecmp_equal(os.path.join(work, "long.txt"), os.path.join(work, "long.back")):
        sys.exit("the long line did not come back")
    if "Windows decryptor" in steps:
        with open(os.path.join(work, corpus), "rb") as f:
            expected = f.read().replace(b"\n", b"\r\n")
        with open(os.path.join(work, "windows.txt"), "rb") as f:
            if f.read() != expected:
                sys.exit("the Windows decryptor's text differs from the corpus with CR LF")
    cipher_size = os.path.getsize(os.path.join(work, "Kestrom"))

    median = {name: statistics.median(t) for name, t in times.items()}
    print(f"cipher file: {cipher_size / 1e6:.1f} MB; medians of {args.rounds} rounds:")
    for name in steps:
        print(f"  {name:12} {median[name]:8.3f} s   peak {memory[name] / 1024:7.1f} MiB")
    print("ratios:")
    print(f"  encryptor / cat Kestrom  {median['encryptor'] / median['cat Kestrom']:6.2f}")
    print(f"  encryptor / base64       {median['encryptor'] / median['base64']:6.2f}")
    print(f"  decryptor / base64 -d    {median['decryptor'] / median['base64 -d']:6.2f}")
    m, mib = median, {name: kib / 1024 for name, kib in memory.items()}
    # (figure, measured, goal: the most it may be, or None)
    rows = [
        ("encryptor / cat of its output (tmpfs)", m["encryptor"] / m["cat Kestrom"], 1.10),
        ("decryptor / base64 -d, default threads", m["decryptor"] / m["base64 -d"], 0.30),
        ("decryptor / base64 -d, -T 1", m["decryptor -T 1"] / m["base64 -d"], 0.70),
        ("one 2^24-byte line, encryptor / cat of its output",
         m["encryptor long"] / m["cat long.kes"], 2.0),
        ("peak memory for one 2^24-byte line, encryptor (MiB)", mib["encryptor long"], 64),
        ("peak memory for one 2^24-byte line, decryptor (MiB)", mib["decryptor long"], 64),
        ("peak memory for ordinary text, encryptor (MiB)", mib["encryptor"], 16),
        ("peak memory for ordinary text, decryptor (MiB)", mib["decryptor"], 16),
        ("encryptor on ext4 / dd conv=fsync of its output", m["encryptor ext4"] / m["dd conv=fsync"],
         None),
    ]
    if two:
        rows.append((f"decryptor on 2 cores ({two}), default / its -T 1 there",
                     m["decryptor, 2 cores"] / m["decryptor -T 1, 2 cores"], 0.60))
    if "Windows encryptor" in m:
        rows.append(("Windows under Wine / Linux, encryptor", m["Windows encryptor"] / m["encryptor"],
                     1.3))
        rows.append(("Windows under Wine / Linux, decryptor", m["Windows decryptor"] / m["decryptor"],
                     1.5))
        for program in ("encryptor", "decryptor"):
            rows.append((f"the same, {program}, Wine's start ({m['Windows start']:.2f} s) left out",
                         (m[f"Windows {program}"] - m["Windows start"]) / m[program], None))
    print("figures:")
    print("| figure | measured | goal | met |")
    print("| --- | --- | --- | --- |")
    for figure, value, goal in rows:
        verdict = "" if goal is None else ("yes" if value <= goal else "no")
        print(f"| {figure} | {value:.2f} | {'' if goal is None else f'<= {goal:g}'} | {verdict} |")
    if args.plot:
        plot_threads(args.plot, median, size, "Windows encryptor" in m,
                     f"{size / 1e6:.0f} MB corpus, medians of {args.rounds} rounds")
    if args.svg:
        ratios = [(figure, value) for figure, value, _ in rows if "(MiB)" not in figure]
        with open(args.svg, "w", encoding="utf-8") as f:
            f.write(bar_chart(ratios, f"{size / 1e6:.0f} MB corpus, medians of {args.rounds} rounds"))

    if args.naive:
        plain, _ = make_corpus(work, args.repeat, args.mb, without_empty_lines=True)
        naive = os.path.join(bin_dir, "naive_programs")
        fast_enc, _ = run([encryptor], work, f"{plain}\n".encode(), remove=["Kestrom"])
        naive_enc, _ = run([naive, "encrypt"], work, f"{plain}\n".encode(), remove=["Kestrom"])
        fast_dec, _ = run([decryptor], work, b"Kestrom\nplain-out.txt\n", remove=["plain-out.txt"])
        naive_dec, _ = run([naive, "decrypt"], work, b"Kestrom\nplain-out.txt\n",
                           remove=["plain-out.txt"])
        if not filecmp_equal(os.path.join(work, plain), os.path.join(work, "plain-out.txt")):
            sys.exit("the naive programs' round trip differs")
        print("naive programs, once, on the corpus without its empty lines and lines over 64 KiB:")
        print(f"  encrypt {naive_enc:8.3f} s  vs {fast_enc:6.3f} s: {naive_enc / fast_enc:6.1f} times as long")
        print(f"  decrypt {naive_dec:8.3f} s  vs {fast_dec:6.3f} s: {naive_dec / fast_dec:6.1f} times as long")


PLOT_THREADS = (1, 2, 4, 8)


def two_processors():
    """The first two processors this process may run on, as taskset takes them, or None."""
    if not shutil.which("taskset") or not hasattr(os, "sched_getaffinity"):
        return None
    allowed = sorted(os.sched_getaffinity(0))
    return f"{allowed[0]},{allowed[1]}" if len(allowed) >= 2 else None


def plot_threads(path, median, size, with_wine, caption):
    """Seconds per 100 MB of text against the threads, drawn by gnuplot: Linux on the left, Wine
    on the right, the peers (one thread each) as flat lines on both."""
    per_100_mb = 100e6 / size
    peers = [("cat of the cipher", "cat Kestrom"), ("base64", "base64"), ("base64 -d", "base64 -d")]
    sides = [("Linux", "")] + ([("Windows under Wine", "Windows ")] if with_wine else [])
    data = path + ".dat"
    highest = 0.0
    with open(data, "w", encoding="utf-8") as out:
        for title, prefix in sides:
            out.write(f"# {title}\nthreads encryptor decryptor " +
                      " ".join(f'"{label}"' for label, _ in peers) + "\n")
            for threads in PLOT_THREADS:
                values = [median[f"threads: {prefix}encryptor -T {threads}"],
                          median[f"threads: {prefix}decryptor -T {threads}"]] + [median[step] for _, step in peers]
                highest = max(highest, max(values) * per_100_mb)
                out.write(f"{threads} " + " ".join(f"{v * per_100_mb:.4f}" for v in values) + "\n")
            out.write("\n\n")
    script = [
        f'set terminal svg size {520 * len(sides)},500 font "sans,11" background "white"',
        f'set output "{path}"',
        f'set multiplot layout 1,{len(sides)} title "Seconds per 100 MB of text (shorter is faster); {caption}"',
        "set logscale x 2", "set xtics (1, 2, 4, 8)", "set xrange [0.8:10]",
        f"set yrange [0:{highest * 1.1:.4f}]",  # one scale for both sides
        'set xlabel "threads (-T)"', 'set ylabel "seconds per 100 MB"', "set key outside bottom center horizontal maxrows 2", "set grid",
    ]
    for index, (title, _) in enumerate(sides):
        script.append(f'set title "{title}"')
        script.append(
            f'plot "{data}" index {index} using 1:2 with linespoints lw 2 pt 7 title "encryptor", '
            f'"" index {index} using 1:3 with linespoints lw 2 pt 5 title "decryptor", '
            f'"" index {index} using 1:4 with lines lw 2 dt 2 lc "gray40" title "cat of the cipher", '
            f'"" index {index} using 1:5 with lines lw 2 dt 3 lc "dark-orange" title "base64", '
            f'"" index {index} using 1:6 with lines lw 2 dt 4 lc "royalblue" title "base64 -d"')
    script.append("unset multiplot")
    subprocess.run(["gnuplot"], input="\n".join(script).encode(), check=True)
    os.remove(data)
    print(f"chart: {path}")


def bar_chart(bars, caption):
    """An SVG of horizontal bars, one per (label, ratio), with a line at 1: as long as the peer."""
    left, width, bar, gap = 430, 330, 18, 8
    top = 34
    height = top + len(bars) * (bar + gap) + 30
    scale = width / max(1.5, max(value for _, value in bars) * 1.1)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{left + width + 60}" height="{height}" '
           'font-family="sans-serif" font-size="12">',
           f'<rect width="100%" height="100%" fill="white"/>',
           f'<text x="10" y="18" font-size="13" font-weight="bold">Time against the peer tool '
           f'(1 = as long as it; shorter is faster)</text>']
    for i, (label, value) in enumerate(bars):
        y = top + i * (bar + gap)
        out.append(f'<text x="{left - 8}" y="{y + 13}" text-anchor="end">{escape(label)}</text>')
        out.append(f'<rect x="{left}" y="{y}" width="{value * scale:.1f}" height="{bar}" '
                   f'fill="{"#3b7dd8" if value <= 1 else "#d8893b"}"/>')
        out.append(f'<text x="{left + value * scale + 4:.1f}" y="{y + 13}">{value:.2f}</text>')
    one = left + scale
    out.append(f'<line x1="{one:.1f}" y1="{top - 6}" x2="{one:.1f}" y2="{height - 24}" '
               'stroke="black" stroke-dasharray="4 3"/>')
    out.append(f'<text x="10" y="{height - 8}" fill="#555">{escape(caption)}</text>')
    out.append("</svg>\n")
    return "\n".join(out)


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def filecmp_equal(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


if __name__ == "__main__":
    main()
