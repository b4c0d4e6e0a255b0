# The two commands a newcomer needs: `make run` and `make test`. Each installs what it is missing
# of its own package groups (scripts/install-deps.sh): `run` only what building and running the
# player takes, `test` that and the test tools; `bench` and `fuzz` add their own.
JOBS ?= $(shell nproc)
# A real game folder to play from; without one, `make run` plays a generated demo library.
GAME ?=
DEMO := build/demo-game
# How long `make fuzz` runs each fuzzer, in seconds.
FUZZ_SECONDS ?= 60
FUZZERS := fuzz_playlist_file fuzz_track_path
# Where `make install` puts the program, its desktop entry, metainfo, icons and manual page.
PREFIX ?= /usr/local

.PHONY: deps build run demo test test-asan test-tsan fuzz fuzz-build bench install deb windows clean

# The player alone, in build/: what `make run`, `make install` and `make deb` take. The tests are
# configured only by `make test`; a build folder where they were stays so (CMake keeps the
# choice), and this builds just the program, its output modules, the demo generator and the
# desktop files, so nothing that is up to date is built again.
# $(1), when given, is the prefix the program is installed under: a copy of the program (into
# the game's folder, say) looks for its modules there.
define build_program
	cmake --preset default $(if $(1),-DCMAKE_INSTALL_PREFIX="$(1)") >/dev/null
	cmake --build --preset default -j $(JOBS) --target orvane_program
endef

deps:
	@scripts/install-deps.sh run

build: deps
	$(build_program)

# The generator writes the library under a temporary name and renames it when complete, so an
# existing Music folder is always a whole one.
demo: build
	@[ -d $(DEMO)/Music ] || build/make-demo-game $(DEMO)

run: build
ifeq ($(GAME),)
	@[ -d $(DEMO)/Music ] || build/make-demo-game $(DEMO)
	exec build/orvane-player $(DEMO)
else
	exec build/orvane-player "$(GAME)"
endif

# After the run, each skipped test is named with its reason (tests/skip_reasons.sh): which need
# root, which need a sound server this machine lacks. The Windows program's tests run after the
# Linux ones, under Wine (its sound test uses the Linux build's private sound server).
test:
	@scripts/install-deps.sh run test
	cmake --preset default -DORVANE_BUILD_TESTS=ON >/dev/null
	cmake --build --preset default -j $(JOBS)
	cmake --preset windows -DORVANE_BUILD_TESTS=ON >/dev/null
	cmake --build --preset windows -j $(JOBS)
	@status=0; ctest --preset default -j $(JOBS) || status=$$?; \
	ctest --preset windows -j $(JOBS) || status=$$?; \
	tests/skip_reasons.sh build; tests/skip_reasons.sh build-windows; exit $$status

# The sanitizer runs take their options (stop at the first report, suppressions for third-party
# libraries only) from the presets' environment; see sanitizers/. UBSan's vptr check is left out:
# it probes memory through a pipe, so it misreports every exception thrown while the process has
# no file descriptor left, which is exactly what the too-many-open-files tests arrange.
test-asan:
	@scripts/install-deps.sh run test
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	@status=0; ctest --preset asan -j $(JOBS) || status=$$?; tests/skip_reasons.sh build-asan; exit $$status

test-tsan:
	@scripts/install-deps.sh run test
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	@status=0; ctest --preset tsan -j $(JOBS) || status=$$?; tests/skip_reasons.sh build-tsan; exit $$status

fuzz-build:
	@scripts/install-deps.sh run fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target $(FUZZERS)

# Runs every fuzzer for FUZZ_SECONDS on the seed corpus in fuzz/corpus/<fuzzer>; what it learns
# goes to build-fuzz/corpus, a crashing input to build-fuzz/artifacts.
fuzz: fuzz-build
	@for f in $(FUZZERS); do fuzz/run.sh build-fuzz $$f $(FUZZ_SECONDS) || exit 1; done

bench:
	@scripts/install-deps.sh run bench
	JOBS=$(JOBS) bench/run.sh

# Honours DESTDIR, as `cmake --install` does. The build is the user's own; only the copy runs
# through sudo, and only where the prefix is not the user's to write (the default /usr/local),
# so `make install` needs no `sudo make install`, which would build as root and leave build/ to
# root. The manifest cmake writes is made first, so that it stays the user's too.
install: deps
	$(call build_program,$(abspath $(PREFIX)))
	@target="$(DESTDIR)$(PREFIX)"; while [ ! -e "$$target" ]; do target=$$(dirname "$$target"); done; \
	if [ -w "$$target" ]; then cmake --install build --prefix "$(PREFIX)"; \
	else echo "make install: $$target is not yours to write: copying with sudo"; \
	  touch build/install_manifest.txt && sudo cmake --install build --prefix "$(PREFIX)"; fi

# A Debian package of the program, in build/package. CPack takes its dependencies from
# dpkg-shlibdeps (the `deb` group: dpkg-dev, file).
deb:
	@scripts/install-deps.sh run deb
	$(call build_program,/usr)
	cd build && cpack -G DEB -B package

# The Windows program, cross-built with MinGW-w64: build-windows/orvane-player.exe, statically
# linked, and build-windows/orvane-player-<version>-windows-x64.zip with the licence and a README
# for Windows users.
windows:
	@scripts/install-deps.sh windows
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

clean:
	rm -rf build build-asan build-tsan build-bench build-fuzz build-windows
