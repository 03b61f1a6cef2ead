"""Speak a list of texts on a Dask cluster; the workers write one WAV per text.

    python dask_batch.py OUT_DIR "First text." "Second text." ...
    python dask_batch.py OUT_DIR < texts.txt          # one text per line
    python dask_batch.py --scheduler tcp://host:8786 OUT_DIR ...

Without --scheduler a LocalCluster of --workers processes is started. The
engine is one per process, so every worker runs one task at a time
(threads_per_worker=1; start the workers of your own cluster with
--nthreads 1). OUT_DIR must be reachable by the workers under the same path.
Needs Dask's distributed package; orvalo itself does not depend on it.
"""

from __future__ import annotations

import argparse
import os
import sys
from pathlib import Path
from typing import Any, Dict, List, Tuple

import orvalo
from distributed import Client, LocalCluster


def speak_to_file(index: int, text: str, out_dir: str, settings: Dict[str, Any]) -> Tuple[str, int, int]:
    """Runs on a worker: speaks one text into OUT_DIR/NNNN.wav."""
    speech = orvalo.speak(text, **settings)
    path = Path(out_dir) / f"{index:04d}.wav"
    speech.save(path)
    return str(path), len(speech.samples), os.getpid()


def speak_on_cluster(client: Client, texts: List[str], out_dir: Path, **settings: Any) -> List[Tuple[str, int, int]]:
    futures = client.map(
        speak_to_file, range(1, len(texts) + 1), texts, [str(out_dir)] * len(texts), [settings] * len(texts),
        pure=False,
    )
    return client.gather(futures)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir", type=Path)
    parser.add_argument("texts", nargs="*", help="texts to speak (default: lines of standard input)")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    parser.add_argument("--rate", type=int, default=8000)
    parser.add_argument("--speed", type=float, default=1.0)
    args = parser.parse_args()

    texts = args.texts or [line.strip() for line in sys.stdin if line.strip()]
    args.out_dir.mkdir(parents=True, exist_ok=True)
    settings = {"rate": args.rate, "speed": args.speed}
    if args.scheduler:
        with Client(args.scheduler) as client:
            results = speak_on_cluster(client, texts, args.out_dir.resolve(), **settings)
            workers = len(client.scheduler_info()["workers"])
    else:
        with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            results = speak_on_cluster(client, texts, args.out_dir.resolve(), **settings)
            workers = len(client.scheduler_info()["workers"])
    for path, samples, pid in results:
        print(f"{path}\t{samples}\t{pid}")
    print(f"{len(results)} texts spoken on {workers} workers", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
