# A thin front over the CMake presets.
PRESET ?= release
JOBS ?= $(shell nproc)

.PHONY: all deps models ir-models build test bench asan tsan demo windows test-windows format tidy clean fuzz fuzz-replay

all: build

deps:
	@scripts/setup-deps.sh
	@scripts/setup-runtimes.sh

# The OCR models, fetched and converted once into the dependency cache: the OpenVINO set that the demo and
# the benchmark read, and the TensorFlow Lite files of the backend's tests (a converter of its own, heavy).
models: ir-models
	@scripts/ocr-tflite.sh >/dev/null

ir-models:
	@scripts/ocr-models.sh >/dev/null

build: deps
	@scripts/build.sh $(PRESET) $(JOBS)

test: build models
	@ctest --preset $(PRESET) -j $(JOBS)

asan:
	@$(MAKE) --no-print-directory test PRESET=asan

# The threaded tests under the thread sanitiser (only their binaries are built).
tsan: deps
	@scripts/build.sh tsan $(JOBS)
	@ctest --preset tsan -j $(JOBS)

# Reads a page: the sample, or the user's own with IMAGE=photo.jpg (several: IMAGE="a.png b.png").
demo: build ir-models
	@build/$(PRESET)/vindral-ocr $(or $(IMAGE),examples/ocr/sample.png)

# The whole page is timed beside the peer, which set-up installs into a pinned environment of its own.
bench: build ir-models
	@VINDRAL_OCR_PEER=$$(scripts/ocr-peer.sh) build/$(PRESET)/vindral_bench

# The Windows DLL, its example, hosts and tests in build/windows, cross-built with MinGW-w64 from the same
# sources, with the inference runtimes' DLLs beside them; set-up cross-builds the dependencies once.
windows: deps
	@scripts/setup-deps.sh windows
	@scripts/setup-windows.sh
	@scripts/build.sh windows $(JOBS)

# The same suites under Wine, in a prefix of the build's own with one Wine server kept for the run.
# What cannot run there is listed first, each with its reason. Under load a Wine process now and then fails
# to start at all (it ends at once, printing nothing): such a test gets one more try, and ctest names it.
test-windows: windows models
	@sed 's/^/not run under Wine: /' build/windows/not-run-under-wine.txt
	@scripts/wine.sh served build/windows-wine ctest --preset windows -j $(JOBS) --repeat until-pass:2

format:
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

# clang-tidy over every source of the tree with the checks of .clang-tidy (tests/ and bench/ adjust them in
# their own), the Windows layer and its tests too where make windows has run; any finding fails. The tidy
# preset only configures: it gives the compile commands.
tidy: deps
	@scripts/tidy.sh $(JOBS)

clean:
	@rm -rf build

# The libFuzzer targets (Clang, address and undefined-behaviour sanitisers) in build/fuzz. Fuzzing one:
# build/fuzz/NAME -max_total_time=600 [-dict=tests/fuzz/NAME.dict] tests/fuzz/corpus/NAME, with the sanitiser
# settings of the fuzz test preset. fuzz-replay runs each over its corpus once.
fuzz: deps
	@scripts/build.sh fuzz $(JOBS)

fuzz-replay: fuzz
	@ctest --preset fuzz -j $(JOBS)
