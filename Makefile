# The two commands: `make run` builds and opens Files, `make test` builds with sanitizers and
# runs every test. `make bench` prints the side-by-side benchmark figures; `make demo` opens Files
# on a demonstration workspace served by the synchronisation stand-in.
.PHONY: run demo test bench fuzz torture build-release build-test deps clean format

JOBS ?= $(shell nproc)
RELEASE := build/release
TEST := build/test
BENCH := build/bench
ARGS ?=
FUZZ_SECONDS ?= 60

deps:
	@scripts/install-deps

build-release: deps
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DFILES_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target file-explorer vask-accounts vask-preview-helper

run: build-release
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ]; then \
	  echo "No display: run headless with '$(RELEASE)/apps/file-explorer/file-explorer --screenshot grid --output shot.png --path DIR' or 'xvfb-run make run'."; \
	  exit 1; \
	fi
	@$(RELEASE)/apps/file-explorer/file-explorer $(ARGS)

# Builds the release with the stand-in, mounts a demonstration workspace, opens Files on it and
# unmounts when Files exits (scripts/demo).
demo:
	@RELEASE=$(RELEASE) JOBS=$(JOBS) scripts/demo

# Installs the release build under PREFIX: the program, its launcher entry, metainfo, D-Bus
# service, search provider and icon. DESTDIR stages the installation for packaging.
.PHONY: install
PREFIX ?= /usr/local
install: build-release
	@DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)"

build-test: deps
	@cmake -S . -B $(TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFILES_SANITIZE=ON >/dev/null
	@cmake --build $(TEST) -j $(JOBS)

test: build-test
	@cd $(TEST) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Copies and moves killed or stopped at random points across every step of a transfer, each
# recovered and checked for loss; bounded by TORTURE_POINTS and TORTURE_SECONDS. Not part of `make test`,
# which runs a short version.
TORTURE_POINTS ?= 1000
TORTURE_SECONDS ?= 1500
torture: build-test
	@$(TEST)/apps/file-explorer/file-explorer-torture --points $(TORTURE_POINTS) --seconds $(TORTURE_SECONDS)

bench: deps
	@scripts/install-deps --bench
	@cmake -S . -B $(BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DFILES_TESTS=OFF -DFILES_BENCH=ON >/dev/null
	@cmake --build $(BENCH) -j $(JOBS)
	@bench/run-all $(BENCH)

# Each parser of untrusted input fuzzed for FUZZ_SECONDS with clang and libFuzzer; not part of `make test`.
fuzz:
	@scripts/install-deps --fuzz
	@cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
	@cmake --build build/fuzz -j $(JOBS)
	@fuzz/run build/fuzz $(FUZZ_SECONDS)

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build
