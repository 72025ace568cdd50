# Two entry points: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test check-asan bench fuzz format clean

all: build

deps:
	@tools/install-deps

# With CI set (as CI services do) warnings fail the build; a local build only shows them.
# The value is passed on every configure, so one build folder follows the environment.
WERROR = $(if $(filter-out false 0,$(CI)),ON,OFF)

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVK_WARNINGS_AS_ERRORS=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The two programs and what they link, not the tests and benchmarks.
PROGRAMS = ZvkMail32 Fenlow

run: configure
	@cmake --build $(BUILD) --target $(PROGRAMS) -j $(JOBS)
	$(BUILD)/client/ZvkMail32

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The whole suite built with AddressSanitizer and UBSan into its own folder;
# run it before a large change. Leak reports are off: Qt keeps some memory
# to the end of the process on purpose.
ASAN_BUILD ?= build-asan
check-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

bench: build
	@cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

# libFuzzer targets, built with clang into $(FUZZ_BUILD), each run for FUZZ_SECONDS
# by tools/run-fuzzer, which bounds what a target may write (FUZZ_FILE_MB,
# FUZZ_SCRATCH_MB, FUZZ_CORPUS_MB, FUZZ_MIN_FREE_MB there).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DZVK_FUZZ=ON -DZVK_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined >/dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)
	@for f in $(FUZZ_BUILD)/fuzz/fuzz_*; do \
	  [ -f $$f ] && [ -x $$f ] || continue; \
	  tools/run-fuzzer $$f $(FUZZ_BUILD) $(FUZZ_SECONDS) || exit 1; \
	done

# Lays out every C++ source of the tree by .clang-format, in place.
CLANG_FORMAT ?= clang-format
format: deps
	@git ls-files -z '*.cpp' '*.h' | xargs -0 -n 50 -P $(JOBS) $(CLANG_FORMAT) -i --style=file

clean:
	rm -rf $(BUILD)
