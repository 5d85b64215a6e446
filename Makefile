# The README's two commands: `make run` and `make test`.
JOBS    ?= $(shell nproc)
BUILD   ?= build
ASAN    ?= build-asan
I686    ?= build-i686
WIN64   ?= build-win64
WIN32   ?= build-win32
AARCH64 ?= build-aarch64
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-main test-macos test-asan build-i686 test-i686 build-win64 test-win64 \
  build-win32 test-win32 build-aarch64 test-aarch64 clean

all: build

deps:
	bash scripts/install-deps

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Starts the JACK application (on a private dummy JACK server when none runs).
# Builds only the program and the libraries it links: the tests, plug-ins and
# installers wait for `make build` or `make test`.
run: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target kd19-x86-64
	scripts/run-kd19 $(BUILD)/bin/kd19-x86-64

test: deps
	$(MAKE) test-main
	$(MAKE) test-macos
	$(MAKE) test-aarch64
	$(MAKE) test-asan
	$(MAKE) test-i686
	$(MAKE) test-win64
	$(MAKE) test-win32

# Every ctest run fails when it finds no test to run (--no-tests=error), and
# writes what it ran to a JUnit file that scripts/check-stage-tests holds
# against the stage's list of tests (tests/stages/<stage>.txt): a test that a
# missing prerequisite or a changed condition left out of the tree fails the
# stage. The files of an earlier run go first.
CTEST := ctest --output-on-failure --no-tests=error
CHECK_STAGE := scripts/check-stage-tests
ran = $(abspath $(1))/Testing/stage-$(2).xml

# Each test runs once: one that fails on a loaded machine (a starved server,
# a wait too short) has a fault of its own to mend, and a second run would
# hide it.
test-main: build
	rm -f $(call ran,$(BUILD),main)
	cd $(BUILD) && $(CTEST) -j $(JOBS) -LE '^macos$$' --output-junit $(call ran,$(BUILD),main)
	$(CHECK_STAGE) main $(call ran,$(BUILD),main)

# The Apple build path without Apple's SDK (tests/macos): the tree configured
# for Darwin with clang's Apple target (cmake/toolchain-darwin.cmake) defines
# every macOS bundle; every embedded image assembles to a Mach-O object;
# every source of the Darwin tree compiles with that target and libc++.
test-macos: build
	rm -f $(call ran,$(BUILD),macos)
	cd $(BUILD) && $(CTEST) -j $(JOBS) -L '^macos$$' --output-junit $(call ran,$(BUILD),macos)
	$(CHECK_STAGE) macos $(call ran,$(BUILD),macos)

# Unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer, with the
# few server tests labelled asan (the VST2 editor opened and closed under Xvfb).
# Only the test programs and what they need are built. Not run here: the
# program-symbol check, a link-level fact the main build checks already.
ASAN_SKIP ?= ^jack_no_session_symbols$$
test-asan:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DKD19_SANITIZE=ON -DKD19_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j $(JOBS) --target $$(scripts/test-targets $(ASAN) '^(unit|asan)$$' '$(ASAN_SKIP)')
	rm -f $(call ran,$(ASAN),asan)
	cd $(ASAN) && $(CTEST) -j $(JOBS) -L '^(unit|asan)$$' -E '$(ASAN_SKIP)' --output-junit $(call ran,$(ASAN),asan)
	$(CHECK_STAGE) asan $(call ran,$(ASAN),asan)

# The core on 64-bit ARM, where qv_prc is the plain per-channel code: only the
# core and its comparison program, cross-built with clang
# (cmake/toolchain-aarch64.cmake, static) and run under qemu-aarch64 against
# what the x86-64 build's vector kernel gives for the same sequences, bit for
# bit.
build-aarch64:
	cmake -S . -B $(AARCH64) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKD19_CORE_ONLY=ON $(CMAKE_FLAGS)
	cmake --build $(AARCH64) -j $(JOBS) --target core_compare

test-aarch64: build build-aarch64
	$(BUILD)/tests/core/core_compare --write $(AARCH64)/x86-64-record.bin
	qemu-aarch64 $(AARCH64)/tests/core/core_compare --check $(AARCH64)/x86-64-record.bin

# kd19-i686: the same sources as 32-bit x86 binaries in a tree of their own,
# copied next to the 64-bit program. Only the program and what its tests need
# is built: the unit tests of the libraries that need no JACK server, and the
# checks against the 64-bit build (label i686).
# Not run in the 32-bit tree: the VST3 bundle and VST2 effect are no part of kd19-i686
# (their tests assume a 64-bit bundle and pointer size).
I686_SKIP ?= ^(test_vst3_bundle|test_vst2_effect)$$
I686_JOBS := $(shell n=$(JOBS); [ $$n -gt 8 ] && n=8; echo $$n)
build-i686: build
	cmake -S . -B $(I686) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKD19_BENCH=OFF \
	  -DKD19_X86_64_BUILD=$(abspath $(BUILD)) $(CMAKE_FLAGS)
	cmake --build $(I686) -j $(I686_JOBS) --target kd19-i686 \
	  $$(scripts/test-targets $(I686) '^(unit|i686)$$' '$(I686_SKIP)')
	cp $(I686)/bin/kd19-i686 $(BUILD)/bin/kd19-i686

test-i686: build-i686
	rm -f $(call ran,$(I686),i686)
	cd $(I686) && $(CTEST) -j $(I686_JOBS) -L '^(unit|i686)$$' -E '$(I686_SKIP)' --output-junit $(call ran,$(I686),i686)
	$(CHECK_STAGE) i686 $(call ran,$(I686),i686)

# KD19.dll and KD19-VST3.vst3: the Windows x64 VST2 and VST3 plug-ins (the
# VST3 a bundle folder, its DLL in Contents/x86_64-win),
# cross-built with mingw-w64 and copied into build/bin/windows/, the Windows
# deliverables' own folder (the macOS VST3 bundle in build/bin has the same
# name); their tests run under Wine on a private Xvfb with a private Wine
# prefix (scripts/win64-tests).
WIN64_JOBS := $(I686_JOBS)
build-win64:
	cmake -S . -B $(WIN64) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(WIN64) -j $(WIN64_JOBS)
	mkdir -p $(BUILD)/bin/windows
	rm -rf $(BUILD)/bin/windows/KD19-VST3.vst3
	cp -R $(WIN64)/bin/KD19.dll $(WIN64)/bin/KD19-VST3.vst3 $(BUILD)/bin/windows/

# The AAX host tests belong to test-win32 (below); they run once, there.
AAX_HOST_TEST := ^win32_aax_host_(test|entries)$$
# The Linux build's record of the core's comparison program goes first: the
# mingw build of the program must give the same bits under Wine.
test-win64: build build-win64
	$(BUILD)/tests/core/core_compare --write $(WIN64)/linux-core-record.bin
	rm -f $(call ran,$(WIN64),win64)
	scripts/win64-tests $(WIN64) -E '$(AAX_HOST_TEST)' --output-junit $(call ran,$(WIN64),win64)
	$(CHECK_STAGE) win64 $(call ran,$(WIN64),win64)

# QuillmarKD19.dll: the Windows 32-bit AAX plug-in, cross-built with the i686
# mingw-w64 compiler and copied into build/bin/windows/, with only what its
# test needs: the AAX host test built for i686, which loads that DLL under
# 32-bit Wine in a 32-bit prefix of its own (scripts/win32-tests; where the
# machine runs no 32-bit x86 code it tests the x64 build of the same sources).
build-win32:
	cmake -S . -B $(WIN32) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(WIN32) -j $(WIN64_JOBS) --target kd19_aax_dll win32_aax_host_test
	mkdir -p $(BUILD)/bin/windows
	cp $(WIN32)/bin/QuillmarKD19.dll $(BUILD)/bin/windows/QuillmarKD19.dll

# The stage's two runs: the 32-bit DLL inspected, and the host test.
test-win32: build-win32 build-win64
	rm -f $(call ran,$(WIN32),win32-inspect) $(call ran,$(WIN32),win32)
	scripts/win32-tests $(WIN32) $(WIN64) -R '$(AAX_HOST_TEST)' --output-junit $(call ran,$(WIN32),win32)
	$(CHECK_STAGE) win32 $(call ran,$(WIN32),win32-inspect) $(call ran,$(WIN32),win32)

clean:
	rm -rf $(BUILD) $(ASAN) $(I686) $(WIN64) $(WIN32) $(AARCH64)
