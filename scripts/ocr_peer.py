"""Reads pages with the peer, RapidOCR on its OpenVINO engine, over our converted models, and times it warm.

    ocr_peer.py MODELS REPEATS IMAGE...

Prints a line "threads N" (the runtime's inference threads, or default-of-CORES), then per image a line
"MILLISECONDS COUNT" (the median of REPEATS warm runs of the whole page; with REPEATS 0, the page's first
reading) followed by the COUNT lines of text it read, in its own order. The models are the IR files that set-up
converted, the vocabulary the keys beside them.
"""

import logging
import os
import pathlib
import statistics
import sys
import time

import cv2
import openvino as ov
from rapidocr import EngineType, RapidOCR


def peer(models: pathlib.Path) -> RapidOCR:
    params = {"Global.log_level": "error", "Rec.rec_keys_path": str(models / "ppocr_keys_v1.txt")}
    for task, model in (("Det", "detection"), ("Cls", "direction"), ("Rec", "recognition")):
        params[f"{task}.engine_type"] = EngineType.OPENVINO
        params[f"{task}.model_path"] = str(models / f"{model}.xml")
    return RapidOCR(params=params)


def main(models: pathlib.Path, repeats: int, images: list) -> None:
    logging.disable(logging.WARNING)
    engine = peer(models)
    threads = ov.Core().get_property("CPU", "INFERENCE_NUM_THREADS")
    print(f"threads {threads or f'default-of-{os.cpu_count()}'}")
    for path in images:
        page = cv2.imread(path, cv2.IMREAD_COLOR)
        if page is None:
            sys.exit(f"ocr_peer: cannot read the image {path}")
        start = time.perf_counter()
        result = engine(page)  # warm-up: the first run of a shape compiles kernels
        times = [(time.perf_counter() - start) * 1000] if repeats == 0 else []
        for _ in range(repeats):
            start = time.perf_counter()
            result = engine(page)
            times.append((time.perf_counter() - start) * 1000)
        texts = [text.replace("\n", " ") for text in (result.txts or ())]
        print(f"{statistics.median(times):.3f} {len(texts)}")
        for text in texts:
            print(text)
    sys.stdout.flush()


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]), int(sys.argv[2]), sys.argv[3:])
