"""orvalo: text to speech by emulation, from Python.

    import orvalo
    speech = orvalo.speak("Hello there.", speed=1.2)
    speech.save("hello.wav")

The engine runs a 6502 text-to-speech program (Textalker, or the bundled
voice) on an emulated machine with an emulated TMS5220 speech chip. The
same text and settings always give the same samples.
"""

from ._batch import speak_many
from ._engine import Engine, speak
from ._errors import EngineInUseError, Error, ImageError
from ._speech import Mark, Speech, Warnings
from ._voices import Voice, voices

__version__ = "1.0.0"

__all__ = [
    "Engine",
    "EngineInUseError",
    "Error",
    "ImageError",
    "Mark",
    "Speech",
    "Voice",
    "Warnings",
    "speak",
    "speak_many",
    "voices",
]
