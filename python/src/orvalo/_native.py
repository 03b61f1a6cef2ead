"""ctypes declarations for the engine's C interface (orvalo.h).

The shared library is looked for beside this file (where the build puts it)
unless ``ORVALO_LIBRARY`` names another one.
"""

from __future__ import annotations

import ctypes
import os
import sys
from pathlib import Path
from typing import Any, Dict, List, Optional, Tuple

from ._errors import Error

_HERE = Path(__file__).resolve().parent

if sys.platform == "win32":
    _NAMES = ("orvalo.dll", "liborvalo.dll")
elif sys.platform == "darwin":
    _NAMES = ("liborvalo.1.dylib", "liborvalo.dylib")
else:
    _NAMES = ("liborvalo.so.1", "liborvalo.so")

_u32 = ctypes.c_uint32
_u64 = ctypes.c_uint64
_i32 = ctypes.c_int32
_instance = ctypes.c_void_p

Signature = Tuple[Any, List[Any]]

# name: (return type, argument types)
_CALLS: Dict[str, Signature] = {
    "orvalo_create": (_instance, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]),
    "orvalo_destroy": (None, [_instance]),
    "orvalo_api_version": (ctypes.c_int, []),
    "orvalo_textalker_version": (ctypes.c_char_p, [_instance]),
    "orvalo_malformed_count": (_u32, [_instance]),
    "orvalo_overrun_count": (_u32, [_instance]),
    "orvalo_set_rate": (ctypes.c_int, [_instance, _u32]),
    "orvalo_set_clock": (ctypes.c_int, [_instance, ctypes.c_double]),
    "orvalo_set_frame_rate": (ctypes.c_int, [_instance, _u32]),
    "orvalo_set_speed": (ctypes.c_int, [_instance, ctypes.c_double]),
    "orvalo_set_compressed": (ctypes.c_int, [_instance, ctypes.c_int]),
    "orvalo_set_pitch": (ctypes.c_int, [_instance, _u32]),
    "orvalo_set_volume": (ctypes.c_int, [_instance, _u32]),
    "orvalo_set_word_delay": (ctypes.c_int, [_instance, _u32]),
    "orvalo_set_repeat_filter": (ctypes.c_int, [_instance, _u32]),
    "orvalo_set_chunk": (ctypes.c_int, [_instance, _u32]),
    "orvalo_set_raw": (ctypes.c_int, [_instance, _u32]),
    "orvalo_get_rate": (_u32, [_instance]),
    "orvalo_get_clock": (ctypes.c_double, [_instance]),
    "orvalo_get_frame_rate": (_u32, [_instance]),
    "orvalo_get_speed": (ctypes.c_double, [_instance]),
    "orvalo_get_compressed": (_u32, [_instance]),
    "orvalo_get_pitch": (_u32, [_instance]),
    "orvalo_get_volume": (_u32, [_instance]),
    "orvalo_get_word_delay": (_u32, [_instance]),
    "orvalo_get_repeat_filter": (_u32, [_instance]),
    "orvalo_get_chunk": (_u32, [_instance]),
    "orvalo_get_raw": (_u32, [_instance]),
    "orvalo_speak": (ctypes.c_int, [_instance, ctypes.c_char_p]),
    "orvalo_read": (_u64, [_instance, ctypes.POINTER(ctypes.c_int16), _u64]),
    "orvalo_next_mark": (ctypes.c_int, [_instance, ctypes.POINTER(_i32)]),
    "orvalo_next_mark_at": (ctypes.c_int, [_instance, ctypes.POINTER(_i32), ctypes.POINTER(_u64)]),
    "orvalo_failed": (ctypes.c_int, [_instance]),
    "orvalo_reset": (None, [_instance]),
}


def library_path() -> Path:
    """The shared library the binding loads."""
    chosen = os.environ.get("ORVALO_LIBRARY")
    if chosen:
        return Path(chosen)
    for name in _NAMES:
        candidate = _HERE / name
        if candidate.exists():
            return candidate
    return _HERE / _NAMES[0]


class Library:
    """The loaded engine library with its calls declared."""

    def __init__(self, path: Path) -> None:
        self.path = path
        self.dll = ctypes.CDLL(str(path))
        for name, (restype, argtypes) in _CALLS.items():
            self._declare(name, restype, argtypes)

    def __getattr__(self, name: str) -> Any:
        # Only reached for names __init__ did not set: the calls are
        # attributes named without their orvalo_ prefix.
        raise AttributeError(f"the engine library has no call orvalo_{name}")

    def _declare(self, name: str, restype: Any, argtypes: List[Any]) -> None:
        function = getattr(self.dll, name)
        function.restype = restype
        function.argtypes = argtypes
        setattr(self, name[len("orvalo_"):], function)


_library: Optional[Library] = None


def library() -> Library:
    """Loads the engine library on first use."""
    global _library
    if _library is None:
        path = library_path()
        try:
            _library = Library(path)
        except OSError as error:
            raise Error(f"cannot load the orvalo engine library {path}: {error}") from None
    return _library
