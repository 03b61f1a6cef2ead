"""Shared fixtures: a scratch folder removed after each test, and the orvalo
program for comparing the package's output with it."""

from __future__ import annotations

import os
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import Dict, Iterator, List, Optional

import pytest

import orvalo

REPO = Path(__file__).resolve().parents[2]


@pytest.fixture
def scratch() -> Iterator[Path]:
    with tempfile.TemporaryDirectory(prefix="orvalo-python-test-") as folder:
        yield Path(folder)


@dataclass
class ProgramRun:
    wav: bytes
    stderr: str


def _find_program(name: str, variable: str) -> Optional[Path]:
    chosen = os.environ.get(variable)
    if chosen:
        return Path(chosen)
    for candidate in (REPO / "build" / "bin" / name, REPO / "build" / name):
        if candidate.is_file():
            return candidate
    return None


@pytest.fixture
def say_program() -> Path:
    """orvalo-say, for comparing python -m orvalo with it."""
    program = _find_program("orvalo-say", "ORVALO_SAY")
    if program is None:
        pytest.skip("orvalo-say is not built (set ORVALO_SAY)")
    return program


OPTION_NAMES = {
    "rate": "--rate", "speed": "--speed", "pitch": "--pitch", "volume": "--volume",
    "frame_rate": "--frame-rate", "clock": "--clock", "word_delay": "--word-delay",
    "chunk": "--chunk", "repeat_filter": "--repeat-filter",
}


def program_options(settings: Dict[str, object]) -> List[str]:
    """The orvalo program's options for the package's settings."""
    options: List[str] = []
    for name, value in settings.items():
        if name in ("raw", "compressed"):
            if value:
                options.append("--" + name)
        else:
            options += [OPTION_NAMES[name], str(value)]
    return options


@pytest.fixture(scope="session")
def default_voice() -> orvalo.Voice:
    return next(v for v in orvalo.voices() if v.name == "default")


@pytest.fixture
def run_program(scratch: Path, default_voice: orvalo.Voice):
    """Runs the orvalo program on a text with the package's settings."""
    program = _find_program("orvalo", "ORVALO_PROGRAM")
    if program is None:
        pytest.skip("the orvalo program is not built (set ORVALO_PROGRAM)")

    def run(text: bytes, voice: orvalo.Voice = default_voice, **settings: object) -> ProgramRun:
        out = scratch / "program.wav"
        done = subprocess.run(
            [str(program), *program_options(settings), str(voice.loader), str(voice.image), text, str(out)],
            capture_output=True,
        )
        assert done.returncode == 0, done.stderr.decode()
        wav = out.read_bytes()
        out.unlink()
        return ProgramRun(wav, done.stderr.decode())

    return run
