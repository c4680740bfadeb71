# Two build trees: build/ (release, -O2) for running, benchmarks and the memory-limit tests, build-test/ (sanitizers) for tests.
JOBS ?= $(shell nproc)
FILE ?=

.PHONY: setup run test bench fuzz build build-test clean

setup:
	@tools/setup

build: setup
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build -j $(JOBS)

build-test: setup
	@cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRW_SANITIZE=ON >/dev/null
	@cmake --build build-test -j $(JOBS)

run: build
	@./build/rigwright $(FILE)

# The exports under an address-space limit need the plain allocator: the sanitizers' aborts instead of failing.
test: build-test
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build -j $(JOBS) --target test_editor_app
	@./build/tests/test_editor_app --gtest_filter='ExportLimits.*' --gtest_brief=1
	@cd build-test && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in build/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# libFuzzer programs (clang): build-fuzz/fuzz/fuzz_<name> tests/fixtures/fuzz/<name>
fuzz: setup
	@CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRW_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

clean:
	rm -rf build build-test build-fuzz
