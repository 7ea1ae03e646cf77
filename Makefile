# A thin front over the CMake presets.
PRESET ?= release
JOBS ?= $(shell nproc)

.PHONY: all deps build test bench asan tsan format clean

all: build

deps:
	@scripts/setup-deps.sh
	@scripts/setup-runtimes.sh

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

asan:
	@$(MAKE) --no-print-directory test PRESET=asan

# The threaded tests under the thread sanitiser (only their binary is built).
tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)
	@ctest --preset tsan -j $(JOBS)

bench: build
	@build/$(PRESET)/vindral_bench

format:
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

clean:
	@rm -rf build
