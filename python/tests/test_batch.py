"""Many texts in worker processes: speak_many and the Dask example."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

import orvalo

TEXTS = ["First of all.", "Second, a longer one with more words in it.", "Third.", "Fourth and last."]
EXAMPLE = Path(__file__).resolve().parents[1] / "examples" / "dask_batch.py"


def test_speak_many_equals_one_by_one_in_input_order():
    settings = {"rate": 11025, "pitch": 30}
    results = orvalo.speak_many(TEXTS, processes=2, **settings)
    assert [r.wav() for r in results] == [orvalo.speak(t, **settings).wav() for t in TEXTS]
    assert orvalo.speak_many([], processes=2) == []


def test_speak_many_passes_errors_back():
    with pytest.raises(ValueError, match=r"pitch 99 .*0-63"):
        orvalo.speak_many(TEXTS[:2], processes=2, pitch=99)
    with pytest.raises(ValueError, match="processes"):
        orvalo.speak_many(TEXTS, processes=0)
    with pytest.raises(TypeError, match="loudness"):
        orvalo.speak_many(TEXTS, loudness=3)


def test_dask_example_on_a_local_cluster_of_two_processes(scratch):
    pytest.importorskip("distributed")
    out = scratch / "wavs"
    env = dict(os.environ, TMPDIR=str(scratch), DASK_TEMPORARY_DIRECTORY=str(scratch / "dask"))
    done = subprocess.run(
        [sys.executable, str(EXAMPLE), "--workers", "2", "--rate", "16000", str(out), *TEXTS],
        capture_output=True, text=True, cwd=scratch, env=env, timeout=300,
    )
    assert done.returncode == 0, done.stderr
    assert f"{len(TEXTS)} texts spoken on 2 workers" in done.stderr
    lines = [line.split("\t") for line in done.stdout.splitlines()]
    assert [Path(path).name for path, _, _ in lines] == [f"{i:04d}.wav" for i in range(1, len(TEXTS) + 1)]
    for (path, samples, _), text in zip(lines, TEXTS):
        expected = orvalo.speak(text, rate=16000)
        assert Path(path).read_bytes() == expected.wav()
        assert int(samples) == len(expected.samples)
