"""Reads pages with the second peer, Debian's Tesseract with its English model, through the library's C
interface, and times it warm. It speaks as ocr_peer.py does:

    ocr_tesseract.py --serve

prints a line "threads N" (OpenMP's threads: OMP_THREAD_LIMIT, else the cores), then reads image paths from
standard input, one a line, and answers each with one warm reading timed alone, "MILLISECONDS COUNT" and the
COUNT non-empty lines of text it read, in its own order (an image's first request reads it once more before,
untimed), until its input ends. The page is decoded outside the timing, as the other readers' pages are.
"""

import ctypes
import os
import sys
import time

import cv2

LIBRARY = "libtesseract.so.5"
LANGUAGE = b"eng"
PSM_AUTO = 3  # the command line's page layout analysis; the C interface's own default reads one block


def engine():
    tesseract = ctypes.CDLL(LIBRARY)
    tesseract.TessBaseAPICreate.restype = ctypes.c_void_p
    tesseract.TessBaseAPIInit3.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    tesseract.TessBaseAPISetImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p] + [ctypes.c_int] * 4
    tesseract.TessBaseAPIGetUTF8Text.argtypes = [ctypes.c_void_p]
    tesseract.TessBaseAPIGetUTF8Text.restype = ctypes.c_void_p
    tesseract.TessDeleteText.argtypes = [ctypes.c_void_p]
    tesseract.TessBaseAPISetPageSegMode.argtypes = [ctypes.c_void_p, ctypes.c_int]
    tesseract.TessBaseAPISetVariable.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    tesseract.TessBaseAPIEnd.argtypes = [ctypes.c_void_p]
    tesseract.TessBaseAPIDelete.argtypes = [ctypes.c_void_p]
    handle = tesseract.TessBaseAPICreate()
    if tesseract.TessBaseAPIInit3(handle, None, LANGUAGE) != 0:
        sys.exit("ocr_tesseract: the English model does not load")
    tesseract.TessBaseAPISetPageSegMode(handle, PSM_AUTO)
    tesseract.TessBaseAPISetVariable(handle, b"debug_file", os.devnull.encode())  # its notes on each page
    return tesseract, handle


def read(tesseract, handle, page) -> list:
    rows, cols, channels = page.shape
    tesseract.TessBaseAPISetImage(handle, page.ctypes.data, cols, rows, channels, page.strides[0])
    pointer = tesseract.TessBaseAPIGetUTF8Text(handle)
    text = ctypes.string_at(pointer).decode("utf-8", "replace")
    tesseract.TessDeleteText(pointer)
    return [line for line in text.splitlines() if line.strip()]


def main() -> None:
    tesseract, handle = engine()
    threads = os.environ.get("OMP_THREAD_LIMIT") or os.cpu_count()
    print(f"threads {threads}", flush=True)
    pages = {}
    for line in sys.stdin:
        path = line.rstrip("\n")
        if path not in pages:
            page = cv2.imread(path, cv2.IMREAD_COLOR)
            if page is None:
                sys.exit(f"ocr_tesseract: cannot read the image {path}")
            pages[path] = cv2.cvtColor(page, cv2.COLOR_BGR2RGB)
            read(tesseract, handle, pages[path])  # warm-up
        start = time.perf_counter()
        lines = read(tesseract, handle, pages[path])
        milliseconds = (time.perf_counter() - start) * 1000
        print(f"{milliseconds:.3f} {len(lines)}")
        for text in lines:
            print(text)
        sys.stdout.flush()
    tesseract.TessBaseAPIEnd(handle)
    tesseract.TessBaseAPIDelete(handle)


if __name__ == "__main__":
    if sys.argv[1:] != ["--serve"]:
        sys.exit("usage: ocr_tesseract.py --serve")
    main()
