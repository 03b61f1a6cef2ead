"""Refused settings, unusable images and the one-engine-per-process rule."""

from __future__ import annotations

import shutil

import pytest

import orvalo

TEXT = "Still speaking."

OUT_OF_RANGE = [
    ("rate", 100, "4000-192000"),
    ("rate", 192001, "4000-192000"),
    ("rate", 2**32 + 8000, "4000-192000"),  # would wrap to an accepted value in 32 bits
    ("rate", -8000, "4000-192000"),
    ("speed", 0.2, "0.25-4.0"),
    ("speed", float("nan"), "0.25-4.0"),
    ("clock", 4.01, "0.25-4.0"),
    ("frame_rate", 4, "0-3"),
    ("pitch", 64, "0-63"),
    ("pitch", -1, "0-63"),
    ("volume", 16, "0-15"),
    ("word_delay", 16, "0-15"),
    ("repeat_filter", 100, "0-99"),
    ("chunk", 256, "0-255"),
]


@pytest.mark.parametrize("name, value, accepted", OUT_OF_RANGE)
def test_refused_setting_names_itself_and_its_range(name, value, accepted):
    with pytest.raises(ValueError, match=rf"^{name} .* out of range .*{accepted}"):
        orvalo.speak(TEXT, **{name: value})
    # The failed attempt released the engine, and a refused change on a live
    # engine leaves it speaking as before.
    expected = orvalo.speak(TEXT)
    with orvalo.Engine() as engine:
        with pytest.raises(ValueError, match=name):
            engine.configure(**{name: value})
        assert engine.speak(TEXT).samples == expected.samples


@pytest.mark.parametrize(
    "settings, error",
    [({"pitch": "high"}, TypeError), ({"speed": "fast"}, TypeError), ({"rate": 8000.5}, TypeError),
     ({"loudness": 3}, TypeError)],
)
def test_settings_of_the_wrong_kind(settings, error):
    with pytest.raises(error):
        orvalo.Engine(**settings)


def test_edges_of_the_ranges_are_accepted():
    speech = orvalo.speak("Edge.", rate=192000, speed=4.0, pitch=63, volume=0, chunk=255, clock=0.25)
    assert speech.rate == 192000 and len(speech.samples) > 0


def _voice_with(scratch, default_voice, loader=None, image=None):
    folder = scratch / "voice"
    folder.mkdir()
    for name, source, content in (("loader.bin", default_voice.loader, loader), ("talker.bin", default_voice.image, image)):
        if content is None:
            shutil.copyfile(source, folder / name)
        else:
            (folder / name).write_bytes(content)
    return folder


@pytest.mark.parametrize(
    "loader, image, message",
    [
        (b"\xea" * 8, None, "loader image is too small to be valid"),
        (b"\x00" * 4096, None, "loader contains no Textalker entry trampoline"),
        (None, b"\x60" * 4, "Textalker image is too small to be valid"),
        (None, b"\x00" * 4096, "Textalker did not install itself"),
    ],
)
def test_bad_image_raises_with_the_engines_message(scratch, default_voice, loader, image, message):
    folder = _voice_with(scratch, default_voice, loader, image)
    with pytest.raises(orvalo.ImageError, match=message) as caught:
        orvalo.speak(TEXT, voice=folder)
    assert isinstance(caught.value, orvalo.Error)
    assert str(folder) in str(caught.value)
    assert len(orvalo.speak(TEXT).samples) > 0  # nothing was left live


def test_second_engine_raises_and_the_first_is_untouched():
    expected = orvalo.speak(TEXT)
    with orvalo.Engine() as first:
        with pytest.raises(orvalo.EngineInUseError, match="already live"):
            orvalo.Engine(pitch=50)
        with pytest.raises(orvalo.EngineInUseError):
            orvalo.speak("Another.")
        assert first.speak(TEXT).samples == expected.samples
    with orvalo.Engine() as again:
        assert again.speak(TEXT).samples == expected.samples


def test_closed_engine_and_nul_text_raise():
    engine = orvalo.Engine()
    with pytest.raises(ValueError, match="NUL"):
        engine.speak("before\0after")
    engine.close()
    engine.close()
    with pytest.raises(orvalo.Error, match="closed"):
        engine.speak(TEXT)
    with pytest.raises(ValueError, match="block"):
        orvalo.Engine().stream(TEXT, block=0)


def test_forgotten_engine_is_released_when_collected():
    import gc

    orvalo.Engine()
    gc.collect()
    assert len(orvalo.speak(TEXT).samples) > 0


def test_threads_sharing_an_engine_take_turns():
    """Each speak runs whole: from four threads, the results are those of the
    same twelve calls made one after another, in some order."""
    import threading

    with orvalo.Engine() as engine:
        one_by_one = sorted(engine.speak(TEXT).samples.tobytes() for _ in range(12))
    results = []
    with orvalo.Engine() as engine:
        def speak_three():
            for _ in range(3):
                results.append(engine.speak(TEXT).samples.tobytes())

        threads = [threading.Thread(target=speak_three) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    assert sorted(results) == one_by_one
