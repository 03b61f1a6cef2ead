"""Speaking: the package's samples and marks against the orvalo program's."""

from __future__ import annotations

import re
from array import array

import pytest

import orvalo

HELLO = "Hello there."
MARKED = b"Hello there.\x043I How are you today? \x045I Fine, thank you.\x047I"

SAME_AS_PROGRAM = [
    (HELLO, {}),
    ("The quick brown fox jumps over the lazy dog.", {"rate": 22050, "speed": 1.3}),
    ("Pitch, volume and word delay.", {"pitch": 40, "volume": 9, "word_delay": 4}),
    ("Frame rate and clock.", {"frame_rate": 2, "clock": 0.8, "rate": 16000}),
    ("Compressed speech with a short chunk of text to split.", {"compressed": True, "chunk": 12}),
    ("raw bytes 123", {"raw": True, "repeat_filter": 3}),
    ("Café à 3 € — naïve.", {}),
    ("", {}),
]


@pytest.mark.parametrize("text, settings", SAME_AS_PROGRAM)
def test_same_wav_as_the_program(run_program, text, settings):
    program = run_program(text.encode("utf-8"), **settings)
    speech = orvalo.speak(text, **settings)
    assert speech.wav() == program.wav
    assert speech.rate == settings.get("rate", 8000)
    assert speech.duration == pytest.approx(len(speech.samples) / speech.rate)
    assert not speech.warnings


def test_bytes_and_str_texts_speak_alike():
    assert orvalo.speak(HELLO.encode()).samples == orvalo.speak(HELLO).samples


def test_marks_fall_in_the_blocks_the_program_reports(run_program):
    """The program reports a mark at the end of the 1024-sample pull in which it
    was reached; each exact position must fall inside that pull."""
    rate = 11025
    program_marks = [
        (int(m), int(s))
        for m, s in re.findall(r"index (-?\d+) reached at sample (\d+)", run_program(MARKED, rate=rate).stderr)
    ]
    speech = orvalo.speak(MARKED, rate=rate)
    with orvalo.Engine(rate=rate) as engine:
        block_ends = []
        for block in engine.stream(MARKED, block=1024):
            block_ends.append((block_ends[-1] if block_ends else 0) + len(block))
    assert [m for m, _ in program_marks] == [3, 5, 7]
    assert [m.mark for m in speech.marks] == [m for m, _ in program_marks]
    for mark, (_, reported) in zip(speech.marks, program_marks):
        assert 0 <= mark.sample <= len(speech.samples)
        assert mark.seconds == pytest.approx(mark.sample / rate)
        assert min(end for end in block_ends if end >= mark.sample) == reported
    samples = [m.sample for m in speech.marks]
    assert samples == sorted(samples) and len(set(samples)) == 3


@pytest.mark.parametrize("block", [1024, 333, 100000])
def test_stream_joined_is_speak(block):
    text = "Streaming gives the same samples, block by block."
    expected = orvalo.speak(text, rate=16000).samples
    with orvalo.Engine(rate=16000) as engine:
        blocks = list(engine.stream(text, block=block))
    assert all(1 <= len(b) <= block for b in blocks)
    joined = array("h")
    for b in blocks:
        joined.extend(b)
    assert joined == expected


def test_engine_speaks_many_texts_and_survives_an_abandoned_stream():
    first = orvalo.speak("One.")
    two = orvalo.speak("Two.")
    fresh_marks = orvalo.speak(MARKED).marks
    with orvalo.Engine() as engine:
        assert engine.speak("One.").samples == first.samples
        second = engine.speak(MARKED)
        # Marks count from the start of their own text, not of the engine's life.
        assert [m.mark for m in second.marks] == [3, 5, 7]
        for mark, fresh in zip(second.marks, fresh_marks):
            assert abs(mark.sample - fresh.sample) < 0.05 * fresh.sample
        stream = engine.stream("A long text that the caller stops reading after the first block.", block=64)
        next(stream)
        with pytest.raises(orvalo.Error, match="stream"):
            engine.speak("Not while streaming.")
        stream.close()
        after = engine.speak("Two.")
        # The rest of the abandoned text is not spoken into the next one.
        assert abs(len(after.samples) - len(two.samples)) < 2000
        assert engine.textalker_version
        engine.configure(pitch=30, rate=16000)
        assert engine.settings["pitch"] == 30 and engine.rate == 16000
        assert engine.speak("Three.").rate == 16000
        stream = engine.stream("Closed under the stream's feet.", block=64)
        next(stream)
        engine.close()
        with pytest.raises(orvalo.Error, match="closed while streaming"):
            next(stream)


def test_numpy_array_matches_samples():
    numpy = pytest.importorskip("numpy")
    speech = orvalo.speak(HELLO)
    values = speech.numpy()
    assert values.dtype == numpy.int16
    assert values.tolist() == speech.samples.tolist()


def test_malformed_commands_are_counted_per_text(run_program):
    text = b"Hi \x04Z there \x04Q"
    speech = orvalo.speak(text)
    assert speech.warnings == orvalo.Warnings(malformed=2, overruns=0)
    assert speech.warnings.messages()[0] in run_program(text).stderr
    assert speech.wav() == run_program(text).wav
