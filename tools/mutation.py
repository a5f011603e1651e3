#!/usr/bin/env python3
"""Plants faults in the sources one at a time and tells which ones the tests let through.

usage: tools/mutation.py [--only SUBSTRING]... [--jobs N]

Each mutant below is one small, plausible fault: a dropped check, a swapped index, a wrong
constant, a missing call. For each, a copy of the tree (build-mutation/src) gets the fault, the
fast test loop runs (the Linux tests but the huge and the timed fuzz ones; for platform/windows
the Windows programs under Wine), and the mutant is killed when a build step or a test fails.
Prints every survivor and the kill rate. Not part of CI: a full run takes a while.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build-mutation")

# (file, the text to change, what it becomes, the fault)
MUTANTS = [
    # The reference transform.
    ("core/src/ntt.cpp", "if (b & 1) r = r * a % MOD;", "if (b & 2) r = r * a % MOD;",
     "fpow tests the wrong bit"),
    ("core/src/ntt.cpp", "A[k + mid] = (x - y + MOD) % MOD;", "A[k + mid] = (y - x + MOD) % MOD;",
     "butterfly difference reversed"),
    ("core/src/ntt.cpp", "std::int64_t wn = fpow(G, std::int64_t{1} << (L - l));",
     "std::int64_t wn = fpow(G, (MOD - 1) >> l);", "the textbook root"),
    ("core/src/ntt.cpp", "    const std::int64_t inv = fpow(lim, MOD - 2);",
     "    const std::int64_t inv = fpow(lim, MOD - 1);", "wrong inverse of lim"),
    ("core/src/ntt.cpp", "if (i < j) std::swap(A[i], A[j]);", "if (i > j) std::swap(A[i], A[j]);",
     "bit reversal undoes itself"),
    # The fast transform and its kernels.
    ("core/src/transform.cpp", "for (std::uint32_t i = 1; i < lim; ++i) {",
     "for (std::uint32_t i = 2; i < lim; ++i) {", "permutation skips an index"),
    ("core/src/transform.cpp", "for (int L = 0; L <= 30; ++L) {", "for (int L = 1; L <= 31; ++L) {",
     "inverse scales shifted by one"),
    ("core/src/kernels_portable.cpp", "const std::uint32_t u = x >= 2 * P ? x - 2 * P : x;",
     "const std::uint32_t u = x >= 2 * P ? x - P : x;", "lazy reduction off by P"),
    ("core/src/kernels_portable.cpp", "  y = u - t + 2 * P;", "  y = u - t + P;",
     "butterfly difference can underflow"),
    ("core/src/kernels_portable.cpp", "    a[i] = v >= P ? v - P : v;\n  }\n}\n\nvoid scale",
     "    a[i] = v > P ? v - P : v;\n  }\n}\n\nvoid scale", "reduce leaves P"),
    ("core/src/kernels_portable.cpp", "    values[bit_reversed(static_cast<std::uint32_t>(pairs), L)] = std::uint32_t{text[len - 1]} << 8;",
     "    values[bit_reversed(static_cast<std::uint32_t>(pairs), L)] = std::uint32_t{text[len - 1]};",
     "odd byte packed low"),
    ("core/src/kernels_portable.cpp", "return (bad & 0xF0) == 0 && v < P;",
     "return (bad & 0xF0) == 0 && v <= P;", "portable parse takes a group of P"),
    ("core/src/kernels_portable.cpp", "return (bad & 0xF0) == 0 && v < P;",
     "return v < P;", "portable parse takes any character"),
    ("core/src/kernels_portable.cpp", "for (std::size_t i = 0; i < n; ++i, hex += 8) good &= parse_group(hex, values[i]);",
     "for (std::size_t i = 0; i < n; ++i, hex += 8) parse_group(hex, values[i]);",
     "a long line's parse takes any group"),
    ("core/src/kernels_portable.cpp", "for (int c = 'a'; c <= 'f'; ++c)",
     "for (int c = 'b'; c <= 'f'; ++c)", "portable parse refuses the digit a"),
    ("core/src/kernels_portable.cpp", "  return high == 0;", "  return true;",
     "portable unpack takes values over 16 bits"),
    ("core/src/kernels_portable.cpp", "v[8 * bit_reversed(static_cast<std::uint32_t>(i), L) + lane] = pair_at(text, i);",
     "v[8 * i + lane] = pair_at(text, i);", "batched packing not reversed"),
    ("core/src/kernels_avx2.cpp", "if (_mm256_movemask_epi8(_mm256_or_si256(is_digit, is_letter)) != -1) return false;",
     "", "AVX2 parse takes any character"),
    ("core/src/kernels_avx2.cpp", "if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_min_epu32(v, below_p), v)) != 0xFFFF) return false;",
     "", "AVX2 parse takes groups of P and over"),
    ("core/src/kernels_avx2.cpp", "return portable().unpack(values + i, n - i, out + 2 * i) && fits;",
     "return portable().unpack(values + i, n - i, out + 2 * i);", "AVX2 unpack takes values over 16 bits"),
    # The cipher line format.
    ("core/src/cipher.cpp", "if (!is_power_of_two(n)) return std::string_view::npos;", "",
     "a group count that is no transform length"),
    ("core/src/cipher.cpp", "      if (lf != 0) return npos;\n", "",
     "a decoded LF taken"),
    ("core/src/cipher.cpp", "if ((lf & below) != 0 || (zero | below) != 0xFFFF) return npos;",
     "if ((lf & below) != 0) return npos;", "bytes after the text's end taken"),
    ("core/src/cipher.cpp", "      if (zero != 0xFFFF) return npos;", "",
     "bytes in a later chunk after the text's end taken"),
    ("core/src/cipher.cpp", "  format_groups(0, lim, out);\n  out[kGroupDigits * lim] = '\\n';",
     "  format_groups(0, lim, out);\n  out[kGroupDigits * lim] = '\\r';", "lines end with CR"),
    ("core/src/cipher.cpp", "  carry_.assign(part.substr(whole * kGroupDigits));", "  carry_.clear();",
     "a group cut between parts lost"),
    ("core/src/cipher.cpp", "    std::fill(values_.begin() + static_cast<std::ptrdiff_t>(pairs),",
     "    std::fill(values_.begin() + static_cast<std::ptrdiff_t>(lim),", "in-order packing leaves old values"),
    ("core/src/cipher.cpp", "  std::fill(batch.slots.begin(), batch.slots.end(), 0);\n", "",
     "a batch keeps the last lines' bytes"),
    ("core/include/kestrom/cipher.hpp", "kMaxTextLine = std::size_t{1} << 24;",
     "kMaxTextLine = std::size_t{1} << 23;", "the longest line halved"),
    ("core/include/kestrom/cipher.hpp", "kMaxCipherLine = 8 * (kMaxTextLine / 2) + 7;",
     "kMaxCipherLine = 8 * (kMaxTextLine / 2);", "no room for a CR after the longest cipher line"),
    # Lines, conversions, text mode.
    ("core/src/line_reader.cpp", "return line.size() > max_line_ ? LineStatus::too_long : LineStatus::line;",
     "return line.size() >= max_line_ ? LineStatus::too_long : LineStatus::line;", "the cap refuses itself"),
    ("core/src/line_reader.cpp", "      if (begin_ == buf_.size()) return LineStatus::end;\n", "",
     "an empty line at the end"),
    ("core/src/line_reader.cpp", ": std::max(max_line_ + kReadSize, 2 * capacity));",
     ": 2 * capacity);", "a long line grows the buffer by doubling, far past its memory"),
    ("core/src/line_reader.cpp", "      if (!in_parts_) ++line_number_;", "      ++line_number_;",
     "each part of a long line counted as a line"),
    ("core/src/transform.cpp", "      for (std::size_t p = first; p < last; ++p) {",
     "      for (std::size_t p = first + (first > 0); p < last; ++p) {", "a long stage's piece skipped on threads"),
    ("core/src/transform.cpp", "        x[hi * row + lo] = partner[rev4(lo)][rev4(hi)];",
     "        x[hi * row + lo] = partner[rev4(hi)][rev4(lo)];", "tiled bit reversal transposes"),
    ("core/src/line_blocks.cpp", "  } else if (before == 1 && data[0] != '\\n') {",
     "  } else if (before == 1 && data[1] != '\\n') {", "a range misjudges where its first line starts"),
    ("core/src/decrypt_parallel.cpp",
     "      outcome_ = Outcome::refused(done.outcome.fault, lines_ + done.outcome.refused_line);",
     "      outcome_ = Outcome::refused(done.outcome.fault, done.outcome.refused_line);",
     "refused lines numbered within their block"),
    ("core/src/decrypt_parallel.cpp", "        outcome_ = Outcome::refused(fault, lines_ + 1);",
     "        outcome_ = Outcome::refused(fault, 1);",
     "a refused long line numbered from the start"),
    ("platform/posix/files.cpp", "      if (at >= 0) start = static_cast<std::uint64_t>(at);",
     "      if (at >= 0) start = 0;", "standard input read by ranges from its start"),
    ("core/src/convert.cpp", "if (find_byte(line.data(), 0, line.size())) return Fault::nul_byte;", "",
     "a byte 0 taken"),
    ("core/src/convert.cpp", "        finish_lines_();  // they point into the buffer, which may move\n", "",
     "growing moves batched lines"),
    ("core/src/convert.cpp", "        if (size > bytes_.size()) bytes_.resize(size);  // nothing in it now\n", "",
     "a huge line after a full buffer"),
    ("core/src/convert.cpp", "      return Outcome::done(reader.line_number());", "      return Outcome::done(0);",
     "no count of lines"),
    ("core/src/text_mode.cpp", "        buf[out++] = '\\r';\n      }\n      continue;", "      }\n      continue;",
     "a lone CR dropped"),
    ("core/src/text_mode.cpp", "          buf[out++] = '\\r';\n        }\n        break;", "        }\n        break;",
     "a CR at the very end dropped"),
    ("core/src/text_mode.cpp", "      cut_short_ = text_follows_ctrl_z();\n", "",
     "a Ctrl-Z before more text taken"),
    ("core/src/text_mode.cpp", "  if (out > 0) mid_line_ = buf[out - 1] != '\\n';", "",
     "the Ctrl-Z's line miscounted"),
    ("core/src/text_mode.cpp", "      *out++ = '\\r';\n", "", "LF written without CR"),
    ("core/src/text_mode.cpp", "      if (out > 0) break;  // what is there first; a read may block\n", "",
     "a read waits for more than it has"),
    # The command line, the dialogue, names and texts.
    ("cli/src/names.cpp", "  return ch == ' ' || ch == '\\t' || ch == '\\r' || ch == '\\v' || ch == '\\f';",
     "  return ch == ' ' || ch == '\\t';", "a CR stays in a typed name"),
    ("cli/src/names.cpp", "  if (name.empty()) return {NameStatus::no_name, {}};", "",
     "an empty name taken"),
    ("cli/src/names.cpp", "  if (line->size() > kMaxNameLength) return {NameStatus::too_long, {}};",
     "  if (line->size() >= kMaxNameLength) return {NameStatus::too_long, {}};", "the longest name refused"),
    ("cli/src/names.cpp", "    if (quote == '\\'' && !single_quotes) break;", "",
     "single quotes taken off on Windows"),
    ("cli/src/conversion.cpp", "if (in && out && *in == *out && out->regular) return failed(text(Text::same_file, output_name));",
     "if (in && out && *in == *out) return failed(text(Text::same_file, output_name));",
     "a terminal refused as its own output"),
    ("cli/src/dialogue.cpp", "  if (program.blank_line_after_outcome) say(\"\");\n", "",
     "the encryptor's blank line before its attribution"),
    ("core/src/decode_step.hpp", "    if (size_ > kMaxCipherLine) return Fault::line_too_long;\n", "",
     "a cipher line in parts over the cap"),
    ("platform/posix/files.cpp", "    throw FileError(operation, Reason::no_such_folder);",
     "    fail(operation, error);", "a missing folder said to be a missing file"),
    ("cli/src/conversion.cpp",
     "          text(Text::ctrl_z, input_name, outcome.converted_lines + (cut->mid_line ? 0 : 1)));",
     "          text(Text::ctrl_z, input_name, outcome.converted_lines + 1));",
     "the Ctrl-Z's line number"),
    ("cli/src/dialogue.cpp", "  if (names && file && *names == *file) return text(Text::input_is_dialogue_input, input);",
     "", "the names' stream taken as the text"),
    ("cli/src/dialogue.cpp", "  console::restore_title();\n", "", "the title stays"),
    ("cli/src/arguments.cpp", "  if (say(output)) return 0;", "  say(output);\n  return 0;",
     "help and version cannot fail"),
    ("cli/src/arguments.cpp", "  if (names.size() > 2) return bad_usage", "  if (names.size() > 3) return bad_usage",
     "three names taken"),
    ("cli/src/arguments.cpp", "  if (args.size() > 2) return with_mode(Arguments::Mode::too_many_dropped);",
     "", "two dropped files taken"),
    ("cli/src/texts.cpp", "  replace_all(s, \"{line}\", std::to_string(line));", "",
     "no line number in messages"),
    # The POSIX file and console layer.
    ("platform/posix/files.cpp", "  if (out.replacing && ::fsync(out.fd) != 0) fail(Operation::write);", "",
     "renamed before it is on disk"),
    ("platform/posix/files.cpp", "    bytes.remove_prefix(static_cast<std::size_t>(put));\n    out.written",
     "    bytes = {};\n    out.written", "a short write taken as whole"),
    ("platform/posix/files.cpp", "  if (exists && ::access(out.target.c_str(), W_OK) != 0) fail(Operation::write);", "",
     "a write-protected output replaced"),
    ("platform/posix/files.cpp",
     "    if (::fchmod(out.fd, mode) != 0 && !no_modes_here(errno)) fail(Operation::write);", "",
     "permissions not kept"),
    ("platform/posix/files.cpp", "    out.attributes_lost = !copy_extended_attributes(out.target, out.fd, mode);",
     "", "ACL and attributes not kept"),
    ("platform/posix/files.cpp", "  if (::geteuid() == 0) return mode;\n", "",
     "root loses set-user-ID where > keeps it"),
    ("platform/posix/files.cpp", "    if (start && read_to > 0) ::lseek(", "    if (false) ::lseek(",
     "a shared standard input left where it was"),
    ("platform/posix/files.cpp", "::fchown(out.fd, st.st_uid, st.st_gid) == 0 || ::fchown(out.fd, -1, st.st_gid) == 0;",
     "false;",
     "owner not kept"),
    ("platform/posix/files.cpp", "    ::signal(SIGXFSZ, SIG_IGN);", "", "a file-size limit kills"),
    ("platform/posix/files.cpp", "  if (path == \"/dev/stdout\") return STDOUT_FILENO;", "",
     "/dev/stdout replaced"),
    ("platform/posix/files.cpp", "          S_ISREG(st.st_mode)};", "          true};", "every file is regular"),
    ("platform/posix/files.cpp", "  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),",
     "  return {0, static_cast<std::uint64_t>(st.st_ino),", "same file by inode alone"),
    ("platform/posix/files.cpp", "  constexpr std::size_t kMaxStem = NAME_MAX - 16;", "  constexpr std::size_t kMaxStem = NAME_MAX;",
     "temporary names too long"),
    ("platform/posix/files.cpp", "  if (temp_pending) ::unlink(pending_temp);\n}", "}",
     "a signal leaves the temporary file"),
    ("platform/posix/files.cpp", "  out.unnamed = out.fd >= 0;", "  if (out.fd >= 0) ::close(out.fd);\n  out.fd = -1;\n  errno = EOPNOTSUPP;\n  out.unnamed = false;",
     "always a named temporary file"),
    ("platform/posix/console.cpp", "    ::tcflush(STDIN_FILENO, TCIFLUSH);", "",
     "a key's other bytes reach the shell"),
    ("platform/posix/console.cpp", "  if (raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);\n}",
     "}", "the terminal left raw"),
    ("platform/posix/console.cpp", "    if (line.size() <= limit) line.push_back(static_cast<char>(byte));",
     "    line.push_back(static_cast<char>(byte));", "no cap while reading a name"),
    ("platform/posix/console.cpp", "  for (; byte >= 0 && byte != '\\n'; byte = read_byte()) {",
     "  for (; byte >= 0 && byte != '\\n' && byte != ' '; byte = read_byte()) {", "a name ends at a space"),
    # The Windows side, tested under Wine.
    ("platform/windows/files.cpp", "    if (attributes & FILE_ATTRIBUTE_READONLY) fail(Operation::write, Reason::read_only);", "",
     "a read-only output replaced late"),
    ("platform/windows/files.cpp", "  if (old_attributes == kNoAttributes) {", "  if (true) {",
     "an existing output not replaced"),
    ("platform/windows/files.cpp", "    ::SetFileAttributesW(target.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL);", "",
     "attributes lost"),
    ("platform/windows/files.cpp", "      mark_for_deletion(handle, true);\n", "", "a killed run leaves its file"),
    ("platform/windows/files.cpp", "  if (full.size() < MAX_PATH - 12 || has_prefix(full, L\"\\\\\\\\.\\\\\")) return full;",
     "  return full;", "no long paths"),
    ("platform/windows/files.cpp", "    return Reason::no_such_drive;", "    return Reason::not_found;",
     "a missing drive said to be a missing file"),
    ("platform/windows/console.cpp", "  if (is_console(handle)) return write_console(handle, widen(with_crlf(utf8)));", "",
     "byte writes to the console"),
    ("platform/windows/console.cpp", "  std::string utf8 = code_page == CP_UTF8 ? bytes : narrow(widen(bytes, code_page));",
     "  std::string utf8 = bytes;", "redirected names not converted"),
    ("platform/windows/console.cpp", "  return ::GetConsoleProcessList(processes, 2) == 1;", "  return false;",
     "Explorer's drops not seen"),
    ("platform/windows/console.cpp", "  ::SetCurrentDirectoryW(path.c_str());", "",
     "Kestrom not beside the program"),
    ("platform/windows/console.cpp", "  ::SetConsoleTitleW(widen(utf8).c_str());\n}", "}", "no title"),
    ("platform/windows/console.cpp", "    ::SetConsoleScreenBufferSize(out, COORD{kColumns, kLines});", "",
     "the window not sized"),
]


def run(command, cwd, log):
    return subprocess.run(command, cwd=cwd, stdout=log, stderr=subprocess.STDOUT).returncode == 0


def prepare(jobs, log):
    src = os.path.join(WORK, "src")
    if os.path.exists(src):
        shutil.rmtree(src)
    shutil.copytree(ROOT, src, ignore=shutil.ignore_patterns(".git", "build*"))
    linux, windows = os.path.join(WORK, "linux"), os.path.join(WORK, "windows")
    for tree in (linux, windows):  # built anew, with whatever the toolchain is today
        shutil.rmtree(tree, ignore_errors=True)
    ok = run(["cmake", "-S", src, "-B", windows, "-DCMAKE_BUILD_TYPE=Release",
              "--toolchain", os.path.join(src, "cmake/mingw-w64-x86_64.cmake")], WORK, log)
    ok = ok and run(["cmake", "--build", windows, "-j", str(jobs)], WORK, log)
    ok = ok and run(["cmake", "-S", src, "-B", linux, "-DCMAKE_BUILD_TYPE=Release",
                     f"-DKESTROM_WINDOWS_BIN={windows}/bin"], WORK, log)
    ok = ok and run(["cmake", "--build", linux, "-j", str(jobs)], WORK, log)
    # The Wine tests share one prefix and one server, made before they start in parallel.
    os.environ["WINEPREFIX"] = os.path.join(linux, "wine-prefix")
    wine = "/usr/lib/wine/wine64"
    if ok and not os.path.exists(os.environ["WINEPREFIX"]):
        run([wine, "wineboot", "-i"], WORK, log)
    subprocess.run(["/usr/lib/wine/wineserver", "-p"], stdout=log, stderr=log)
    return src, linux, windows, ok


def killed(mutant, src, linux, windows, jobs, log):
    path, before, after, _ = mutant
    file = os.path.join(src, path)
    with open(file, encoding="utf-8") as f:
        original = f.read()
    if before not in original:
        return None
    with open(file, "w", encoding="utf-8") as f:
        f.write(original.replace(before, after, 1))
    try:
        # The Linux tests first; code that the Windows programs share gets their tests too.
        def passes(tree, labels):
            return (run(["cmake", "--build", tree, "-j", str(jobs)], WORK, log) and
                    run(["ctest", "--test-dir", linux, "-j", str(jobs), "--timeout", "120",
                         "--stop-on-failure"] + labels, WORK, log))
        if not path.startswith("platform/windows/") and not passes(linux, ["-LE", "huge|wine|fuzz"]):
            return True
        if not path.startswith("platform/posix/") and not passes(windows, ["-L", "wine"]):
            return True
        return False
    finally:
        with open(file, "w", encoding="utf-8") as f:
            f.write(original)
        os.utime(file)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--only", action="append", default=[],
                        help="mutants whose file or fault holds this (may be given again)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()
    os.makedirs(WORK, exist_ok=True)
    os.environ.setdefault("WINEDEBUG", "-all")
    with open(os.path.join(WORK, "log.txt"), "w") as log:
        src, linux, windows, ok = prepare(args.jobs, log)
        if not ok or not run(["ctest", "--test-dir", linux, "-j", str(args.jobs), "-LE", "huge|fuzz"],
                             WORK, log):
            sys.exit("the unchanged tree does not pass its tests; see build-mutation/log.txt")
        chosen = [m for m in MUTANTS
                  if not args.only or any(o in m[0] or o in m[3] for o in args.only)]
        survivors, stale, count = [], [], 0
        for mutant in chosen:
            start = time.time()
            result = killed(mutant, src, linux, windows, args.jobs, log)
            if result is None:
                stale.append(mutant)
                print(f"stale   {mutant[0]}: {mutant[3]} (its text is no longer there)", flush=True)
                continue
            count += 1
            if not result:
                survivors.append(mutant)
            print(f"{'killed ' if result else 'SURVIVED'} {mutant[0]}: {mutant[3]}"
                  f" ({time.time() - start:.0f} s)", flush=True)
        rate = 100 * (count - len(survivors)) / count if count else 0
        print(f"\n{count} mutants, {count - len(survivors)} killed, {len(survivors)} survived: "
              f"{rate:.1f} % killed" + (f"; {len(stale)} stale" if stale else ""))
        for path, _, _, fault in survivors:
            print(f"  survivor: {path}: {fault}")


if __name__ == "__main__":
    main()
