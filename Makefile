# The two public targets are the README's: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

SAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# Seconds per fuzz target: a bounded run in `make test`, a longer one in `make fuzz`.
FUZZ_CI_SECONDS ?= 20
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 1
# The bounded run's targets side by side: each is one process on one core, and its seconds stay its own.
FUZZ_CI_JOBS ?= $(JOBS)

.PHONY: run run-xvfb test deps build ctest sanitize sanitize-build sanitize-ctest tsan tsan-build tsan-run \
        fuzz-build fuzz-run fuzz-ci fuzz clean

run: deps build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: there is no display here (DISPLAY and WAYLAND_DISPLAY are unset)."; \
	  echo "make run: 'make run-xvfb' starts Ombrix on a virtual screen and saves a screenshot in $(BUILD)/screenshots."; \
	  exit 1; \
	fi
	$(BUILD)/src/shell/ombrix

# Ombrix on a virtual screen: started, photographed once the chrome has painted, and ended.
run-xvfb: deps build
	xvfb-run -a -s "-screen 0 1280x1024x24" scripts/run-xvfb $(BUILD)/src/shell/ombrix $(BUILD)/screenshots

# Every stage below, the checkers' builds compiling while the GCC build's tests run; each stage's time and the
# whole run's are printed at the end (scripts/test-stages).
test:
	@BUILD=$(BUILD) bash scripts/test-stages $(MAKE)

deps:
	bash scripts/install-deps

build:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

ctest:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# A second build with clang's address and undefined-behaviour checkers, running the same tests. The crash-log
# tests check our own fatal-signal handlers, so the checker leaves those signals alone.
SAN_ASAN_OPTIONS = detect_leaks=1:abort_on_error=0:handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0
sanitize:
	$(MAKE) --no-print-directory sanitize-build
	$(MAKE) --no-print-directory sanitize-ctest

sanitize-build:
	CC=clang-19 CXX=clang++-19 cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DOMBRIX_SANITIZE=address,undefined -DOMBRIX_GTK=OFF -DOMBRIX_BENCH=OFF
	cmake --build $(SAN_BUILD) -j $(JOBS)

sanitize-ctest:
	cd $(SAN_BUILD) && ASAN_OPTIONS=$(SAN_ASAN_OPTIONS) UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -LE no-sanitize

# A third build with clang's thread checker, for the code whose threads meet: the service views (state lock,
# timer thread, main-thread calls) and the simulated platform they run on.
TSAN_PROGRAMS = src/services/services_tests src/platform/sim/platform_sim_tests
tsan:
	$(MAKE) --no-print-directory tsan-build
	$(MAKE) --no-print-directory tsan-run

tsan-build:
	CC=clang-19 CXX=clang++-19 cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DOMBRIX_SANITIZE=thread -DOMBRIX_GTK=OFF -DOMBRIX_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(notdir $(TSAN_PROGRAMS))

tsan-run:
	set -e; for p in $(TSAN_PROGRAMS); do TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_BUILD)/$$p; done

# libFuzzer targets for the readers of outside input (fuzz/), under the same checkers.
fuzz-build:
	CC=clang-19 CXX=clang++-19 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS="-O1 -D_GLIBCXX_ASSERTIONS" \
	  -DOMBRIX_FUZZ=ON -DOMBRIX_GTK=OFF -DOMBRIX_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz-ci:
	$(MAKE) --no-print-directory fuzz-build
	$(MAKE) --no-print-directory fuzz-run

fuzz-run:
	FUZZ_JOBS=$(FUZZ_CI_JOBS) fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_CI_SECONDS)

fuzz: fuzz-build
	FUZZ_JOBS=$(FUZZ_JOBS) fuzz/run.sh --keep $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
