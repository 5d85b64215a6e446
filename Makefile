# The README's two commands: `make run` and `make test`.
JOBS    ?= $(shell nproc)
BUILD   ?= build
ASAN    ?= build-asan
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-main test-asan clean

all: build

deps:
	bash scripts/install-deps

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Starts the JACK application (on a private dummy JACK server when none runs).
run: deps build
	@if [ -x scripts/run-kd19 ] && [ -x $(BUILD)/bin/kd19-x86-64 ]; then \
	  scripts/run-kd19 $(BUILD)/bin/kd19-x86-64; \
	else \
	  echo "kd19: built into $(BUILD)/bin; the JACK application does not exist yet"; \
	fi

test: deps
	$(MAKE) test-main
	$(MAKE) test-asan

# Tests against real servers (jackd, Xvfb, Ardour) share the machine with a
# parallel build of everything else; a test that fails is run once more so a
# starved server is not reported as a fault, while a real fault fails twice.
test-main: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --repeat until-pass:2

# Unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer.
test-asan:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DKD19_SANITIZE=ON -DKD19_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS) -L unit

clean:
	rm -rf $(BUILD) $(ASAN)
