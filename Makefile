# Wrappers for the everyday commands; each installs the Debian packages it needs first.
.PHONY: all build run test test-sanitize bench fuzz format lint test-windows windows package package-check

PARALLEL ?= $(shell nproc 2>/dev/null || echo 2)

all: build

build:
	scripts/install-deps.sh run
	cmake --preset default
	cmake --build --preset default

run: build
	scripts/run.sh

test:
	scripts/install-deps.sh test
	cmake --preset default
	cmake --build --preset default
	ctest --preset default -j $(PARALLEL)

# Every test but the one past 2 GiB, under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	scripts/install-deps.sh test
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize -j $(PARALLEL)

bench:
	scripts/install-deps.sh bench
	bench/run.sh

# The differential fuzz target (clang, libFuzzer, sanitizers) for a fixed number of runs from a
# fixed seed, so a CI run takes the same time whatever the machine's load.
FUZZ_RUNS ?= 20000
fuzz:
	scripts/install-deps.sh fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz
	build-fuzz/qandor-fuzz-cipher -runs=$(FUZZ_RUNS) -seed=1 -max_len=16384 \
		-artifact_prefix=build-fuzz/ -print_final_stats=1

# clang-tidy with the repository's .clang-tidy over src/ and tools/; any finding fails the build.
lint:
	scripts/install-deps.sh test
	cmake --preset lint
	cmake --build --preset lint
	scripts/lint.sh build-lint

# The Debian package, build-package/qandor_VERSION_ARCH.deb, built with Debian's hardening flags.
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package:
	scripts/install-deps.sh package
	cmake --preset package \
		-DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)"
	cmake --build --preset package
	cd build-package && cpack

# Installs the package as a user would, encrypts through the installed window, removes it again.
# Root only: it runs dpkg.
package-check: package
	tests/package/check.sh

format:
	cmake --build --preset default --target format

# The core, the log, the tools and their tests built for 64-bit Windows with mingw-w64 and run
# under wine. The wine prefix lives in build-windows/wineprefix (never ~/.wine); scripts/wine-run.sh
# boots it before the first program runs (test discovery hangs otherwise) and keeps wine quiet
# (WINEDEBUG=-all). The prefix is booted before CTest so that its creation does not count against
# the first test's time-out, and the server is stopped at the end so nothing outlives the run.
test-windows:
	scripts/install-deps.sh windows
	cmake --preset windows-cross
	cmake --build --preset windows-cross
	scripts/wine-run.sh build-windows/wineprefix cmd /c exit
	ctest --preset windows-cross -j $(PARALLEL); status=$$?; \
		WINEPREFIX=$(CURDIR)/build-windows/wineprefix wineserver -k 2>/dev/null; exit $$status

# The window for 64-bit Windows: Qt 6 Widgets and Svg cross-built once from Debian's sources into
# ~/.cache/qandor/qt6-mingw/<version> (about an hour on two cores; reused afterwards), then
# qandor.exe, qandor-keygen.exe and the other tools against it in build-windows-ui.
windows:
	scripts/install-deps.sh windows
	scripts/build-qt-windows.sh
	cmake --preset windows
	cmake --build --preset windows
