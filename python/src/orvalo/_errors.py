"""Exceptions raised by orvalo."""


class Error(Exception):
    """An engine failure: the engine could not start, load, or speak."""


class ImageError(Error):
    """The voice's loader or Textalker image could not be used.

    The message is the engine's own account of what is wrong with the image.
    """


class EngineInUseError(Error):
    """Another orvalo engine is live in this process.

    The emulated 6502's registers are process-wide, so the engine allows one
    instance per process; close the other engine first, or speak in several
    processes with :func:`orvalo.speak_many`.
    """
