"""The result of speaking a text."""

from __future__ import annotations

import os
from array import array
from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Any, List, NamedTuple, Union

from . import _wav

if TYPE_CHECKING:  # NumPy stays optional
    import numpy


class Mark(NamedTuple):
    """An index mark reached in the audio: its number and where it falls."""

    mark: int
    sample: int
    seconds: float


@dataclass(frozen=True)
class Warnings:
    """Trouble the engine counted while speaking a text; all zero when none."""

    malformed: int = 0
    """Ctrl-D commands in the text that were malformed or unknown, and ignored."""
    overruns: int = 0
    """Emulation overruns: the audio is wrong (please report these)."""

    def __bool__(self) -> bool:
        return bool(self.malformed or self.overruns)

    def messages(self) -> List[str]:
        """The warnings as lines the way the orvalo program words them."""
        lines = []
        if self.malformed:
            plural = "" if self.malformed == 1 else "s"
            lines.append(f"warning: {self.malformed} malformed or unknown Ctrl-D command{plural} ignored")
        if self.overruns:
            plural = "" if self.overruns == 1 else "s"
            lines.append(f"WARNING: {self.overruns} emulation overrun{plural} -- the audio is wrong. Please report this.")
        return lines


@dataclass(repr=False)
class Speech:
    """Mono 16-bit audio of one text, with its index marks.

    ``samples`` holds signed 16-bit samples at ``rate`` Hz; ``marks`` lists
    the index marks reached as ``(mark, sample, seconds)``.
    """

    samples: "array[int]"
    rate: int
    marks: List[Mark] = field(default_factory=list)
    warnings: Warnings = field(default_factory=Warnings)

    @property
    def duration(self) -> float:
        """Length of the audio in seconds."""
        return len(self.samples) / self.rate

    def __len__(self) -> int:
        return len(self.samples)

    def __repr__(self) -> str:
        return (f"<Speech {len(self.samples)} samples, {self.duration:.3f} s at {self.rate} Hz, "
                f"{len(self.marks)} marks, {self.warnings}>")

    def numpy(self) -> "numpy.ndarray[Any, numpy.dtype[numpy.int16]]":
        """The samples as a NumPy ``int16`` array (a copy). Needs NumPy installed."""
        try:
            import numpy
        except ImportError:
            raise ImportError("Speech.numpy() needs NumPy; the samples are also in Speech.samples") from None
        return numpy.frombuffer(self.samples, dtype=numpy.int16).copy()

    def wav(self) -> bytes:
        """The audio as the bytes of a WAV file."""
        return _wav.header(len(self.samples), self.rate) + _wav.little_endian(self.samples).tobytes()

    def save(self, path: Union[str, "os.PathLike[str]"]) -> None:
        """Writes the audio to path as a mono 16-bit PCM WAV file.

        The file is written beside path under a temporary name and renamed
        into place when complete, so on failure no partial file is left and
        an existing file at path is untouched.
        """
        _wav.save(path, self.samples, self.rate)
