# The two commands a newcomer needs: `make run` and `make test`. Both install what is missing.
JOBS ?= $(shell nproc)
# A real game folder to play from; without one, `make run` plays a generated demo library.
GAME ?=
DEMO := build/demo-game
# How long `make fuzz` runs each fuzzer, in seconds.
FUZZ_SECONDS ?= 60
FUZZERS := fuzz_playlist_file fuzz_track_path

.PHONY: deps build run demo test test-asan test-tsan fuzz fuzz-build bench clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

# The generator writes the library under a temporary name and renames it when complete, so an
# existing Music folder is always a whole one.
demo: build
	@[ -d $(DEMO)/Music ] || build/make-demo-game $(DEMO)

run: build
ifeq ($(GAME),)
	@[ -d $(DEMO)/Music ] || build/make-demo-game $(DEMO)
	cd $(DEMO) && exec $(CURDIR)/build/orvane-player
else
	cd "$(GAME)" && exec $(CURDIR)/build/orvane-player
endif

test: build
	ctest --preset default -j $(JOBS)

# The sanitizer runs take their options (stop at the first report, suppressions for third-party
# libraries only) from the presets' environment; see sanitizers/. UBSan's vptr check is left out:
# it probes memory through a pipe, so it misreports every exception thrown while the process has
# no file descriptor left, which is exactly what the too-many-open-files tests arrange.
test-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

test-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

fuzz-build: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target $(FUZZERS)

# Runs every fuzzer for FUZZ_SECONDS on the seed corpus in fuzz/corpus/<fuzzer>; what it learns
# goes to build-fuzz/corpus, a crashing input to build-fuzz/artifacts.
fuzz: fuzz-build
	@for f in $(FUZZERS); do fuzz/run.sh build-fuzz $$f $(FUZZ_SECONDS) || exit 1; done

bench: deps
	JOBS=$(JOBS) bench/run.sh

clean:
	rm -rf build build-asan build-tsan build-bench build-fuzz
