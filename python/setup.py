"""Builds the engine's shared library with CMake and puts it, with the bundled
voice, inside the orvalo package.

The library comes from the orvalo source tree this folder lives in
(``ORVALO_SOURCE_DIR`` names another). A packager who has built the library
already can name it in ``ORVALO_PREBUILT_LIBRARY`` to skip the build.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # building without the wheel package: no wheel command to adjust
    bdist_wheel = None

HERE = Path(__file__).resolve().parent
LIBRARY_NAME = "liborvalo.so.1"
VOICE_FILES = ("bin/loader.bin", "bin/talker.bin", "description")


def source_root() -> Path:
    root = Path(os.environ.get("ORVALO_SOURCE_DIR", HERE.parent)).resolve()
    if not (root / "engine" / "orvalo.h").is_file() or not (root / "CMakeLists.txt").is_file():
        sys.exit(f"orvalo: {root} is not the orvalo source tree (set ORVALO_SOURCE_DIR)")
    return root


def run(command: list) -> None:
    print("+ " + " ".join(str(c) for c in command), flush=True)
    subprocess.run([str(c) for c in command], check=True)


def build_jobs() -> str:
    return os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(4, os.cpu_count() or 1))


def find_library(build: Path) -> Path:
    """The real file behind the soname link that the build made."""
    found = sorted(p for p in build.rglob("liborvalo.so.1*") if p.is_file() and not p.is_symlink())
    if not found:
        sys.exit(f"orvalo: the CMake build left no {LIBRARY_NAME} in {build}")
    return found[0]


def copy_voice(root: Path, destination: Path) -> None:
    """The bundled voice: the files the CMake build stages beside its programs."""
    destination.mkdir(parents=True, exist_ok=True)
    for source in VOICE_FILES:
        shutil.copyfile(root / "talker" / source, destination / Path(source).name)


def build_engine(package: Path) -> None:
    root = source_root()
    package.mkdir(parents=True, exist_ok=True)
    prebuilt = os.environ.get("ORVALO_PREBUILT_LIBRARY")
    with tempfile.TemporaryDirectory(prefix="orvalo-python-build-") as scratch:
        build = Path(scratch)
        if prebuilt:
            library = Path(prebuilt)
        else:
            run(["cmake", "-S", root, "-B", build, "-DORVALO_TESTS=OFF", "-DORVALO_BENCH=OFF",
                 "-DCMAKE_BUILD_TYPE=Release"])
            run(["cmake", "--build", build, "--target", "orvalo_shared", "-j", build_jobs()])
            library = find_library(build)
        shutil.copyfile(library, package / LIBRARY_NAME)
        copy_voice(root, package / "voices" / "default")
        if (root / "LICENSE").is_file():
            shutil.copyfile(root / "LICENSE", package / "LICENSE")


class BuildPyWithEngine(build_py):
    def run(self) -> None:
        super().run()
        build_engine(Path(self.build_lib) / "orvalo")


class NativeDistribution(Distribution):
    """Holds a native library: installs into platlib, and the wheel names its platform."""

    def has_ext_modules(self) -> bool:
        return True


commands = {"build_py": BuildPyWithEngine}

if bdist_wheel is not None:

    class PlatformWheel(bdist_wheel):
        """Any Python 3 can load the library through ctypes: no ABI in the tag."""

        def get_tag(self) -> tuple:
            _, _, platform = super().get_tag()
            return "py3", "none", platform

    commands["bdist_wheel"] = PlatformWheel

setup(cmdclass=commands, distclass=NativeDistribution)
