"""Speaking many texts in several worker processes."""

from __future__ import annotations

import multiprocessing
from concurrent.futures import ProcessPoolExecutor
from typing import Any, Dict, Iterable, List, Optional

from . import _settings
from ._engine import Text, speak
from ._speech import Speech


def _speak_one(text: Text, settings: Dict[str, Any]) -> Speech:
    return speak(text, **settings)


def speak_many(texts: Iterable[Text], processes: Optional[int] = None, **settings: Any) -> List[Speech]:
    """Speaks each text in a pool of worker processes; results in input order.

    Takes the keyword arguments of :func:`orvalo.speak` (``voice`` among
    them). Every text is spoken by a fresh engine, so each result is the
    one ``orvalo.speak(text, **settings)`` gives, whichever worker made it.
    ``processes`` defaults to the number of CPUs. Workers are started with
    the "spawn" method, so a script calling this needs the usual
    ``if __name__ == "__main__":`` guard.
    """
    _settings.check_names({k: v for k, v in settings.items() if k != "voice"})
    if processes is not None and processes < 1:
        raise ValueError(f"processes must be at least 1, not {processes}")
    items = list(texts)
    if not items:
        return []
    workers = min(processes or multiprocessing.cpu_count(), len(items))
    context = multiprocessing.get_context("spawn")
    with ProcessPoolExecutor(max_workers=workers, mp_context=context) as pool:
        return list(pool.map(_speak_one, items, [settings] * len(items)))
