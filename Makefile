# Thin wrapper over scripts/install-deps and CMake (Ninja).
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_RUNS  ?= 1000000
JOBS       ?= 2
CMAKE_ARGS ?=

.PHONY: all deps configure build run test test-fast test-asan test-tsan bench package fuzz format format-check clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENZEL_SANITIZE=ON \
	  -DQUENZEL_BUILD_BENCH=OFF $(CMAKE_ARGS)

# The Qt-free libraries and their tests, for the batch workers and the keystream thread.
$(TSAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENZEL_TSAN=ON \
	  -DQUENZEL_BUILD_APP=OFF -DQUENZEL_BUILD_BENCH=OFF $(CMAKE_ARGS)

configure: $(BUILD)/build.ninja

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/src/app/quenzel ]; then \
	  QUENZEL_LOCALEDIR=$(BUILD)/locale exec $(BUILD)/src/app/quenzel; \
	else \
	  echo "The window is not built yet; here is the command line:"; \
	  $(BUILD)/src/cli/quenzel-cli --help 2>/dev/null || echo "(nothing to start yet: only the libraries and tests are built)"; \
	fi

# Every test, in the normal build and again under AddressSanitizer and UBSan.
test: format-check test-fast test-asan

test-fast: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The crash tests end child processes in the middle of their work, threads and all.
test-tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 report_thread_leaks=0" \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/quenzel_bench_*; do echo "== $$b"; $$b; done

# The Debian package, $(BUILD)/quenzel_<version>_<arch>.deb, refused when lintian finds an error.
# Configured again so that a help2man installed just now is found.
package:
	@scripts/install-deps --package
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB
	lintian --fail-on error $(BUILD)/quenzel_$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' \
	  $(BUILD)/CMakeCache.txt)_$$(dpkg --print-architecture).deb

# libFuzzer under ASan and UBSan, built with clang (installed for this target only).
# Each target runs FUZZ_RUNS inputs from its committed seeds; what it finds goes to
# $(FUZZ_BUILD)/corpus/, crashes to $(FUZZ_BUILD)/crash-*.
fuzz:
	@scripts/install-deps --fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUENZEL_FUZZ=ON -DQUENZEL_BUILD_APP=OFF -DQUENZEL_BUILD_TESTS=OFF -DQUENZEL_BUILD_BENCH=OFF \
	  $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target quenzel_fuzz_safe quenzel_fuzz_safe_clear \
	  quenzel_fuzz_settings quenzel_fuzz_journal quenzel_fuzz_csv
	@for t in safe:safe safe_clear:safe-clear settings:options journal:journal csv:csv; do \
	  target=$${t%%:*}; seeds=$${t##*:}; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$seeds; \
	  echo "== quenzel_fuzz_$$target"; \
	  ( cd $(FUZZ_BUILD) && ./fuzz/quenzel_fuzz_$$target -runs=$(FUZZ_RUNS) -print_final_stats=1 \
	      corpus/$$seeds ../fuzz/corpus/$$seeds ) || exit 1; \
	done

# Every C++ file but the generated tables, as .clang-format has it (clang-format 14, Debian 12).
FORMATTED = find src tests bench fuzz \( -name "*.cpp" -o -name "*.h" \) ! -name tables.cpp

format: deps
	$(FORMATTED) | xargs clang-format -i

format-check: deps
	@$(FORMATTED) | xargs clang-format --dry-run --Werror \
	  || { echo "Formatting differs from .clang-format: run make format" >&2; exit 1; }

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
