"""python -m orvalo: speak a text from the command line.

The options are orvalo-say's, in the orvalo program's units.
"""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Optional, Sequence

from . import __version__
from ._errors import Error
from ._engine import Engine
from ._native import library
from ._settings import SettingRefused
from ._voices import voices
from ._wav import write_atomically

USAGE_ERROR = 2
FAILURE = 1
PLAYERS = (("pw-play", "-"), ("paplay",), ("aplay", "-q", "-"))


def _parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(
        prog="python -m orvalo",
        description="Speak TEXT (or -f FILE, or standard input) with the orvalo engine.",
        epilog="Short letters follow espeak-ng's, but the values are in orvalo's units. "
        "Exit status: 0 success, 1 failure, 2 usage error.",
    )
    p.add_argument("text", nargs="*", metavar="TEXT", help="words to speak, joined with spaces")
    p.add_argument("-f", "--file", metavar="FILE", help="read the text from FILE (- for standard input)")
    p.add_argument("--stdin", dest="file", action="store_const", const="-", help="read the text from standard input")
    out = p.add_mutually_exclusive_group()
    out.add_argument("-w", "--output", metavar="FILE", dest="wav", help="write a WAV file (default: play it)")
    out.add_argument("--stdout", action="store_true", help="write the WAV to standard output")
    p.add_argument("-v", "--voice", metavar="VOICE", help="voice name, or a directory (with a slash)")
    p.add_argument("--voices", action="store_true", help="list the voices found and exit")
    p.add_argument("-r", "--rate", type=int, metavar="HZ", help="output sample rate, 0 or 4000-192000 (default 8000)")
    p.add_argument("-s", "--speed", type=float, metavar="MULT", help="speed multiplier 0.25-4.0, pitch unchanged")
    p.add_argument("-p", "--pitch", type=int, metavar="N", help="pitch 0-63 (default 24)")
    p.add_argument("-a", "--volume", type=int, metavar="N", help="volume 0-15 (default 12)")
    p.add_argument("-g", "--word-delay", type=int, metavar="N", help="pause between words 0-15 (default 0)")
    p.add_argument("--frame-rate", type=int, metavar="N", help="the chip's frame-rate step 0-3")
    p.add_argument("--clock", type=float, metavar="MULT", help="chip clock multiplier 0.25-4.0, speed and pitch")
    p.add_argument("--repeat-filter", type=int, metavar="N", help="repeat-character threshold 0-99 (default 99)")
    chunk = p.add_mutually_exclusive_group()
    chunk.add_argument("--chunk", type=int, metavar="N", help="split long lines every N characters, 0-255 (default 80)")
    chunk.add_argument("--no-chunk", dest="chunk", action="store_const", const=0, help="never split long lines")
    p.add_argument("--compressed", action="store_true", help="Textalker's compressed speech")
    p.add_argument("--raw", action="store_true", help="send the text's bytes to Textalker untouched")
    p.add_argument("--marks", metavar="FILE", help="write index marks as mark, sample, seconds lines (tab-separated)")
    p.add_argument("-q", "--quiet", action="store_true", help="print nothing but errors")
    p.add_argument("--version", action="store_true", help="print the versions and exit")
    return p


SETTING_OPTIONS = ("rate", "speed", "pitch", "volume", "word_delay", "frame_rate", "clock", "repeat_filter", "chunk")


def _read_text(args: argparse.Namespace, parser: argparse.ArgumentParser) -> bytes:
    if args.text and args.file is not None:
        parser.error("give the text as TEXT or with -f FILE, not both")
    if args.text:
        # The command line's own bytes, as the orvalo program would receive them.
        data = b" ".join(os.fsencode(word) for word in args.text)
    elif args.file == "-" or (args.file is None and not sys.stdin.isatty()):
        data = sys.stdin.buffer.read()
    elif args.file is not None:
        with open(args.file, "rb") as f:
            data = f.read()
    else:
        parser.error("no text: give TEXT, -f FILE, or pipe the text in")
    # A text ends at its first NUL byte, as in the orvalo program.
    return data.split(b"\0", 1)[0]


def _check_output_directory(path: str) -> None:
    directory = Path(path).parent
    if not directory.is_dir():
        raise OSError(f"{path}: no such directory {directory}")
    if not os.access(directory, os.W_OK):
        raise OSError(f"{path}: directory {directory} is not writable")


def _play(wav: bytes) -> None:
    for command in PLAYERS:
        if shutil.which(command[0]):
            subprocess.run(list(command), input=wav, check=True)
            return
    raise Error("no audio player found (pw-play, paplay or aplay); write a file with -w FILE")


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = _parser()
    args = parser.parse_args(argv)
    if args.version:
        print(f"orvalo {__version__} (Python), engine interface {library().api_version()}")
        return 0
    if args.voices:
        for voice in voices():
            print(f"{voice.name}\t{voice.directory}\t{voice.description}")
        return 0
    if args.stdout and sys.stdout.isatty():
        parser.error("--stdout refuses to write audio to a terminal; redirect it or use -w FILE")
    settings = {name: getattr(args, name) for name in SETTING_OPTIONS}
    settings.update(compressed=args.compressed, raw=args.raw)
    try:
        text = _read_text(args, parser)
        if args.wav:
            _check_output_directory(args.wav)
        with Engine(args.voice, **settings) as engine:
            speech = engine.speak(text)
    except SettingRefused as refused:
        option = "--" + refused.setting.name.replace("_", "-")
        parser.exit(USAGE_ERROR, f"{parser.prog}: {option} {refused.value} is out of range ({refused.setting.accepted})\n")
    except (Error, OSError) as error:
        print(f"{parser.prog}: {error}", file=sys.stderr)
        return FAILURE
    if not args.quiet:
        for line in speech.warnings.messages():
            print(line, file=sys.stderr)
    try:
        if args.marks:
            lines = "".join(f"{m.mark}\t{m.sample}\t{m.seconds:.3f}\n" for m in speech.marks)
            write_atomically(args.marks, lambda out: out.write(lines.encode("ascii")))
        if args.wav:
            speech.save(args.wav)
        elif args.stdout:
            sys.stdout.buffer.write(speech.wav())
            sys.stdout.buffer.flush()
        else:
            _play(speech.wav())
    except (Error, OSError, subprocess.CalledProcessError) as error:
        print(f"{parser.prog}: {error}", file=sys.stderr)
        return FAILURE
    return 0


if __name__ == "__main__":
    sys.exit(main())
