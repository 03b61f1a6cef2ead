"""The engine's settings: names, types, accepted ranges, and how they are applied."""

from __future__ import annotations

import math
import operator
from dataclasses import dataclass
from typing import Any, Callable, Dict, Mapping, Optional, Tuple


@dataclass(frozen=True)
class Setting:
    name: str
    kind: str  # "int", "real" or "flag"
    minimum: float
    maximum: float
    accepted: str  # the range as told to a user
    # A value of None leaves the engine's own default; for the settings that
    # have a fallback here, None is replaced by it so every run makes the
    # same calls the orvalo program makes.
    fallback: Optional[Any] = None


# In the order the orvalo program applies them: settings applied in the same
# order give the same samples.
SETTINGS = (
    Setting("rate", "int", 0, 192000, "0 (the native 8000) or 4000-192000 Hz", 8000),
    Setting("clock", "real", 0.25, 4.0, "0.25-4.0", 1.0),
    Setting("frame_rate", "int", 0, 3, "0-3", 0),
    Setting("speed", "real", 0.25, 4.0, "0.25-4.0", 1.0),
    Setting("compressed", "flag", 0, 1, "True or False", False),
    Setting("pitch", "int", 0, 63, "0-63"),
    Setting("volume", "int", 0, 15, "0-15"),
    Setting("word_delay", "int", 0, 15, "0-15"),
    Setting("repeat_filter", "int", 0, 99, "0-99"),
    Setting("chunk", "int", 0, 255, "0-255, 0 = never split"),
    Setting("raw", "flag", 0, 1, "True or False", False),
)

BY_NAME: Dict[str, Setting] = {s.name: s for s in SETTINGS}


def check_names(settings: Mapping[str, Any]) -> None:
    unknown = sorted(set(settings) - set(BY_NAME))
    if unknown:
        known = ", ".join(BY_NAME)
        raise TypeError(f"unknown setting {unknown[0]!r} (settings: {known})")


class SettingRefused(ValueError):
    """A setting's value outside the range the engine accepts."""

    def __init__(self, setting: Setting, value: Any) -> None:
        super().__init__(f"{setting.name} {value!r} is out of range (accepted: {setting.accepted})")
        self.setting = setting
        self.value = value

    def __reduce__(self) -> Tuple[type, Tuple[Setting, Any]]:  # crosses process boundaries in speak_many
        return (SettingRefused, (self.setting, self.value))


def _engine_value(setting: Setting, value: Any) -> Any:
    """The value in the type the engine's setter takes; refuses what C would wrap."""
    if setting.kind == "flag":
        return 1 if value else 0
    if setting.kind == "real":
        if isinstance(value, bool) or not isinstance(value, (int, float)):
            raise TypeError(f"{setting.name} takes a number, not {value!r}")
        number = float(value)
        if math.isnan(number):
            raise SettingRefused(setting, value)
        return number
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{setting.name} takes a whole number, not {value!r}") from None
    if isinstance(value, bool) or not 0 <= number <= 0xFFFFFFFF:
        raise SettingRefused(setting, value)
    return number


def apply(lib: Any, handle: int, settings: Mapping[str, Any], *, fill_fallbacks: bool) -> None:
    """Hands the settings to the engine in the program's order.

    With fill_fallbacks, settings that are absent or None and have a fallback
    are applied with it. A refused value raises ValueError naming the setting
    and its range; settings before it stay applied.
    """
    check_names(settings)
    for setting in SETTINGS:
        value = settings.get(setting.name)
        if value is None:
            if not fill_fallbacks or setting.fallback is None:
                continue
            value = setting.fallback
        setter: Callable[..., int] = getattr(lib, "set_" + setting.name)
        if setter(handle, _engine_value(setting, value)) != 0:
            raise SettingRefused(setting, value)


def current(lib: Any, handle: int) -> Dict[str, Any]:
    """Every setting's value as the engine holds it now."""
    values: Dict[str, Any] = {}
    for setting in SETTINGS:
        value = getattr(lib, "get_" + setting.name)(handle)
        values[setting.name] = bool(value) if setting.kind == "flag" else value
    return values
