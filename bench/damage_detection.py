#!/usr/bin/env python3
"""Measures how often the decryptor notices a damaged cipher line, by the line's length.

usage: bench/damage_detection.py [--changes N] [--bin DIR] [--seed S]

For each text line in a fixed set, the real encryptor writes its cipher line; then N times
(300 by default), one hexadecimal digit of it, chosen at random, is replaced by another digit,
and the real decryptor is run on the damaged line. A run that exits 0 took the damage for a
cipher line and wrote some other text. Prints, per line, the share of changes accepted. The
seed is fixed, so the figures are reproducible; DIR defaults to build/bin.
"""
import argparse
import concurrent.futures
import os
import random
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LINES = ["A", "AB", "hi", "abc", "abcd", "hello", "x" * 15, "a 32-byte line of ordinary text.",
         "你好，世界", "w" * 200]
DIGITS = "0123456789ABCDEF"


def cipher_of(encryptor, text):
    run = subprocess.run([encryptor, "-", "-"], input=text.encode() + b"\n",
                         stdout=subprocess.PIPE, check=True)
    return run.stdout.decode().rstrip("\n")


def accepted(decryptor, damaged):
    run = subprocess.run([decryptor, "-", "-"], input=damaged.encode() + b"\n",
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return run.returncode == 0


def damage(cipher, rng):
    at = rng.randrange(len(cipher))
    digit = rng.choice([d for d in DIGITS if d != cipher[at]])
    return cipher[:at] + digit + cipher[at + 1:]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--changes", type=int, default=300)
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    parser.add_argument("--seed", type=int, default=20261220)
    args = parser.parse_args()
    encryptor = os.path.join(args.bin, "encryptor")
    decryptor = os.path.join(args.bin, "decryptor")
    rng = random.Random(args.seed)
    print(f"| line | bytes | groups | changes accepted (of {args.changes}) |")
    print("| --- | --- | --- | --- |")
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        for text in LINES:
            cipher = cipher_of(encryptor, text)
            damaged = [damage(cipher, rng) for _ in range(args.changes)]
            taken = sum(pool.map(lambda line: accepted(decryptor, line), damaged))
            shown = text if len(text) <= 32 else text[:12] + "..."
            print(f"| \"{shown}\" | {len(text.encode())} | {len(cipher) // 8} | "
                  f"{taken} ({100 * taken / args.changes:.1f} %) |")


if __name__ == "__main__":
    main()
