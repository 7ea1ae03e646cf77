"""Reads pages with the peer, RapidOCR on its OpenVINO engine, over our converted models, and times it warm.

    ocr_peer.py MODELS REPEATS IMAGE...
    ocr_peer.py MODELS --serve

Prints a line "threads N" (the runtime's inference threads, or default-of-CORES), then per image a line
"MILLISECONDS COUNT" (the median of REPEATS warm runs of the whole page; with REPEATS 0, the page's first
reading) followed by the COUNT lines of text it read, in its own order. The models are the IR files that set-up
converted, the vocabulary the keys beside them. With --serve it prints the threads line, then reads image
paths from standard input, one a line, and answers each with one warm reading, timed alone (an image's first
request reads it once more before, untimed), until its input ends.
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


def read_image(path: str):
    page = cv2.imread(path, cv2.IMREAD_COLOR)
    if page is None:
        sys.exit(f"ocr_peer: cannot read the image {path}")
    return page


def timed(engine: RapidOCR, page) -> tuple:
    start = time.perf_counter()
    result = engine(page)
    return (time.perf_counter() - start) * 1000, result


def answer(milliseconds: float, result) -> None:
    texts = [text.replace("\n", " ") for text in (result.txts or ())]
    print(f"{milliseconds:.3f} {len(texts)}")
    for text in texts:
        print(text)
    sys.stdout.flush()


def read_pages(engine: RapidOCR, repeats: int, images: list) -> None:
    for path in images:
        page = read_image(path)
        # The first run of a shape compiles kernels: a warm-up, or with REPEATS 0 the reading that is given.
        first, result = timed(engine, page)
        times = [first] if repeats <= 0 else []
        for _ in range(repeats):
            milliseconds, result = timed(engine, page)
            times.append(milliseconds)
        answer(statistics.median(times), result)


def serve(engine: RapidOCR) -> None:
    pages = {}
    for line in sys.stdin:
        path = line.rstrip("\n")
        if path not in pages:
            pages[path] = read_image(path)
            engine(pages[path])  # warm-up
        answer(*timed(engine, pages[path]))


def main(models: pathlib.Path, mode: str, images: list) -> None:
    logging.disable(logging.WARNING)
    engine = peer(models)
    threads = ov.Core().get_property("CPU", "INFERENCE_NUM_THREADS")
    print(f"threads {threads or f'default-of-{os.cpu_count()}'}", flush=True)
    if mode == "--serve":
        serve(engine)
    else:
        read_pages(engine, int(mode), images)


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3:])
