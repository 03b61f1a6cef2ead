"""The engine: one instance per process, driven through the C interface."""

from __future__ import annotations

import ctypes
import threading
import weakref
from array import array
from typing import Any, Dict, Iterator, List, Optional, Tuple, Union

from . import _native, _settings
from ._errors import EngineInUseError, Error, ImageError
from ._speech import Mark, Speech, Warnings
from ._voices import Voice, VoiceLike, resolve

Text = Union[str, bytes]

# The engine's 6502 core is process-wide: at most one instance, and no two
# calls into it at the same time (ctypes lets other threads run during a call).
_lock = threading.RLock()
_live_handle: Optional[int] = None

_ALREADY_EXISTS = "an orvalo instance already exists"
# Bits of orvalo_failed: memory failures are cleared by a reset, a stopped
# emulation only by a new instance.
_FAILED_EMULATION = 2
_READ_BLOCK = 16384


def _text_bytes(text: Text) -> bytes:
    data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    if b"\0" in data:
        raise ValueError("the text holds a NUL character, where the engine's text would end")
    return data


def _in_use_message() -> str:
    return (
        "an orvalo engine is already live in this process (the emulated 6502 is one per process); "
        "close it first, or use orvalo.speak_many to speak in several processes"
    )


def _destroy(lib: _native.Library, handle: int) -> None:
    """Frees the instance; runs on close, or when a forgotten engine is collected."""
    global _live_handle
    with _lock:
        lib.destroy(handle)
        if _live_handle == handle:
            _live_handle = None


class Engine:
    """One speech engine, for speaking many texts with the same voice.

    ``Engine(voice=None, **settings)`` boots the voice (a name, a directory
    holding ``loader.bin`` and ``talker.bin`` or ``obj.bin``, or a
    :class:`Voice`; None is the bundled voice) and applies the settings,
    which are those of :func:`orvalo.speak`. Use it as a context manager or
    call :meth:`close`. Only one engine can be live in a process at a time:
    creating a second raises :class:`EngineInUseError`.
    """

    def __init__(self, voice: VoiceLike = None, **settings: Any) -> None:
        global _live_handle
        self._handle: Optional[int] = None
        self._streaming = False
        self._failed = False
        # Samples read since create or the last reset: the engine counts exact
        # mark positions from the same origin.
        self._pulled = 0
        _settings.check_names(settings)
        self.voice: Voice = resolve(voice)
        lib = _native.library()
        with _lock:
            if _live_handle is not None:
                raise EngineInUseError(_in_use_message())
            message = ctypes.create_string_buffer(256)
            handle = lib.create(bytes(self.voice.loader), bytes(self.voice.image), message, len(message))
            if not handle:
                text = message.value.decode("utf-8", "replace")
                if text.startswith(_ALREADY_EXISTS):
                    raise EngineInUseError(_in_use_message())
                raise ImageError(f"{self.voice.directory}: {text}")
            self._lib = lib
            self._handle = handle
            _live_handle = handle
            self._finalizer = weakref.finalize(self, _destroy, lib, handle)
            try:
                _settings.apply(lib, handle, settings, fill_fallbacks=True)
            except BaseException:
                self.close()
                raise

    # -- lifecycle ---------------------------------------------------------

    def close(self) -> None:
        """Destroys the engine; another may be created afterwards. Safe to repeat."""
        with _lock:
            if self._handle is not None:
                self._handle = None
                self._finalizer()

    def __enter__(self) -> "Engine":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    @property
    def closed(self) -> bool:
        return self._handle is None

    # -- information and settings -------------------------------------------

    def _usable_handle(self) -> int:
        if self._handle is None:
            raise Error("the engine is closed")
        if self._streaming:
            raise Error("a stream from this engine is still open; finish or close it first")
        if self._failed:
            raise Error("the engine failed earlier and cannot speak again; close it and make a new one")
        return self._handle

    @property
    def textalker_version(self) -> str:
        """The version text found in the voice's images."""
        with _lock:
            version: bytes = self._lib.textalker_version(self._usable_handle())
            return version.decode("latin-1")

    @property
    def rate(self) -> int:
        """The output sample rate in Hz."""
        with _lock:
            return int(self._lib.get_rate(self._usable_handle()))

    @property
    def settings(self) -> Dict[str, Any]:
        """Every setting as the engine holds it now."""
        with _lock:
            return _settings.current(self._lib, self._usable_handle())

    def configure(self, **settings: Any) -> None:
        """Changes settings for the texts spoken after this call.

        A value the engine refuses raises ValueError naming the setting and
        its range, and leaves that setting unchanged.
        """
        with _lock:
            _settings.apply(self._lib, self._usable_handle(), settings, fill_fallbacks=False)

    # -- speaking ----------------------------------------------------------

    def _reset(self, handle: int) -> None:
        self._lib.reset(handle)
        self._pulled = 0

    def _queue(self, handle: int, text: Text) -> None:
        if self._lib.speak(handle, _text_bytes(text)) != 0:
            self._check_output(handle)
            raise Error("the engine refused the text")

    def _check_output(self, handle: int) -> None:
        """Raises when speech was lost; a reset drops the rest of the text."""
        flags = self._lib.failed(handle)
        if not flags:
            return
        self._reset(handle)
        if flags & _FAILED_EMULATION:
            self._failed = True
            raise Error("the emulated machine stopped (a wild jump, or the sample store could not grow); "
                        "speech was lost, and a new engine is needed")
        raise Error("out of memory while speaking; speech was lost")

    def _counts(self, handle: int) -> Tuple[int, int]:
        return (self._lib.malformed_count(handle), self._lib.overrun_count(handle))

    def _warnings_since(self, handle: int, before: Tuple[int, int]) -> Warnings:
        after = self._counts(handle)
        return Warnings(malformed=after[0] - before[0], overruns=after[1] - before[1])

    def _take_marks(self, handle: int, marks: List[Mark], start: int, pulled: int, rate: int) -> None:
        """Adds the marks reached so far; start is the engine's count where this text began."""
        number = ctypes.c_int32()
        position = ctypes.c_uint64()
        while self._lib.next_mark_at(handle, ctypes.byref(number), ctypes.byref(position)):
            # A mark left over from before this text belongs at its start.
            sample = min(max(int(position.value) - start, 0), pulled)
            marks.append(Mark(number.value, sample, sample / rate))

    def speak(self, text: Text) -> Speech:
        """Speaks text (str, sent as UTF-8, or bytes) and returns its audio and marks.

        The chip carries its state from one text to the next, so a text
        spoken after others may differ slightly from the same text spoken by
        a fresh engine (as :func:`orvalo.speak` does).
        """
        with _lock:
            handle = self._usable_handle()
            rate = int(self._lib.get_rate(handle))
            before = self._counts(handle)
            self._queue(handle, text)
            block = (ctypes.c_int16 * _READ_BLOCK)()
            samples = array("h")
            marks: List[Mark] = []
            start = self._pulled
            while True:
                got = self._lib.read(handle, block, _READ_BLOCK)
                if not got:
                    break
                self._pulled += got
                samples.frombytes(ctypes.string_at(block, 2 * got))
                self._take_marks(handle, marks, start, len(samples), rate)
            self._take_marks(handle, marks, start, len(samples), rate)
            self._check_output(handle)
            return Speech(samples, rate, marks, self._warnings_since(handle, before))

    def stream(self, text: Text, block: int = 1024) -> Iterator["array[int]"]:
        """Speaks text and yields its samples in blocks of at most ``block`` as they are made.

        The blocks joined are the samples :meth:`speak` returns. Leaving the
        loop early drops the rest of the text; the engine cannot speak
        anything else while a stream is open.
        """
        if block < 1:
            raise ValueError(f"block must be at least 1, not {block}")
        with _lock:
            handle = self._usable_handle()
            self._queue(handle, text)
            self._streaming = True
        return self._blocks(handle, block)

    def _blocks(self, handle: int, block_size: int) -> Iterator["array[int]"]:
        block = (ctypes.c_int16 * block_size)()
        finished = False
        try:
            while True:
                with _lock:
                    if self._handle is None:
                        raise Error("the engine was closed while streaming")
                    got = self._lib.read(handle, block, block_size)
                    if not got:
                        self._check_output(handle)
                        finished = True
                        return
                    self._pulled += got
                    # Marks are not reported by a stream; drop them as they come.
                    while self._lib.next_mark(handle, None):
                        pass
                    out = array("h")
                    out.frombytes(ctypes.string_at(block, 2 * got))
                yield out
        finally:
            with _lock:
                if not finished and self._handle is not None:
                    self._reset(handle)
                self._streaming = False


def speak(
    text: Text,
    *,
    voice: VoiceLike = None,
    rate: int = 8000,
    speed: float = 1.0,
    pitch: Optional[int] = None,
    volume: Optional[int] = None,
    frame_rate: Optional[int] = None,
    clock: Optional[float] = None,
    raw: bool = False,
    word_delay: Optional[int] = None,
    compressed: bool = False,
    chunk: Optional[int] = None,
    repeat_filter: Optional[int] = None,
) -> Speech:
    """Speaks text with a fresh engine and returns the audio.

    Settings, in the units of the orvalo program: ``rate`` output Hz (0 or
    4000-192000), ``speed`` multiplier (0.25-4.0, pitch unchanged),
    ``pitch`` 0-63 (engine default 24), ``volume`` 0-15 (default 12),
    ``frame_rate`` the chip's step 0-3, ``clock`` chip clock multiplier
    (0.25-4.0, speed and pitch together), ``raw`` sends the text's bytes
    untouched, ``word_delay`` 0-15, ``compressed`` Textalker's compressed
    speech, ``chunk`` line-split length 0-255 (default 80, 0 never splits),
    ``repeat_filter`` 0-99. None leaves the engine's default. A refused value
    raises ValueError naming the setting and its range.

    The same text and settings give the same samples as the orvalo program.
    """
    with Engine(
        voice,
        rate=rate,
        speed=speed,
        pitch=pitch,
        volume=volume,
        frame_rate=frame_rate,
        clock=clock,
        raw=raw,
        word_delay=word_delay,
        compressed=compressed,
        chunk=chunk,
        repeat_filter=repeat_filter,
    ) as engine:
        return engine.speak(text)
