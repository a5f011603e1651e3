#!/usr/bin/env python3
"""Writes a reproducible text corpus for the whole-program benchmark.

usage: make_corpus.py OUTPUT [MEGABYTES]   (default about 75 MB)

Lines of 0 to a few hundred bytes in a realistic mix: English prose and code-like lines, GBK
Chinese (bytes 0x81-0xFE), some empty lines, and a few lines of 64 KiB and more.
"""
import random
import sys

WORDS = (
    "the of and to in is that for it as with was on be by this are from or at an which have "
    "not file line text value data read write open close buffer string number table transform "
    "cipher output input program system function return error console window version module "
    "configuration default option command argument directory memory thread process stream "
    "character encoding format length index pointer result status check build test install"
).split()
CODE = ["{", "}", "();", "= 0;", "if (", "return", "int", "const", "->", "::", "++i", "[i]"]
HANZI = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海口东导器压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书布复容儿须际商非验连断深难近矿千周委素技备半办青省列习响约支般史感劳便团往酸历市克何除消构府称太准精值号率族维划选标写存候毛亲快效斯院查江型眼王按格养易置派层片始却专状育厂京识适属圆包火住调满县局照参红细引听该铁价严"


def english(rng, target):
    words = []
    size = 0
    while size < target:
        w = rng.choice(WORDS if rng.random() < 0.85 else CODE)
        words.append(w)
        size += len(w) + 1
    line = " ".join(words)
    if rng.random() < 0.3:
        line = "    " * rng.randint(1, 3) + line
    return line.encode("ascii")


def chinese(rng, target):
    out = bytearray()
    while len(out) < target:
        if rng.random() < 0.1:
            out += rng.choice(WORDS).encode("ascii") + b" "
        else:
            out += rng.choice(HANZI).encode("gbk")
    return bytes(out)


def line(rng):
    r = rng.random()
    if r < 0.08:
        return b""
    target = min(int(rng.lognormvariate(3.7, 0.7)), 400)
    return chinese(rng, target) if r < 0.20 else english(rng, target)


def main():
    path = sys.argv[1]
    limit = int(float(sys.argv[2]) * 1_000_000) if len(sys.argv) > 2 else 75_000_000
    rng = random.Random(20261220)
    long_lines_at = {int(limit * f) for f in (0.1, 0.35, 0.6, 0.85)}
    written = 0
    with open(path, "wb") as out:
        chunk = []
        while written < limit:
            text = line(rng)
            if any(written <= at < written + len(text) + 1 for at in long_lines_at):
                text = english(rng, rng.choice((65536, 100000, 262144)))
            chunk.append(text)
            written += len(text) + 1
            if len(chunk) >= 10000:
                out.write(b"\n".join(chunk) + b"\n")
                chunk = []
        if chunk:
            out.write(b"\n".join(chunk) + b"\n")


if __name__ == "__main__":
    main()
