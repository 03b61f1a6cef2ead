"""Saving WAV files: whole files or none, an existing file kept on failure."""

from __future__ import annotations

import errno
import os
import subprocess
import sys
import wave

import pytest

import orvalo

# Writing stops with "file too large" after 4 KiB: a real failure in the
# middle of the samples, in a child so the limit binds nobody else.
LIMITED_SAVE = """
import resource, signal, sys, orvalo
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
speech = orvalo.speak("A sentence long enough to make more than four kilobytes of samples.")
resource.setrlimit(resource.RLIMIT_FSIZE, (4096, resource.RLIM_INFINITY))
try:
    speech.save(sys.argv[1])
except OSError as error:
    print(error.errno)
    sys.exit(3)
"""


def test_saved_file_is_a_wav_of_the_samples(scratch):
    speech = orvalo.speak("Saved.", rate=16000)
    target = scratch / "saved.wav"
    speech.save(target)
    with wave.open(str(target), "rb") as w:
        assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 2, 16000)
        assert w.getnframes() == len(speech.samples)
    assert target.read_bytes() == speech.wav()
    assert sorted(os.listdir(scratch)) == ["saved.wav"]


@pytest.mark.parametrize("existing", [None, b"an older file"])
def test_failed_save_leaves_no_partial_file(scratch, existing):
    target = scratch / "out.wav"
    if existing is not None:
        target.write_bytes(existing)
    done = subprocess.run([sys.executable, "-c", LIMITED_SAVE, str(target)], capture_output=True, text=True)
    assert done.returncode == 3, done.stderr
    assert done.stdout.strip() == str(errno.EFBIG)
    if existing is None:
        assert os.listdir(scratch) == []
    else:
        assert os.listdir(scratch) == ["out.wav"] and target.read_bytes() == existing


def test_save_into_a_missing_folder_raises(scratch):
    with pytest.raises(FileNotFoundError):
        orvalo.speak("Nowhere.").save(scratch / "missing" / "out.wav")
    assert os.listdir(scratch) == []


def test_replacing_a_file_keeps_its_permissions(scratch):
    target = scratch / "out.wav"
    target.write_bytes(b"old")
    os.chmod(target, 0o640)
    orvalo.speak("Again.").save(target)
    assert target.stat().st_mode & 0o777 == 0o640
    assert target.read_bytes()[:4] == b"RIFF"
