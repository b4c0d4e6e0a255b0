# The two commands a newcomer needs: `make run` and `make test`. Both install what is missing.
JOBS ?= $(shell nproc)
# A real game folder to play from; without one, `make run` plays a generated demo library.
GAME ?=
DEMO := build/demo-game

.PHONY: deps build run demo test test-asan test-tsan bench clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

$(DEMO)/Music: | build
	build/make-demo-game $(DEMO)

demo: build $(DEMO)/Music

run: build
ifeq ($(GAME),)
	@[ -d $(DEMO)/Music ] || build/make-demo-game $(DEMO)
	cd $(DEMO) && exec $(CURDIR)/build/orvane-player
else
	cd "$(GAME)" && exec $(CURDIR)/build/orvane-player
endif

test: build
	ctest --preset default -j $(JOBS)

test-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

test-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

clean:
	rm -rf build build-asan build-tsan build-bench
