"""Finding voices: directories holding a loader image and a Textalker image."""

from __future__ import annotations

import os
from dataclasses import dataclass
from pathlib import Path
from typing import List, Optional, Union

from ._errors import Error

BUNDLED = Path(__file__).resolve().parent / "voices"
DEFAULT = "default"
LOADER = "loader.bin"
# Our own voice names its image talker.bin; Textalker's own is obj.bin.
IMAGES = ("talker.bin", "obj.bin")


@dataclass(frozen=True)
class Voice:
    """A voice: its name, its directory and the images the engine loads."""

    name: str
    directory: Path
    loader: Path
    image: Path
    description: str = ""


VoiceLike = Union[str, "os.PathLike[str]", Voice, None]


def _read_voice(directory: Path, name: Optional[str] = None) -> Optional[Voice]:
    loader = directory / LOADER
    if not loader.is_file():
        return None
    image = next((directory / i for i in IMAGES if (directory / i).is_file()), None)
    if image is None:
        return None
    description = ""
    try:
        with open(directory / "description", encoding="utf-8", errors="replace") as f:
            description = f.readline().strip()
    except OSError:
        pass
    return Voice(name or directory.name, directory, loader, image, description)


def search_path() -> List[Path]:
    """Where voice names are looked up: $ORVALO_VOICE_PATH, then the bundled voices."""
    places = [Path(p).expanduser() for p in os.environ.get("ORVALO_VOICE_PATH", "").split(os.pathsep) if p]
    places.append(BUNDLED)
    return places


def voices() -> List[Voice]:
    """Every voice found by name, first occurrence of each name only.

    Names are looked up in the directories of ``$ORVALO_VOICE_PATH``
    (separated by ``os.pathsep``) and then among the voices bundled with
    the package.
    """
    found: List[Voice] = []
    seen = set()
    for place in search_path():
        try:
            entries = sorted(place.iterdir())
        except OSError:
            continue
        for entry in entries:
            if entry.name in seen:
                continue
            voice = _read_voice(entry)
            if voice is not None:
                seen.add(entry.name)
                found.append(voice)
    return found


def _is_directory_spelling(voice: Union[str, "os.PathLike[str]"]) -> bool:
    if not isinstance(voice, str):
        return True
    separators = {"/", os.sep} | ({os.altsep} if os.altsep else set())
    return any(s in voice for s in separators) or voice.startswith("~")


def resolve(voice: VoiceLike) -> Voice:
    """The voice a ``voice=`` argument names.

    None is the bundled default voice; a string with a path separator (or a
    path object) is a directory; any other string is a name.
    """
    if isinstance(voice, Voice):
        return voice
    if voice is None:
        voice = DEFAULT
    if _is_directory_spelling(voice):
        directory = Path(voice).expanduser()
        found = _read_voice(directory)
        if found is None:
            raise Error(
                f"{directory} is not a voice directory (it needs {LOADER} and {' or '.join(IMAGES)})"
            )
        return found
    for place in search_path():
        found = _read_voice(place / voice, str(voice))
        if found is not None:
            return found
    looked = ", ".join(str(p) for p in search_path())
    raise Error(f"no voice named {voice!r} (looked in {looked})")
