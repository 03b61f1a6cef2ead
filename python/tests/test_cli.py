"""python -m orvalo: orvalo-say's options on top of the package."""

from __future__ import annotations

import importlib.metadata
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

import orvalo

REPO = Path(__file__).resolve().parents[2]

MARKED = b"Hello there.\x043I How are you? \x045I"


def run(*args, stdin=b"", cwd=None, env=None):
    return subprocess.run([sys.executable, "-m", "orvalo", *args], input=stdin, capture_output=True, cwd=cwd, env=env)


@pytest.mark.parametrize(
    "options, settings",
    [
        ([], {}),
        (["-r", "16000", "-s", "1.3", "-p", "40", "-a", "9", "-g", "2"],
         {"rate": 16000, "speed": 1.3, "pitch": 40, "volume": 9, "word_delay": 2}),
        (["--rate", "11025", "--frame-rate", "1", "--clock", "0.9", "--compressed", "--chunk", "20"],
         {"rate": 11025, "frame_rate": 1, "clock": 0.9, "compressed": True, "chunk": 20}),
        (["--raw", "--repeat-filter", "5"], {"raw": True, "repeat_filter": 5}),
    ],
)
def test_wav_matches_orvalo_and_orvalo_say(scratch, run_program, say_program, default_voice, options, settings):
    words = ["Options", "are", "words."]
    done = run(*options, "-w", "out.wav", *words, cwd=scratch)
    assert done.returncode == 0, done.stderr
    said = subprocess.run(
        [str(say_program), "-v", str(default_voice.directory), *options, "-w", "say.wav", *words],
        capture_output=True, cwd=scratch,
    )
    assert said.returncode == 0, said.stderr
    wav = (scratch / "out.wav").read_bytes()
    assert wav == run_program(b"Options are words.", **settings).wav
    assert wav == (scratch / "say.wav").read_bytes()


def test_text_from_file_stdin_and_pipe_alike(scratch):
    expected = orvalo.speak("From a file.\n").wav()
    (scratch / "in.txt").write_bytes(b"From a file.\n")
    cases = ((["-f", "in.txt"], b""), (["-f", "-"], b"From a file.\n"), (["--stdin"], b"From a file.\n"),
             ([], b"From a file.\n"))
    for args, stdin in cases:
        done = run(*args, "--stdout", stdin=stdin, cwd=scratch)
        assert done.returncode == 0, done.stderr
        assert done.stdout == expected, args


def test_marks_file_as_orvalo_say_writes_it(scratch, say_program, default_voice):
    done = run("--marks", "marks.tsv", "--output", "out.wav", "--", MARKED.decode(), cwd=scratch)
    assert done.returncode == 0, done.stderr
    expected = "".join(f"{m.mark}\t{m.sample}\t{m.seconds:.3f}\n" for m in orvalo.speak(MARKED).marks)
    assert (scratch / "marks.tsv").read_text() == expected
    assert expected.startswith("3\t")
    said = subprocess.run(
        [str(say_program), "-v", str(default_voice.directory), "--marks", "say.tsv", "-w", "say.wav", "--", MARKED],
        capture_output=True, cwd=scratch,
    )
    assert said.returncode == 0, said.stderr
    assert (scratch / "say.tsv").read_text() == expected


@pytest.mark.parametrize(
    "args, status, message",
    [
        (["--pitch", "64", "-w", "x.wav", "Hi"], 2, "--pitch 64 is out of range (0-63)"),
        (["-r", "100", "-w", "x.wav", "Hi"], 2, "--rate 100 is out of range"),
        (["--rate", "fast", "-w", "x.wav", "Hi"], 2, "invalid int value: 'fast'"),
        (["-w", "x.wav", "--rate"], 2, "expected one argument"),
        (["--bogus", "-w", "x.wav", "Hi"], 2, "unrecognized arguments: --bogus"),
        (["-v", "nobody", "-w", "x.wav", "Hi"], 1, "no voice named 'nobody'"),
        (["-w", "missing/x.wav", "Hi"], 1, "no such directory"),
        (["-f", "absent.txt", "-w", "x.wav"], 1, "absent.txt"),
        (["-f", "absent.txt", "-w", "x.wav", "Hi"], 2, "not both"),
    ],
)
def test_errors_and_their_statuses(scratch, args, status, message):
    done = run(*args, cwd=scratch)
    assert done.returncode == status
    assert message in done.stderr.decode()
    assert os.listdir(scratch) == []


def test_without_a_player_it_names_w(scratch):
    done = run("Hello.", cwd=scratch, env=dict(os.environ, PATH=str(scratch)))
    assert done.returncode == 1
    assert "no audio player found" in done.stderr.decode() and "-w FILE" in done.stderr.decode()


def test_voices_and_version():
    listed = run("--voices")
    assert listed.returncode == 0 and listed.stdout.decode().startswith("default\t")
    version = run("--version")
    assert version.returncode == 0 and orvalo.__version__ in version.stdout.decode()
    # The package's version is the project's.
    project = re.search(r"project\(orvalo VERSION (\S+)", (REPO / "CMakeLists.txt").read_text()).group(1)
    assert orvalo.__version__ == importlib.metadata.version("orvalo") == project
