"""Mono 16-bit PCM WAV files, and files written whole or not at all."""

from __future__ import annotations

import os
import struct
import sys
import tempfile
from array import array
from pathlib import Path
from typing import BinaryIO, Callable, Union

# The RIFF size field holds 36 + data bytes in 32 bits.
MAX_SAMPLES = (0xFFFFFFFF - 36) // 2


def header(sample_count: int, rate: int) -> bytes:
    if sample_count > MAX_SAMPLES:
        raise ValueError(f"{sample_count} samples do not fit in a WAV file (at most {MAX_SAMPLES})")
    data = 2 * sample_count
    return struct.pack(
        "<4sI4s4sIHHIIHH4sI",
        b"RIFF", 36 + data, b"WAVE",
        b"fmt ", 16, 1, 1, rate, 2 * rate, 2, 16,
        b"data", data,
    )


def little_endian(samples: "array[int]") -> "array[int]":
    if sys.byteorder == "little":
        return samples
    swapped = array("h", samples)
    swapped.byteswap()
    return swapped


def write(out: BinaryIO, samples: "array[int]", rate: int) -> None:
    out.write(header(len(samples), rate))
    out.write(little_endian(samples).tobytes())


def _new_file_mode() -> int:
    mask = os.umask(0)
    os.umask(mask)
    return 0o666 & ~mask


def write_atomically(path: Union[str, "os.PathLike[str]"], fill: Callable[[BinaryIO], object]) -> None:
    """Lets fill write a temporary file beside path, then renames it into place.

    On any failure the temporary file is removed and an existing file at
    path is left as it was. The file gets the mode of the one it replaces.
    """
    target = Path(path)
    fd, temporary = tempfile.mkstemp(prefix=f".{target.name}.", suffix=".tmp", dir=target.parent)
    try:
        try:
            mode = os.stat(target).st_mode & 0o7777
        except OSError:
            mode = _new_file_mode()
        with os.fdopen(fd, "wb") as out:
            fd = -1
            fill(out)
            out.flush()
            if hasattr(os, "fchmod"):
                os.fchmod(out.fileno(), mode)
        os.replace(temporary, target)
    except BaseException:
        if fd >= 0:
            os.close(fd)
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def save(path: Union[str, "os.PathLike[str]"], samples: "array[int]", rate: int) -> None:
    """Writes the samples as a WAV file at path, whole or not at all."""
    header(len(samples), rate)  # refuse before anything touches the disk
    write_atomically(path, lambda out: write(out, samples, rate))
