"""Voices: the bundled one, names on $ORVALO_VOICE_PATH, and directories."""

from __future__ import annotations

import shutil

import pytest

import orvalo

TEXT = "Which voice is this?"


def _copy_voice(default_voice, folder, image_name="talker.bin", description=None):
    folder.mkdir(parents=True)
    shutil.copyfile(default_voice.loader, folder / "loader.bin")
    shutil.copyfile(default_voice.image, folder / image_name)
    if description is not None:
        (folder / "description").write_text(description + "\nsecond line is not read\n")
    return folder


def test_bundled_voice_is_listed_with_a_description(monkeypatch, default_voice):
    monkeypatch.delenv("ORVALO_VOICE_PATH", raising=False)
    listed = orvalo.voices()
    assert [v.name for v in listed] == ["default"]
    assert listed[0].description
    assert orvalo.speak(TEXT, voice="default").samples == orvalo.speak(TEXT).samples


def test_voice_path_names_and_directories(monkeypatch, scratch, default_voice):
    first, second = scratch / "first", scratch / "second"
    _copy_voice(default_voice, first / "mine", "obj.bin", description="My own images")
    _copy_voice(default_voice, second / "mine", description="hidden by the first")
    _copy_voice(default_voice, second / "other")
    (second / "not-a-voice").mkdir()
    monkeypatch.setenv("ORVALO_VOICE_PATH", f"{first}:{scratch / 'absent'}:{second}")

    listed = {v.name: v for v in orvalo.voices()}
    assert sorted(listed) == ["default", "mine", "other"]
    assert listed["mine"].directory == first / "mine"
    assert listed["mine"].image.name == "obj.bin"
    assert listed["mine"].description == "My own images"
    assert listed["other"].description == ""

    expected = orvalo.speak(TEXT).samples
    for voice in ("mine", str(second / "other"), second / "other", listed["mine"]):
        assert orvalo.speak(TEXT, voice=voice).samples == expected


@pytest.mark.parametrize(
    "voice, message",
    [("nobody", "no voice named 'nobody'"), ("./nowhere", "not a voice directory")],
)
def test_unknown_voices_raise(monkeypatch, voice, message):
    monkeypatch.delenv("ORVALO_VOICE_PATH", raising=False)
    with pytest.raises(orvalo.Error, match=message):
        orvalo.speak(TEXT, voice=voice)
